// Finds what is wrong with a file while the child reader reads it: a Places
// listener, told where each element lies, the values of small leaves, and
// each piece of damage with all that the reader knows of it. It hands each
// to the part that judges it: the damage, the Segments' indexes and notes,
// the CRC-32s, and the format's own rules. Its memory grows with the file's Clusters, Cues, Seeks and
// findings, not with its blocks.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "check/tarvok_crc_verifier.h"
#include "check/tarvok_damage_findings.h"
#include "check/tarvok_findings.h"
#include "check/tarvok_rules.h"
#include "check/tarvok_segment_book.h"
#include "codec/tarvok_input.h"
#include "tree/tarvok_places.h"

namespace tarvok {

class Checker : public Places {
 public:
  // Listens to the reading of input. With crc, each CRC-32 that stands
  // first in its master is verified: the input then reads that master's
  // bytes rather than seek over them.
  Checker(Input& input, bool crc);

  void element(int level, const ElementHead& head, const Definition* definition, const LeafData& data) override;
  void elementEnd(int level, std::uint64_t end) override;
  void damage(const DamageReport& report) override;
  void report(std::uint64_t, int) override {}

  // Once the input has been read to its end, which is at length: the
  // findings in file order.
  Findings finish(std::uint64_t length);

 private:
  static constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();
  static constexpr std::size_t kNone = SegmentBook::kNone;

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
  // A leaf, from its head to its end.
  struct Leaf {
    std::uint64_t offset;
    std::uint64_t claimEnd;
    const Definition* definition;
  };

  void beginMaster(const ElementHead& head, const Definition* definition);
  void noteCrc(const Open& parent, const ElementHead& head, std::optional<std::uint64_t> value);

  std::unique_ptr<CrcVerifier> crc_;  // null: CRC-32s are not verified
  std::vector<Open> open_;            // the containers begun and not ended
  Leaf leaf_{};
  bool inLeaf_ = false;
  SegmentBook book_;
  DamageFindings damage_;
  Rules rules_;
};

}  // namespace tarvok
