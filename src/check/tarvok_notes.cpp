// Notes: what players will miss in a Segment that is not damaged.
#include "check/tarvok_segment_book.h"

namespace tarvok {

void SegmentBook::noteFindings(Findings& found) const {
  for (const Segment& segment : segments_) {
    // At most one such note per Segment: its own unknown size comes before that of a Cluster.
    if (segment.sizeUnknown || segment.firstUnknownCluster) {
      Finding finding{FindingKind::kUnknownSize};
      // With a sized Segment, the test above has shown that firstUnknownCluster is set, so it can
      // be dereferenced.
      finding.offset = segment.sizeUnknown ? segment.offset : *segment.firstUnknownCluster;
      if (!segment.sizeUnknown) finding.flags |= Finding::kOther;
      found.push_back(finding);
    }
    if (segment.hasClusters && !segment.hasCues) {
      Finding finding{FindingKind::kNoCues};
      finding.offset = segment.offset;
      found.push_back(finding);
    }
    if (!segment.hasInfo || !segment.hasDuration) {
      Finding finding{FindingKind::kNoDuration};
      finding.offset = segment.offset;
      // Without the flag, findingMessage() says that Info itself is missing.
      if (segment.hasInfo) finding.flags |= Finding::kOther;
      found.push_back(finding);
    }
  }
}

}  // namespace tarvok
