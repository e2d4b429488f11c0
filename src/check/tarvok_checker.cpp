// The listener of a check: which part each call concerns.
#include "check/tarvok_checker.h"

#include <algorithm>

#include "codec/tarvok_element_ids.h"

namespace tarvok {

namespace {
std::uint64_t claimEndOf(const ElementHead& head) {
  return head.size.isUnknownSize() ? std::numeric_limits<std::uint64_t>::max()
                                   : head.offset + head.length() + head.size.sizeValue();
}
}  // namespace

Checker::Checker(Input& input, bool crc) {
  if (crc) crc_ = std::make_unique<CrcVerifier>(input);
}

void Checker::element(int level, const ElementHead& head, const Definition* definition, const LeafData& data) {
  rules_.element(level, head, definition, data);
  if (definition != nullptr && definition->type == MASTER) return beginMaster(head, definition);
  // A leaf, or an element that the dictionary lacks: blocks by the million
  // pass here, so only what a leaf may matter for is looked at.
  const std::uint64_t id = definition != nullptr ? definition->id : head.id.value(false);
  if (!open_.empty()) {
    const Open& parent = open_.back();
    // A CRC-32 counts only as its container's first child: at its data's start.
    if (id == kCrc32Id && head.offset == parent.dataStart) noteCrc(parent, head, data.number);
    if (parent.id == kSegmentId) book_.segmentChild(parent.segment, id, head);
    if (id != kSimpleBlockId) book_.leaf(parent.id, parent.segment, parent.cluster, id, head, data.number);
  }
  leaf_ = {head.offset, claimEndOf(head), definition};
  inLeaf_ = true;
}

// A container: its place among its container's children, and what it is.
void Checker::beginMaster(const ElementHead& head, const Definition* definition) {
  Open opened{.offset = head.offset,
              .claimEnd = claimEndOf(head),
              .boundEnd = kNoEnd,
              .definition = definition,
              .id = definition->id,
              .dataStart = head.offset + head.length(),
              .segment = kNone,
              .cluster = kNone};
  const Open* parent = open_.empty() ? nullptr : &open_.back();
  if (parent != nullptr) {
    opened.segment = parent->segment;
    opened.cluster = parent->cluster;
    opened.boundEnd = std::min(opened.claimEnd, parent->boundEnd);
  } else {
    opened.boundEnd = opened.claimEnd;
  }
  if (opened.id == kSegmentId) {
    opened.segment = book_.beginSegment(head);
  } else if (opened.id == kClusterId) {
    opened.cluster = book_.beginCluster(head, opened.segment);
  } else if (opened.id == kSeekId) {
    book_.beginSeek();
  }
  if (parent != nullptr && parent->id == kSegmentId) book_.segmentChild(parent->segment, opened.id, head);
  open_.push_back(opened);
}

// A CRC-32 first in a master of known size, with 4 bytes of data, covers
// the rest of the master: checked where the master lies whole inside its
// container (and, once its bytes have come, inside the file).
void Checker::noteCrc(const Open& parent, const ElementHead& head, std::optional<std::uint64_t> value) {
  if (crc_ == nullptr || !value || head.size.isUnknownSize() || head.size.sizeValue() != 4 ||
      parent.claimEnd == kNoEnd || parent.boundEnd != parent.claimEnd)
    return;
  crc_->expect(parent.offset, parent.definition, *value, claimEndOf(head), parent.claimEnd);
}

void Checker::elementEnd(int, std::uint64_t end) {
  rules_.elementEnd(end);
  if (inLeaf_) {
    inLeaf_ = false;
    damage_.ended(leaf_.offset, leaf_.claimEnd, leaf_.definition, end);
    return;
  }
  const Open& ended = open_.back();
  if (ended.id == kClusterId) {
    book_.endCluster(ended.cluster, end);
  } else if (ended.id == kSeekId) {
    book_.endSeek(ended.segment);
  }
  damage_.ended(ended.offset, ended.claimEnd, ended.definition, end);
  open_.pop_back();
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
    for (const auto& [offset, definition] : crc_->mismatches()) {
      Finding finding{FindingKind::kCrc};
      finding.offset = offset;
      finding.element = definition;
      finding.setTime(book_.clusterTime(offset, false));
      found.push_back(finding);
    }
  }
  damage_.finish(length, book_, found);
  book_.indexFindings(found);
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
