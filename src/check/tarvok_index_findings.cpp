// Cues and Seeks held against the elements that their Segment holds.
#include <algorithm>

#include "check/tarvok_segment_book.h"
#include "codec/tarvok_dictionary.h"
#include "codec/tarvok_element_table.h"

namespace tarvok {

namespace {
// Whether segment holds, directly at position from its data's start, a
// child with the ID id of idLength bytes.
bool holdsChild(const SegmentBook::Segment& segment, std::uint64_t position, std::uint64_t id, int idLength) {
  if (position > SegmentBook::kNoEnd - segment.dataStart) return false;
  const std::uint64_t at = segment.dataStart + position;
  const auto child = std::lower_bound(segment.children.begin(), segment.children.end(), at,
                                      [](const auto& c, std::uint64_t offset) { return c.offset < offset; });
  return child != segment.children.end() && child->offset == at && child->id == id && child->idLength == idLength;
}
}  // namespace

void SegmentBook::indexFindings(Findings& found) const {
  for (const Segment& segment : segments_) {
    for (const Segment::Cue& cue : segment.cues) {
      if (holdsChild(segment, cue.position, kClusterId, 4)) continue;
      Finding finding{FindingKind::kCues};
      finding.offset = cue.offset;
      finding.number = segment.dataStart + cue.position;
      found.push_back(finding);
    }
    for (const Segment::Seek& seek : segment.seeks) {
      if (holdsChild(segment, seek.position, seek.id, seek.idLength)) continue;
      Finding finding{FindingKind::kSeek};
      finding.offset = seek.offset;
      finding.number = segment.dataStart + seek.position;
      finding.element = Dictionary::instance().findById(seek.id);
      found.push_back(finding);
    }
  }
}

}  // namespace tarvok
