// What the reader's one pass tells a fix, as plain facts: the parts that are
// kept and where they lie, every Cluster with the spans of its sound
// children, the blocks that Cues may point at, the block times that make
// the Duration, and what the damage took. The planner fills them; the
// layout turns them into a plan. A record per Cluster, keyframe and piece of
// damage, never per block.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvok {

struct FixOptions {
  bool crc = false;  // give a fresh CRC-32 to rewritten masters that had none
};

struct FixFacts {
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
  struct Segment {
    bool found = false;
    std::uint64_t offset = 0, dataStart = 0;
    bool sizeUnknown = false;
    bool done = false;  // a first Segment has ended: others are left out
    // Its head was lost: what stands at the top level is taken for its
    // children, and the fix writes a new Segment around them.
    bool headLost = false;
  };
  // A BlockGroup that damage reached though its Block is whole: written
  // anew as head, before the kept span at index before, over its sound
  // children, which stand in the kept spans from there on.
  struct Regroup {
    std::size_t before;  // index in its Cluster's kept spans
    std::uint64_t at;    // the group's offset in the input
    std::string head;    // the new ID and size
  };
  struct Cluster {
    std::uint64_t offset, dataStart, end;
    int sizeLength;
    bool sizeUnknown;
    bool whole = false;
    std::optional<std::uint64_t> timecode;
    std::vector<Span> kept;  // its sound children, merged where they touch
    std::size_t blocks = 0;
    // Its Position and PrevSize: offsets that the copy's new places make
    // false, left out.
    std::vector<Span> stale = {};
    // A child is left out though the Cluster ended whole (a block of no
    // track, an element that cannot stand in a Cluster, a second
    // Timecode): it is rebuilt from the children kept.
    bool misfit = false;
    std::vector<Regroup> regroups = {};
  };
  // A block that a CuePoint may name.
  struct CueBlock {
    std::uint64_t time;
    std::uint64_t track;
    std::size_t cluster;   // its index in clusters
    std::uint64_t offset;  // of the block's element in the input
  };
  // Bytes a search skipped outside a Cluster.
  struct Loss {
    std::uint64_t offset;
    std::uint64_t bytes;
  };

  Master header;  // the EBML header
  std::optional<std::uint64_t> docTypeVersion;
  std::string docType;
  Segment segment;
  Master info;
  std::uint64_t timecodeScale = 1000000;
  std::optional<double> duration;  // the input's, in ticks
  std::vector<Child> kept;         // Tracks, Chapters, Tags, Attachments, whole
  std::vector<Cluster> clusters;
  std::vector<CueBlock> keyframes;    // of video tracks
  std::vector<CueBlock> firstBlocks;  // each Cluster's first block
  // Per track without durations: the times of its last block and the one before.
  std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> lastTimes;
  std::uint64_t latestEnd = 0;  // ticks: the latest end of a block that has a duration
  bool anyBlock = false;
  std::vector<Loss> losses;
  // SimpleTags of a Tag that state a length or count of the whole input
  // (DURATION, NUMBER_OF_FRAMES, ...): stale where the fix sets another
  // Duration.
  std::vector<Span> statisticsTags;
  std::size_t regrouped = 0;    // BlockGroups kept as their Block and sound children
  std::size_t strayBlocks = 0;  // blocks outside any Cluster
  std::uint64_t strayBytes = 0;
  unsigned minver = 1;   // the DocTypeVersion that the kept elements need
  bool damaged = false;  // the reader met damage
  bool allWhole = true;  // no damage, and every element ended whole

  // The time, in ns, of the last Cluster that begins at or before offset
  // (before), or of the first that begins at or after it.
  std::optional<std::uint64_t> clusterTimeNs(std::uint64_t offset, bool before) const;
};

// What the layout needs to read again once the pass is over: the bytes of
// the small masters it rewrites (the EBML header, the Info).
using ReadRange = std::function<std::string(std::uint64_t offset, std::uint64_t length)>;

}  // namespace tarvok
