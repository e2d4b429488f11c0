// Listens to the reader's one pass over a file and plans its fix: what is
// intact and kept (the EBML header, the Segment's Info, Tracks, Chapters,
// Tags and Attachments, every Cluster with the blocks the dump shows in
// it), what the damage took, and the facts the new parts need (block
// times and durations, keyframes for the Cues). Keeps a record per
// Cluster, keyframe and piece of damage, never per block.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fix/tarvok_fix_plan.h"
#include "tree/tarvok_places.h"

namespace tarvok {

struct FixOptions {
  bool crc = false;  // give a fresh CRC-32 to rewritten masters that had none
};

class FixPlanner : public Places {
 public:
  // What the planner needs to read again once the pass is over: the bytes
  // of small masters it rewrites (the EBML header, the Info).
  using ReadRange = std::function<std::string(std::uint64_t offset, std::uint64_t length)>;

  void element(int level, const ElementHead& head, const Definition* definition, const LeafData& data) override;
  void elementEnd(int level, std::uint64_t end) override;
  void damage(const DamageReport& report) override;
  void report(std::uint64_t, int) override {}
  bool wantsLeads() const override { return true; }

  // Whether the pass found a Segment to fix.
  bool hasSegment() const { return segment_.found; }
  // The plan, once the pass is over.
  FixPlan plan(const ReadRange& read, const FixOptions& options) const;

  static constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

  struct Span {
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
  };
  struct Child {
    std::uint64_t id;
    Span span;
  };
  // A master that may be kept: where it lies and whether it is whole.
  struct Master {
    bool found = false;
    std::uint64_t offset = 0, dataStart = 0, end = 0;
    bool whole = false;
    std::vector<Child> children;  // for those rewritten: the EBML header, the Info
  };
  struct Cluster {
    std::uint64_t offset, dataStart, end;
    int sizeLength;
    bool sizeUnknown;
    bool whole = false;
    std::optional<std::uint64_t> timecode;
    std::vector<Span> kept;  // its sound children, merged where they touch
    std::size_t blocks = 0;
  };
  struct CueBlock {
    std::uint64_t time;
    std::uint64_t track;
    std::size_t cluster;
    std::uint64_t offset;  // of the block's element in the input
  };
  struct Loss {
    std::uint64_t offset;
    std::uint64_t bytes;
    std::optional<std::uint64_t> from, to;  // times of the Clusters around it, in ns
  };

 private:
  // An element begun and not ended.
  struct Open {
    std::uint64_t id;
    std::uint64_t offset, dataStart, claimEnd;
    bool damaged = false;
  };
  struct Track {
    std::uint64_t type = 0;
    std::uint64_t defaultDuration = 0;  // ns
  };
  // A block being read: from its lead, and a BlockGroup's children.
  struct Block {
    std::uint64_t offset = 0;
    bool known = false;
    std::uint64_t track = 0;
    std::int64_t relative = 0;
    bool key = false;
    unsigned frames = 1;
    std::optional<std::uint64_t> duration;  // ticks
    bool referenced = false;
  };

  bool inSegment(const Open* parent) const;
  void beginMaster(int level, const ElementHead& head, const Definition* definition);
  void leaf(const Open* parent, const ElementHead& head, std::uint64_t id, const LeafData& data);
  void endBlock(const Block& block, std::uint64_t end);
  void keep(Cluster& cluster, Span span);
  void describe(FixPlan& plan, std::size_t clusters, unsigned sizesSet, double duration, std::size_t cues,
                bool byKeyframes, std::size_t seeks, unsigned version) const;
  std::vector<Loss> allLosses() const;
  std::optional<std::uint64_t> clusterTimeNs(std::uint64_t offset, bool before) const;

  std::vector<Open> open_;
  Master header_;
  std::optional<std::uint64_t> docTypeVersion_;
  std::string docType_;
  struct {
    bool found = false;
    std::uint64_t offset = 0, dataStart = 0;
    bool sizeUnknown = false;
    bool done = false;  // a first Segment has ended: others are left out
  } segment_;
  Master info_;
  std::uint64_t timecodeScale_ = 1000000;
  std::optional<double> duration_;  // the input's, in ticks
  std::vector<Child> kept_;         // Tracks, Chapters, Tags, Attachments, whole
  std::vector<Cluster> clusters_;
  std::map<std::uint64_t, Track> tracks_;
  std::uint64_t pendingTrackNumber_ = 0;
  Track pendingTrack_;
  Block block_;
  bool inBlockGroup_ = false;
  std::vector<CueBlock> keyframes_;                                             // of video tracks
  std::vector<CueBlock> firstBlocks_;                                           // each Cluster's first block
  std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> lastTimes_;  // per track: last, before it
  std::uint64_t latestEnd_ = 0;                                                 // ticks
  bool anyBlock_ = false;
  std::vector<Loss> losses_;
  std::size_t strayBlocks_ = 0;  // blocks outside any Cluster
  std::uint64_t strayBytes_ = 0;
  unsigned minver_ = 1;
  bool damaged_ = false;  // the reader met damage
};

}  // namespace tarvok
