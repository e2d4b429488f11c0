// The listener of a check: which part each call concerns.
#include "check/tarvok_checker.h"

#include <algorithm>

#include "codec/tarvok_element_table.h"

namespace tarvok {

Checker::Checker(Input& input, bool crc) {
  if (crc) crc_ = std::make_unique<CrcVerifier>(input);
}

// The Segment and the Cluster that path runs through, innermost, as the
// book's indexes (kNone: none).
std::size_t Checker::segmentOf(const Path& path) const {
  const OpenContainer* segment = path.find(kSegmentId);
  return segment != nullptr ? book_.segmentAt(segment->offset) : kNone;
}
std::size_t Checker::clusterOf(const Path& path) const {
  const OpenContainer* cluster = path.find(kClusterId);
  return cluster != nullptr ? book_.clusterAt(cluster->offset) : kNone;
}

void Checker::element(const Path& path, const ElementHead& head, const Definition* definition, const LeafData& data) {
  rules_.element(path, head, definition, data);
  if (definition != nullptr && definition->type == MASTER) return beginMaster(path, head, definition);
  // A leaf, or an element that the dictionary lacks: blocks by the million
  // pass here, so only what a leaf may matter for is looked at.
  const OpenContainer* parent = path.parent();
  if (parent == nullptr) return;
  const std::uint64_t id = definition != nullptr ? definition->id : head.id.value(false);
  if (crc_ != nullptr && id == kCRC32Id) crc_->element(path, head, id, data.number);
  // Inside a container that only the schema defines, the rules alone judge.
  if (parent->definition == nullptr) return;
  if ((id == kSimpleBlockId || id == kBlockId) && cues_.keepsBlocks()) {
    char scratch[8];
    if (const auto lead = blockLead(data, head.size.sizeValue(), scratch))
      cues_.block(path, id == kSimpleBlockId, head.offset, *lead);
  }
  if (id == kSimpleBlockId && parent->id != kSegmentId) return;
  cues_.leaf(path, id, head, data);
  const std::size_t segment = segmentOf(path);
  if (parent->id == kSegmentId) book_.segmentChild(segment, id, head);
  if (id != kSimpleBlockId) book_.leaf(parent->id, segment, clusterOf(path), id, head, data.number);
}

// A container: its place among its container's children, and what it is.
void Checker::beginMaster(const Path& path, const ElementHead& head, const Definition* definition) {
  const std::uint64_t id = definition->id;
  const std::size_t segment = segmentOf(path);
  if (id == kSegmentId) {
    book_.beginSegment(head);
  } else if (id == kClusterId) {
    book_.beginCluster(head, segment);
  } else if (id == kSeekId) {
    book_.beginSeek();
  }
  const OpenContainer* parent = path.parent();
  if (parent != nullptr && parent->id == kSegmentId) book_.segmentChild(segment, id, head);
  cues_.container(path, id, head);
}

void Checker::elementEnd(const Path& path, const ElementEnd& ending) {
  rules_.elementEnd(path, ending);
  if (ending.container) cues_.containerEnd(ending);
  if (ending.container && ending.id == kClusterId) {
    book_.endCluster(book_.clusterAt(ending.offset), ending.end);
  } else if (ending.container && ending.id == kSeekId) {
    book_.endSeek(segmentOf(path));
  }
  damage_.ended(ending.offset, ending.claimEnd, ending.definition, ending.end);
}

void Checker::damage(const DamageReport& report) {
  damage_.add(report);
  rules_.damage(report);
}

Findings Checker::finish(std::uint64_t length) {
  Findings found;
  if (rules_.notEbml()) {  // not EBML: nothing else is worth saying
    found.push_back(Finding{FindingKind::kNotEbml});
    return found;
  }
  if (crc_ != nullptr) {
    for (const CrcVerifier::Mismatch& mismatch : crc_->mismatches()) {
      Finding finding{FindingKind::kCrc};
      finding.offset = mismatch.offset;
      finding.element = mismatch.definition;
      finding.number = mismatch.id;
      finding.setTime(book_.clusterTime(mismatch.offset, false));
      found.push_back(finding);
    }
  }
  damage_.finish(length, book_, found);
  book_.indexFindings(found);
  cues_.finish(found);
  book_.noteFindings(found);
  rules_.finish(found);
  // File order; among findings at one offset, the order above.
  std::uint32_t sequence = 0;
  for (Finding& finding : found) finding.sequence = sequence++;
  std::sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.sequence < b.sequence;
  });
  return found;
}

}  // namespace tarvok
