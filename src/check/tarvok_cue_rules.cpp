// The Cues against the blocks they point at.
#include "check/tarvok_cue_rules.h"

#include <algorithm>
#include <limits>

#include "check/tarvok_rule_codes.h"
#include "codec/tarvok_block_head.h"
#include "codec/tarvok_element_table.h"

namespace tarvok {

void CueRules::container(const Path& path, std::uint64_t id, const ElementHead& head) {
  if (id == kClusterId) {
    // Block offsets and CueRelativePosition both count from here, just past the head: a Cluster at
    // 1000 with a 12-byte head gives 1012. Its range in blocks_ starts empty, and block() moves
    // its end.
    const std::uint64_t dataStart = head.offset + head.length();
    // Its blocks are kept only where Cues are known to come by now.
    clusters_.push_back(Cluster{head.offset, dataStart, std::nullopt, blocks_.size(), blocks_.size(), cuesComing_});
  } else if (id == kTrackEntryId) {
    // 0 stands for no number, so an entry without a TrackNumber is not filed under the previous
    // entry's.
    entryNumber_ = entryType_ = 0;
  } else if (id == kCuesId) {
    cuesComing_ = true;
  } else if (id == kCuePointId) {
    // Whatever an earlier CuePoint left is dropped here, or containerEnd would give it this one's
    // time.
    point_ = {};
    pointCues_.clear();
  } else if (id == kCueTrackPositionsId) {
    // A CueClusterPosition counts from the Segment's data start, which judge() adds back to get a
    // file offset.
    const OpenContainer* segment = path.find(kSegmentId);
    Cue& cue = pointCues_.emplace_back();
    cue.segmentData = segment != nullptr ? segment->dataStart : 0;
  }
}

// Files a number by its container. In a Cluster, CuePoint or CueTrackPositions the first value
// stands and repeats are ignored, while in a TrackEntry the last one does. Leaves without a number
// are passed over.
void CueRules::leaf(const Path& path, std::uint64_t id, const ElementHead& head, const LeafData& data) {
  const OpenContainer* parent = path.parent();
  if (parent == nullptr || !data.number) return;
  const std::uint64_t value = *data.number;
  switch (parent->id) {
    case kClusterId:
      if (id == kTimecodeId && !clusters_.empty() && clusters_.back().offset == parent->offset &&
          !clusters_.back().time)
        clusters_.back().time = value;
      return;
    case kTrackEntryId:
      if (id == kTrackNumberId) entryNumber_ = value;
      if (id == kTrackTypeId) entryType_ = value;
      return;
    case kCuePointId:
      if (id == kCueTimeId && !point_.time) point_.time = value, point_.timeAt = head.offset;
      return;
    case kSeekId:
      // The SeekID's bytes, read as one number, are the ID sought. Only Clusters begun after this
      // have their blocks judged.
      if (id == kSeekIDId && value == kCuesId) cuesComing_ = true;
      return;
    case kCueTrackPositionsId:
      break;
    default:
      return;
  }
  if (pointCues_.empty()) return;
  Cue& cue = pointCues_.back();
  if (id == kCueTrackId && !cue.track) cue.track = value, cue.trackAt = head.offset;
  if (id == kCueClusterPositionId && !cue.cluster) cue.cluster = value, cue.clusterAt = head.offset;
  if (id == kCueRelativePositionId && !cue.relative) cue.relative = value, cue.relativeAt = head.offset;
}

void CueRules::block(const Path& path, bool simple, std::uint64_t offset, std::string_view leadText) {
  // Met for every block: the Cluster is, but for a Block, the container.
  const OpenContainer& parent = path.container();
  const OpenContainer* cluster = parent.id == kClusterId ? &parent : path.find(kClusterId);
  // Records may join only the Cluster begun last, since its range must stay contiguous at the end
  // of blocks_.
  if (cluster == nullptr || clusters_.empty() || clusters_.back().offset != cluster->offset) return;
  Cluster& held = clusters_.back();
  const auto lead = readBlockHead(leadText);
  if (!lead) return;  // no block head: the block rules say so
  // A Block stands for its BlockGroup, at which a Cue points.
  const std::uint64_t at = (simple ? offset : parent.offset) - held.dataStart;
  // A dropped block makes the whole Cluster incomplete, and judge() then skips it: a Cue might
  // point at the very block that was dropped.
  if (blocks_.size() >= kMostBlocks || at > std::numeric_limits<std::uint32_t>::max()) {
    held.complete = false;
    return;
  }
  // The top flag bit marks a keyframe in a SimpleBlock. A Block counts as one, so that it never
  // draws the keyframe note.
  const bool keyframe = !simple || (lead->flags & 0x80) != 0;  // a Block's is not in its flags
  blocks_.push_back(Block{static_cast<std::uint32_t>(at), lead->time,
                          static_cast<std::uint8_t>(lead->track <= 255 ? lead->track : 0),
                          static_cast<std::uint8_t>((keyframe ? kKeyframe : 0) | (simple ? kSimple : 0))});
  // Blocks are appended in file order, which keeps the range sorted by offset for the search in
  // judgeBlock.
  held.end = blocks_.size();
}

void CueRules::containerEnd(const ElementEnd& ending) {
  // TrackType 1 is video. An entry that repeats a number replaces the earlier one.
  if (ending.id == kTrackEntryId && entryNumber_ != 0) tracks_[entryNumber_] = entryType_ == 1;
  // A Tracks cut short may have lost entries, so a track missing from it proves nothing.
  if (ending.id == kTracksId && ending.whole()) tracksKnown_ = true;
  if (ending.id == kCuePointId) {
    // The CueTime may follow the CueTrackPositions in its CuePoint, so it is copied in only at the
    // end.
    for (Cue& cue : pointCues_) {
      cue.time = point_.time;
      cue.timeAt = point_.timeAt;
      cues_.push_back(cue);
    }
    pointCues_.clear();
  }
}

// A binary search, which needs clusters_ in file order, as container() appends them. Only an exact
// start matches; an offset inside a Cluster gives null.
const CueRules::Cluster* CueRules::clusterAt(std::uint64_t offset) const {
  const auto found = std::lower_bound(clusters_.begin(), clusters_.end(), offset,
                                      [](const Cluster& c, std::uint64_t at) { return c.offset < at; });
  return found != clusters_.end() && found->offset == offset ? &*found : nullptr;
}

void CueRules::finish(Findings& found) const {
  for (const Cue& cue : cues_) judge(cue, found);
}

namespace {
Finding cueFinding(std::uint8_t rule, std::uint64_t offset, std::uint64_t number, std::uint64_t detail = 0) {
  Finding finding{FindingKind::kCues};
  finding.rule = rule;
  finding.offset = offset;
  finding.number = number;
  finding.detail = detail;
  return finding;
}
}  // namespace

// A CueTrackPositions: its track declared, its Cluster holding a block of
// that track (where it lands, with a CueRelativePosition). A Cue that
// points at no Cluster is the index's finding.
void CueRules::judge(const Cue& cue, Findings& found) const {
  if (!cue.track || !cue.cluster) return;
  if (tracksKnown_ && !tracks_.contains(*cue.track))
    return found.push_back(cueFinding(rule::kCueNoTrack, cue.trackAt, *cue.track));
  // The sum below would wrap round and could then hit a Cluster near the file's start.
  if (*cue.cluster > std::numeric_limits<std::uint64_t>::max() - cue.segmentData) return;
  const Cluster* cluster = clusterAt(cue.segmentData + *cue.cluster);
  // The records hold track numbers in one byte, so a Cue on track 300 cannot be compared with
  // them.
  if (cluster == nullptr || !cluster->complete || *cue.track > 255) return;
  if (cue.relative) return judgeBlock(cue, *cluster, found);
  // Without a relative position, one block of the track anywhere in the Cluster is enough.
  const auto first = blocks_.begin() + static_cast<std::ptrdiff_t>(cluster->first);
  const auto end = blocks_.begin() + static_cast<std::ptrdiff_t>(cluster->end);
  if (std::none_of(first, end, [&](const Block& b) { return b.track == *cue.track; }))
    found.push_back(cueFinding(rule::kCueNoBlockOfTrack, cue.clusterAt, cluster->offset, *cue.track));
}

// The block that a CueRelativePosition lands on: of the CueTrack, at the
// CueTime, and for a video track a keyframe (a note: RFC 9559 only
// recommends it).
void CueRules::judgeBlock(const Cue& cue, const Cluster& cluster, Findings& found) const {
  // The file offset aimed at, used only in findings; the search compares offsets within the
  // Cluster.
  const std::uint64_t target = cluster.dataStart + *cue.relative;
  const auto first = blocks_.begin() + static_cast<std::ptrdiff_t>(cluster.first);
  const auto end = blocks_.begin() + static_cast<std::ptrdiff_t>(cluster.end);
  // This gives the first block at or after the position, so equality is still to be tested. With
  // blocks at 10, 488 and 900, a position of 488 finds its block, while 500 finds the one at 900
  // and is a miss.
  const auto block =
      std::lower_bound(first, end, *cue.relative, [](const Block& b, std::uint64_t at) { return b.at < at; });
  if (block == end || block->at != *cue.relative || block->track != *cue.track)
    return found.push_back(cueFinding(rule::kCueMissesBlock, cue.relativeAt, target, *cue.track));
  if (cue.time && cluster.time) {
    // A block's time is signed and relative to its Cluster's: 5000 and -40 make 4960, which the
    // CueTime must equal. A difference does not end the judging, so the keyframe note may follow
    // it.
    const auto blockTime = static_cast<std::int64_t>(*cluster.time) + block->time;
    if (blockTime != static_cast<std::int64_t>(*cue.time))
      found.push_back(cueFinding(rule::kCueTimeDiffers, cue.timeAt, static_cast<std::uint64_t>(blockTime), *cue.time));
  }
  const auto track = tracks_.find(*cue.track);
  // A track that no TrackEntry declared is not known to be video and gets no note.
  if (track != tracks_.end() && track->second && (block->flags & kKeyframe) == 0) {
    Finding note = cueFinding(rule::kCueNotKeyframe, cue.relativeAt, target, *cue.track);
    note.flags |= Finding::kNote;
    found.push_back(note);
  }
}

}  // namespace tarvok
