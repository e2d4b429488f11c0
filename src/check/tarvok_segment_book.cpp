// The bookkeeping of Segments and Clusters while a file is read.
#include "check/tarvok_segment_book.h"

#include <algorithm>

#include "check/tarvok_segment_book.h"
#include "codec/tarvok_element_table.h"
#include "codec/tarvok_format.h"

namespace tarvok {

// Builds up Segments and Clusters in file order as the reader meets them, and turns a file offset
// into a Cluster's time. The begin methods return indexes into the two vectors, by which later
// calls name their Segment or Cluster. Leaf values go straight into those records, except a
// Seek's, which wait in seek_ until endSeek.
std::size_t SegmentBook::beginSegment(const ElementHead& head) {
  segments_.emplace_back(head.offset, head.offset + head.length(), head.size.isUnknownSize());
  return segments_.size() - 1;
}

std::size_t SegmentBook::beginCluster(const ElementHead& head, std::size_t segment) {
  clusters_.push_back({head.offset, kNoEnd, std::nullopt, segment});
  return clusters_.size() - 1;
}

// A Seek that lacks its ID or its position, or stands outside a Segment, is dropped here.
void SegmentBook::endSeek(std::size_t segment) {
  if (seek_.idValue && seek_.position && segment != kNone)
    segments_[segment].seeks.push_back({seek_.positionOffset, *seek_.idValue, seek_.idLength, *seek_.position});
}

void SegmentBook::segmentChild(std::size_t segmentIndex, std::uint64_t id, const ElementHead& head) {
  Segment& segment = segments_[segmentIndex];
  segment.children.push_back({head.offset, id, head.id.length});
  if (id == kInfoId) segment.hasInfo = true;
  if (id == kCuesId) segment.hasCues = true;
  if (id == kClusterId) {
    segment.hasClusters = true;
    if (head.size.isUnknownSize() && !segment.firstUnknownCluster) segment.firstUnknownCluster = head.offset;
  }
}

void SegmentBook::leaf(std::uint64_t parentId, std::size_t segment, std::size_t cluster, std::uint64_t id,
                       const ElementHead& head, std::optional<std::uint64_t> value) {
  const bool inSegment = segment != kNone;
  if (id == kTimecodeId && parentId == kClusterId) {
    // The first readable Timecode stands; a repeated one changes nothing. cluster indexes
    // unchecked, so it must not be kNone here.
    if (value && !clusters_[cluster].timecode) clusters_[cluster].timecode = value;
  } else if (id == kTimecodeScaleId && parentId == kInfoId && inSegment) {
    // A zero scale is passed over, which keeps the default or the last nonzero value.
    if (value && *value != 0) segments_[segment].timecodeScale = *value;
  } else if (id == kDurationId && parentId == kInfoId && inSegment) {
    segments_[segment].hasDuration = true;
  } else if (id == kSeekIDId && parentId == kSeekId) {
    seek_.idValue = value;
    seek_.idLength = static_cast<int>(head.size.sizeValue());
  } else if (id == kSeekPositionId && parentId == kSeekId) {
    seek_.position = value;
    seek_.positionOffset = head.offset;
  } else if (id == kCueClusterPositionId && inSegment) {
    if (value) segments_[segment].cues.push_back({head.offset, *value});
  }
}

std::optional<std::uint64_t> SegmentBook::clusterTime(std::uint64_t offset, bool orBefore) const {
  // Finds the last Cluster that begins at or before offset, which needs clusters_ sorted by
  // offset. With Clusters at 100 and 500, offset 300 gives the one at 100.
  auto after = std::upper_bound(clusters_.begin(), clusters_.end(), offset,
                                [](std::uint64_t at, const ClusterSpan& c) { return at < c.offset; });
  if (after == clusters_.begin()) return std::nullopt;
  const ClusterSpan& cluster = *(after - 1);
  // If that Cluster ended at 250, offset 300 has a time only with orBefore. An open Cluster's end
  // is kNoEnd, so it holds whatever follows its start. Without a Timecode, no earlier Cluster is
  // tried.
  if ((offset >= cluster.end && !orBefore) || !cluster.timecode) return std::nullopt;
  return tarvok::clusterTimeNs(*cluster.timecode, scaleOf(cluster.segment));
}

std::uint64_t SegmentBook::scaleOf(std::size_t segment) const {
  return segment == kNone ? Segment::kDefaultTimecodeScale : segments_[segment].timecodeScale;
}

}  // namespace tarvok
