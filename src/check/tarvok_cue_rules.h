// The Cues held against the blocks they point at: each CueTrackPositions'
// track, the block its CueRelativePosition lands on, that block's time
// against the CueTime, and whether a video block cued is a keyframe.
// Cues may come before the Clusters or after them, so each Cluster's
// blocks are kept as small records (8 bytes a block, up to kMostBlocks in
// all; past that, cue points into the Clusters whose blocks were not kept
// are not judged) and judged when the file has been read. Blocks are kept
// only once Cues are known to come: a SeekHead names them, or they came
// first. Cues that nothing announced are held to their Clusters alone.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "check/tarvok_findings.h"
#include "codec/tarvok_element_head.h"
#include "tree/tarvok_path.h"
#include "tree/tarvok_places.h"

namespace tarvok {

class CueRules {
 public:
  static constexpr std::size_t kMostBlocks = std::size_t{1} << 20;

  // A container begun: a Cluster, a TrackEntry, a CuePoint or a
  // CueTrackPositions (others are passed over), standing in path.
  void container(const Path& path, std::uint64_t id, const ElementHead& head);
  // A leaf whose ID is id, standing in path: what the Cues, TrackEntries and
  // Clusters say.
  void leaf(const Path& path, std::uint64_t id, const ElementHead& head, const LeafData& data);
  // A SimpleBlock (simple) whose head begins at offset, or a Block, in
  // path: its lead (track, time, flags).
  void block(const Path& path, bool simple, std::uint64_t offset, std::string_view lead);
  void containerEnd(const ElementEnd& ending);
  // Whether blocks are kept: once Cues are known to come.
  bool keepsBlocks() const { return cuesComing_; }
  // The findings, once the file has been read.
  void finish(Findings& found) const;

 private:
  struct Block {
    std::uint32_t at;  // from its Cluster's data start: the SimpleBlock's or BlockGroup's head
    std::int16_t time;
    std::uint8_t track;  // 0: a track number above 255, not judged
    std::uint8_t flags;  // kKeyframe, kSimple
  };
  static constexpr std::uint8_t kKeyframe = 1, kSimple = 2;
  struct Cluster {
    std::uint64_t offset, dataStart;
    std::optional<std::uint64_t> time;
    std::size_t first, end;  // its blocks in blocks_
    bool complete = true;    // every block of it kept
  };
  // One CueTrackPositions, with its CuePoint's CueTime, and the offset of
  // each element that a finding may name (0: none).
  struct Cue {
    std::uint64_t segmentData = 0;
    std::optional<std::uint64_t> time, track, cluster, relative;
    std::uint64_t timeAt = 0, trackAt = 0, clusterAt = 0, relativeAt = 0;
  };
  const Cluster* clusterAt(std::uint64_t offset) const;
  void judge(const Cue& cue, Findings& found) const;
  void judgeBlock(const Cue& cue, const Cluster& cluster, Findings& found) const;

  std::vector<Block> blocks_;
  std::vector<Cluster> clusters_;
  std::vector<Cue> cues_;
  Cue point_;                             // the CuePoint being read: its time
  std::vector<Cue> pointCues_;            // its CueTrackPositions, until its end gives the time
  std::map<std::uint64_t, bool> tracks_;  // declared track numbers: whether video
  std::uint64_t entryNumber_ = 0, entryType_ = 0;
  bool tracksKnown_ = false;  // a Tracks was read whole
  bool cuesComing_ = false;   // a SeekHead named Cues, or Cues were read: blocks are kept
};

}  // namespace tarvok
