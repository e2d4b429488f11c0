// Finds what is wrong with a file while the child reader builds its tree:
// a Places listener, told where each element lies and where the reader met
// damage, and a Tap, told the bytes the reader passed (of which it keeps
// only the few values it needs, and checksums). Its memory grows with the
// file's Clusters, Cues and Seeks, not with its blocks.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "codec/tarvok_input.h"
#include "codec/tarvok_vint.h"
#include "tree/tarvok_findings.h"
#include "tree/tarvok_places.h"

namespace tarvok {

class Checker : public Places, public Tap {
 public:
  // Listens to the reading of input (as its Places, and as its tap). With
  // crc, the input reads every byte rather than seek, so that each CRC-32
  // can be verified.
  Checker(Input& input, bool crc);
  ~Checker() override;
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  void element(int level, const ElementHead& head, const Definition* definition) override;
  void elementEnd(int level, std::uint64_t end) override;
  void report(std::uint64_t offset, int code, Damage damage) override;
  void resumed(std::uint64_t offset) override;
  void passed(std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) override;

  // Once the reader has returned: reads on to the input's end (its length
  // is then known, and every checksummed range passed) and gives the
  // findings in file order.
  std::vector<Finding> finish();

 private:
  static constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  // An element begun and not ended.
  struct Open {
    std::uint64_t offset;
    std::uint64_t claimEnd;  // its declared end; kNoEnd for an unknown size
    std::uint64_t boundEnd;  // where it must end: the nearer of that and its container's
    const Definition* definition;
    std::uint64_t id;
    std::uint64_t dataStart;  // where its first child begins
    std::size_t segment;      // the Segment it lies in (kNone: none)
    std::size_t cluster;      // the Cluster it is or lies in (kNone: none)
  };
  struct Segment;
  struct ClusterSpan {
    std::uint64_t offset;
    std::uint64_t end;
    std::optional<std::uint64_t> timecode;
    std::size_t segment;
  };

  struct Damaged;
  struct CrcRange;
  struct PendingSeek {
    std::optional<std::uint64_t> idValue;
    int idLength = 0;
    std::optional<std::uint64_t> position;
    std::uint64_t positionOffset = 0;
  };

  void beginMaster(const ElementHead& head, const Definition* definition);
  void noteSegmentChild(std::size_t segmentIndex, std::uint64_t id, const ElementHead& head);
  void noteLeaf(const Open& parent, std::uint64_t id, const ElementHead& head);
  void noteCrc(const Open& parent, const ElementHead& head);
  void noteCutCandidate(std::uint64_t offset, std::uint64_t claimEnd, const Definition* definition, std::uint64_t end);
  std::optional<std::uint64_t> dataValue(const ElementHead& head);
  void feed(CrcRange& range, std::uint64_t offset, const std::uint8_t* bytes, std::size_t n);
  void judge(const CrcRange& range);

  void damageFindings(std::uint64_t length, std::vector<Finding>& found) const;
  static std::string damageWords(const Damaged& met, FindingKind kind);
  Finding cutFinding(std::uint64_t length, const Damaged& first, std::uint64_t offset, const Definition* element) const;
  void segmentFindings(std::vector<Finding>& found) const;
  void indexFindings(const Segment& segment, std::vector<Finding>& found) const;
  void noteFindings(const Segment& segment, std::vector<Finding>& found) const;
  std::optional<std::uint64_t> clusterTime(std::uint64_t offset, bool orBefore) const;
  std::uint64_t scaleOf(std::size_t segment) const;

  Input& input_;
  bool crc_;
  std::vector<Open> open_;  // the containers begun and not ended
  // A leaf's end follows its beginning at once: it is not kept in open_,
  // which blocks by the million would cost. Its head stays valid until its
  // end (Places).
  const ElementHead* leafHead_ = nullptr;
  const Definition* leafDefinition_ = nullptr;
  bool inLeaf_ = false;
  // The element that ended last, for a report of damage that follows it.
  std::uint64_t endedOffset_ = kNoEnd;
  const Definition* endedDefinition_ = nullptr;
  std::vector<Segment> segments_;
  std::vector<ClusterSpan> clusters_;
  std::vector<Damaged> damaged_;
  std::vector<CrcRange> ranges_;
  // Masters whose CRC-32 does not match: their offsets and definitions.
  std::vector<std::pair<std::uint64_t, const Definition*>> crcFound_;
  PendingSeek seek_;
  // The cut elements ending furthest: the file's end lies in them if it is
  // there that the file was cut.
  struct Cut {
    std::uint64_t offset;
    const Definition* definition;
  };
  std::vector<Cut> cuts_;
  std::uint64_t cutsEnd_ = 0;
  // The last bytes passed, for the values of small elements.
  std::uint8_t recent_[16] = {};
  std::size_t recentCount_ = 0;
  std::uint64_t recentEnd_ = 0;
};

}  // namespace tarvok
