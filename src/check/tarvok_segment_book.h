// What a check keeps of each Segment while a file is read: its own
// children, Clusters, Cues and Seeks, and its time scale; judged at the
// end into index findings and notes. Grows with Clusters, Cues and Seeks,
// never with blocks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "check/tarvok_findings.h"
#include "codec/tarvok_element_head.h"

namespace tarvok {

class SegmentBook {
 public:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  static constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

  // A Segment begins; returns its index.
  std::size_t beginSegment(const ElementHead& head);
  // A Cluster begins in segment (kNone: outside any); returns its index.
  std::size_t beginCluster(const ElementHead& head, std::size_t segment);
  void endCluster(std::size_t cluster, std::uint64_t end) { clusters_[cluster].end = end; }
  // The index of the Segment, or the Cluster, begun at offset.
  std::size_t segmentAt(std::uint64_t offset) const { return indexAt(segments_, offset); }
  std::size_t clusterAt(std::uint64_t offset) const { return indexAt(clusters_, offset); }
  // A Seek begins, and ends in segment.
  void beginSeek() { seek_ = {}; }
  void endSeek(std::size_t segment);
  // An element found directly in a Segment.
  void segmentChild(std::size_t segment, std::uint64_t id, const ElementHead& head);
  // A leaf with value (see Places) in a container with the ID parentId,
  // inside segment and cluster (kNone: none).
  void leaf(std::uint64_t parentId, std::size_t segment, std::size_t cluster, std::uint64_t id, const ElementHead& head,
            std::optional<std::uint64_t> value);

  // The time, in nanoseconds, of the Cluster that holds offset, or with
  // orBefore of the last Cluster before it; none without one, or when it
  // has no Timecode.
  std::optional<std::uint64_t> clusterTime(std::uint64_t offset, bool orBefore) const;
  // Cues and Seeks that point where their Segment has no such element.
  void indexFindings(Findings& found) const;
  // What players will miss: a live recording's unknown sizes, Cues, Duration.
  void noteFindings(Findings& found) const;

  // One Segment's own children and indexes.
  struct Segment {
    static constexpr std::uint64_t kDefaultTimecodeScale = 1000000;

    Segment(std::uint64_t at, std::uint64_t data, bool unknown) : offset(at), dataStart(data), sizeUnknown(unknown) {}
    std::uint64_t offset;
    std::uint64_t dataStart;
    bool sizeUnknown;
    std::uint64_t timecodeScale = kDefaultTimecodeScale;
    bool hasInfo = false;
    bool hasDuration = false;
    bool hasCues = false;
    bool hasClusters = false;
    std::optional<std::uint64_t> firstUnknownCluster;
    struct Child {
      std::uint64_t offset;
      std::uint64_t id;
      int idLength;
    };
    std::vector<Child> children;  // found directly in it, in file order
    struct Cue {
      std::uint64_t offset;  // of the CueClusterPosition
      std::uint64_t position;
    };
    std::vector<Cue> cues;
    struct Seek {
      std::uint64_t offset;  // of the SeekPosition
      std::uint64_t id;
      int idLength;
      std::uint64_t position;
    };
    std::vector<Seek> seeks;
  };

 private:
  struct ClusterSpan {
    std::uint64_t offset;
    std::uint64_t end;
    std::optional<std::uint64_t> timecode;
    std::size_t segment;
  };
  struct PendingSeek {
    std::optional<std::uint64_t> idValue;
    int idLength = 0;
    std::optional<std::uint64_t> position;
    std::uint64_t positionOffset = 0;
  };

  std::uint64_t scaleOf(std::size_t segment) const;
  // The index of the one begun at offset, among those begun in file order:
  // the last, as a rule.
  template <class Begun>
  static std::size_t indexAt(const std::vector<Begun>& begun, std::uint64_t offset) {
    if (!begun.empty() && begun.back().offset == offset) return begun.size() - 1;
    const auto found = std::lower_bound(begun.begin(), begun.end(), offset,
                                        [](const Begun& one, std::uint64_t at) { return one.offset < at; });
    return found != begun.end() && found->offset == offset ? static_cast<std::size_t>(found - begun.begin()) : kNone;
  }

  std::vector<Segment> segments_;
  std::vector<ClusterSpan> clusters_;
  PendingSeek seek_;
};

}  // namespace tarvok
