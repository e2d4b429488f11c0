// From the reader's reports of damage to findings.
#include "check/tarvok_damage_findings.h"

namespace tarvok {

FindingKind damageFindingKind(const DamageReport& report, std::uint64_t length) {
  switch (report.kind) {
    case Damage::kZeroByte:
      return FindingKind::kZeros;
    case Damage::kStrayId:
    case Damage::kOutOfPlace:
    case Damage::kHoldsClusterHead:
      return FindingKind::kStrayId;
    case Damage::kLostStart:
      return FindingKind::kLostStart;
    default:
      break;
  }
  // An element whose head was read whole and that claims more than a
  // container the file holds whole overruns it, wherever that ends.
  const bool claims = report.claimant && report.claimant->headWhole;
  if (claims && report.containerClaim != DamageReport::kNoEnd && report.containerClaim <= length)
    return FindingKind::kOverrun;
  return !report.resume && report.containerEnd >= length ? FindingKind::kCut : FindingKind::kOverrun;
}

void DamageFindings::add(const DamageReport& report) {
  // The file's length is known at the end: until then, no end is the file's.
  Finding finding{damageFindingKind(report, kNoEnd)};
  finding.offset = report.offset;
  finding.number = report.offset;
  finding.metIn = report.metIn;
  finding.setResume(report.resume);
  switch (finding.kind) {
    case FindingKind::kZeros:
      break;
    case FindingKind::kStrayId:
      if (report.kind == Damage::kHoldsClusterHead) finding.flags |= Finding::kOther;
      break;
    case FindingKind::kLostStart:
      finding.number = report.resume.value_or(0);
      break;
    default:
      if (report.claimant) {
        finding.offset = report.claimant->offset;
        finding.element = report.claimant->definition;
        if (report.claimant->headWhole && report.claimant->definition == nullptr)
          finding.flags |= Finding::kUnknownElement;
      }
      finding.holder = report.container;
      // Whether its container ends where the file does is known at the end.
      undecided_.push_back({met_.size(), report.kind, report.containerEnd, report.containerClaim, report.claimant});
      break;
  }
  met_.push_back(finding);
}

void DamageFindings::ended(std::uint64_t offset, std::uint64_t claimEnd, const Definition* definition,
                           std::uint64_t end) {
  if (claimEnd == kNoEnd || claimEnd <= end || end < cutsEnd_) return;
  if (end > cutsEnd_) cuts_.clear();
  cutsEnd_ = end;
  cuts_.push_back({offset, definition});
}

void DamageFindings::finish(std::uint64_t length, const SegmentBook& book, Findings& found) {
  // Where an element claims more than a container that ends where the file
  // does: after a search, more than the file holds; without one, the file's
  // end, which makes one cut finding, at the innermost element that the end
  // cuts (it begins last).
  bool cut = false;
  Finding cutFinding{FindingKind::kCut};
  for (const Undecided& report : undecided_) {
    Finding& finding = met_[report.index];
    if (report.containerEnd < length) continue;
    DamageReport told;
    told.kind = report.kind;
    told.containerEnd = report.containerEnd;
    told.containerClaim = report.containerClaim;
    told.claimant = report.claimant;
    told.resume = finding.resume();
    const FindingKind kind = damageFindingKind(told, length);
    // Past a container that the file holds whole, the claim is on the
    // container; past one that the file's end cuts, on the file.
    if (kind == FindingKind::kCut || report.containerClaim == DamageReport::kNoEnd || report.containerClaim > length)
      finding.holder = nullptr;
    if (kind != FindingKind::kCut) continue;
    if (!cut || finding.offset > cutFinding.offset) {
      cutFinding.offset = finding.offset;
      cutFinding.element = finding.element;
    }
    cut = true;
    finding.kind = FindingKind::kCut;  // left out below
  }
  undecided_.clear();
  const auto timed = [&](Finding& finding) {
    finding.setTime(book.clusterTime(finding.offset, true));
    if (book.clusterTime(finding.offset, false)) finding.flags |= Finding::kInCluster;
  };
  const Finding* last = nullptr;
  while (!met_.empty()) {
    Finding finding = met_.front();
    met_.pop_front();
    if (finding.kind == FindingKind::kCut) continue;
    // A container cut short by its container's end and that container's
    // report of it, which follows at once, are one overrun.
    if (last != nullptr && last->kind == finding.kind && last->offset == finding.offset) continue;
    timed(finding);
    found.push_back(finding);
    last = &found.back();
  }
  if (!cut) return;
  if (cutsEnd_ == length) {
    for (const Cut& element : cuts_) {
      if (element.offset > cutFinding.offset) {
        cutFinding.offset = element.offset;
        cutFinding.element = element.definition;
      }
    }
  }
  cutFinding.number = length;
  timed(cutFinding);
  found.push_back(cutFinding);
}

}  // namespace tarvok
