// Listens to the reader's one pass over a file and fills the facts of its
// fix: what is intact and kept (the EBML header, the Segment's Info,
// Tracks, Chapters, Tags and Attachments, every Cluster with the blocks the
// dump shows in it), what the damage took, and what the new parts need
// (block times and durations, keyframes for the Cues). Keeps a record per
// Cluster, keyframe and piece of damage, never per block.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "fix/tarvok_fix_facts.h"
#include "fix/tarvok_fix_plan.h"
#include "tree/tarvok_places.h"

namespace tarvok {

class FixPlanner : public Places {
 public:
  using ReadRange = tarvok::ReadRange;

  void element(const Path& path, const ElementHead& head, const Definition* definition, const LeafData& data) override;
  void elementEnd(const Path& path, const ElementEnd& ended) override;
  void damage(const DamageReport& report) override;
  void report(std::uint64_t, int) override {}
  bool wantsLeads() const override { return true; }

  // Told as each of the Segment's Clusters begins, with the facts so far
  // (that Cluster's record last) and its offset, and as it ends (its record
  // last, whole). Asked, as the plan is made, whether it laid out every
  // Cluster as it ended (layOutCluster) and wrote it: the plan then leaves
  // the Clusters' pieces out.
  struct ClusterWatch {
    std::function<void(const FixFacts& facts, std::uint64_t offset)> begun;
    std::function<void(const FixFacts& facts)> ended;
    std::function<bool()> laidOut;
  };
  void watchClusters(ClusterWatch watch) { watch_ = std::move(watch); }

  // Whether the pass found a Segment to fix.
  bool hasSegment() const { return facts_.segment.found; }
  // What the pass found, once it is over.
  const FixFacts& facts() const { return facts_; }
  // The plan, once the pass is over.
  FixPlan plan(const ReadRange& read, const FixOptions& options) const;

 private:
  using Span = FixFacts::Span;
  using Cluster = FixFacts::Cluster;
  using CueBlock = FixFacts::CueBlock;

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

  bool inSegment(const OpenContainer* parent) const;
  bool inCluster(const OpenContainer* parent) const;
  void beginMaster(const OpenContainer* parent, const ElementHead& head, const Definition* definition);
  void leaf(const OpenContainer* parent, const ElementHead& head, std::uint64_t id, const LeafData& data);
  void endBlock(const Block& block, std::uint64_t end);
  void keep(Cluster& cluster, Span span);
  void endClusterChild(const ElementEnd& ended, Span span, bool whole);
  bool trackDeclared(const Block& block, std::uint64_t id) const;
  const Track* trackOf(std::uint64_t number) const;
  std::pair<std::uint64_t, std::uint64_t>& lastTimesOf(std::uint64_t number);
  void keepGroupChild(const ElementEnd& ended, Span span);
  void regroup(Cluster& cluster, std::uint64_t end);

  FixFacts facts_;
  ClusterWatch watch_;
  std::map<std::uint64_t, Track> tracks_;
  // Shortcuts, for the block after block: the tracks by their one-byte
  // numbers, and those tracks' entries of the facts' lastTimes.
  static constexpr std::uint64_t kShortNumbers = 128;
  std::array<const Track*, kShortNumbers> trackByNumber_{};
  std::array<std::pair<std::uint64_t, std::uint64_t>*, kShortNumbers> lastTimesByNumber_{};
  const Definition* versionCounted_ = nullptr;  // the last definition whose minver was counted
  std::uint64_t pendingTrackNumber_ = 0;
  Track pendingTrack_;
  Block block_;
  bool inBlockGroup_ = false;
  // The BlockGroup being read in a Cluster: its whole children that may
  // stand in it, within their counts, for when damage reaches the rest.
  struct Group {
    std::uint64_t offset = 0;
    std::vector<Span> children;
    std::vector<std::uint64_t> ids;
  };
  Group group_;
  bool timecodeKept_ = false;        // the Cluster being read has kept its Timecode
  std::uint64_t statisticsTag_ = 0;  // the SimpleTag being read names a statistic: its offset
};

}  // namespace tarvok
