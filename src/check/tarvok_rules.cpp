// Where each element stands, how often, and how its head is written.
#include "check/tarvok_rules.h"

#include <algorithm>

#include "check/tarvok_rule_codes.h"
#include "codec/tarvok_element_ids.h"

namespace tarvok {

namespace {
// The EBML header's own elements, whose values the header's rules judge.
bool isHeaderValue(const SchemaRow* row) {
  return row != nullptr && row->parent != nullptr && row->parent->id == kEbmlId && row->type != SchemaType::kMaster;
}
}  // namespace

void Rules::element(int level, const ElementHead& head, const Definition* definition, const LeafData& data) {
  const Schema& schema = Schema::instance();
  const std::uint64_t id = definition != nullptr ? definition->id : head.id.value(false);
  const SchemaRow* row = definition != nullptr ? schema.of(definition) : schema.byId(id);
  Open* parent = open_.empty() ? nullptr : &open_.back();
  const bool sizeUnknown = head.size.isUnknownSize();
  Open opened{row,
              definition,
              id,
              head.offset,
              sizeUnknown ? kNoEnd : head.offset + head.length() + head.size.sizeValue(),
              definition != nullptr && definition->type == MASTER};
  opened.inHeader = parent != nullptr && (parent->id == kEbmlId || parent->inHeader);
  if (level == 0 && id == kEbmlId) {
    header_ = Header{};
    header_.offset = head.offset;
    sawEbml_ = true;
  }
  encoding(head, parent);
  placement(level, opened, parent);
  if (parent != nullptr) {
    counted(*parent, opened);
    parent->hadChild = true;
  }
  notes(opened, parent);
  if (isHeaderValue(row) && parent != nullptr && parent->id == kEbmlId) headerValue(opened, data);
  if (opened.master) {
    opened.counts = counts_.size();
    if (sizeUnknown && row != nullptr && !row->unknownSizeAllowed && applies(row))
      add(ruleFinding(FindingKind::kValue, rule::kUnknownSize, opened));
  } else if (!isHeaderValue(row)) {
    opened.value = valueFinding(opened, head, data);
  }
  open_.push_back(std::move(opened));
}

void Rules::elementEnd(std::uint64_t end) {
  Open ended = std::move(open_.back());
  open_.pop_back();
  const bool cut = ended.claimEnd != kNoEnd && end < ended.claimEnd;
  if (ended.master) {
    if (!cut && !ended.damaged) missingChildren(ended);
    counts_.resize(ended.counts);
    // A header that damage or the file's end cut says too little to judge.
    if (ended.id == kEbmlId && open_.empty()) judgeHeader(!cut && !ended.damaged);
  } else if (ended.value && !cut) {
    add(*ended.value);
  }
}

void Rules::damage(const DamageReport& report) {
  for (Open& opened : open_) opened.damaged = true;
  if (report.resume) (open_.empty() ? topResumed_ : open_.back().resumed) = true;
  // Reading went on at the top of a file without an EBML header: its first
  // bytes were lost, and its Segment found.
  if (report.metIn == nullptr && report.resume && !sawEbml_) recovered_ = true;
}

// Whether the Matroska rules hold for row: everywhere in a file whose
// DocType is matroska or webm (or unknown: its header was lost); for RFC
// 8794's own elements in any file.
bool Rules::applies(const SchemaRow* row) const {
  return header_.matroska() || row->inEbmlHeader || row->global || row->id == kEbmlId;
}

Finding Rules::ruleFinding(FindingKind kind, std::uint8_t rule, const Open& opened, std::uint64_t detail) const {
  Finding finding{kind};
  finding.rule = rule;
  finding.offset = opened.offset;
  finding.number = opened.id;
  finding.element = opened.definition;
  finding.detail = detail;
  return finding;
}

// IDs and sizes: their lengths against the header's limits, and an ID's
// encoding (RFC 8794: the shortest valid length, neither all 0 nor all 1).
void Rules::encoding(const ElementHead& head, const Open* parent) {
  const Open probe{nullptr, nullptr, head.id.value(false), head.offset, 0, false};
  if (head.id.length > header_.maxIdLength) add(ruleFinding(FindingKind::kIdLength, 0, probe, header_.maxIdLength));
  // In the EBML header, a size field of at most 4 bytes but for the EBML
  // element's own, which may take 8.
  const bool inHeader = parent != nullptr && (parent->id == kEbmlId || parent->inHeader);
  const std::uint64_t sizeLimit = inHeader ? 4 : header_.maxSizeLength;
  if (head.size.length > sizeLimit)
    add(ruleFinding(FindingKind::kSizeLength, inHeader ? rule::kInEbmlHeaderSize : 0, probe, sizeLimit));
  const unsigned bits = 7u * head.id.length;
  const std::uint64_t value = head.id.sizeValue();
  const std::uint64_t allOnes = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  if (value == 0 || value == allOnes) {
    add(ruleFinding(FindingKind::kIdEncoding, rule::kIdAllZeroOrOne, probe));
  } else if (head.id.length > 1 && value <= (std::uint64_t{1} << (bits - 7)) - 2) {
    add(ruleFinding(FindingKind::kIdEncoding, rule::kIdTooLong, probe));
  }
}

void Rules::placement(int level, const Open& opened, const Open* parent) {
  // After damage, a search reads on where it finds an element: that it
  // stands there is the damage, already found.
  if (parent != nullptr ? parent->resumed : topResumed_) return;
  const SchemaRow* row = opened.row;
  const SchemaRow* parentRow = parent != nullptr ? parent->row : nullptr;
  // Inside the EBML header, only RFC 8794's elements.
  if (parent != nullptr && parent->id == kEbmlId && header_.ebmlVersion == 1) {
    if (row == nullptr || !(row->inEbmlHeader || row->global))
      add(ruleFinding(FindingKind::kPlacement, rule::kInEbmlHeader, opened));
    return;
  }
  if (row == nullptr || !applies(row)) return;
  if (row->global) {
    if (row->id != kCrc32Id) return;  // Void stands anywhere
    if (level < row->minLevel)
      add(ruleFinding(FindingKind::kPlacement, rule::kCrcAtTop, opened));
    else if (parent != nullptr && parent->hadChild)
      add(ruleFinding(FindingKind::kPlacement, rule::kCrcNotFirst, opened, parent->id));
    return;
  }
  if (row->parent == nullptr) {  // EBML, Segment
    if (level != 0)
      add(ruleFinding(FindingKind::kPlacement, rule::kNotAtTop, opened, parent != nullptr ? parent->id : 0));
    return;
  }
  if (parent == nullptr) return add(ruleFinding(FindingKind::kPlacement, rule::kAtTop, opened));
  if (parentRow == nullptr) return;  // in an element the schema does not define: nothing to hold it to
  if (parentRow != row->parent && !(row->recursive && parentRow == row))
    add(ruleFinding(FindingKind::kPlacement, rule::kWrongParent, opened, parent->id));
}

// Children counted where their path puts them: too many of one kind.
void Rules::counted(Open& parent, const Open& child) {
  const SchemaRow* row = child.row;
  if (row == nullptr || row->global || !parent.master || parent.row == nullptr || parent.resumed || !applies(row))
    return;
  if (row->parent != parent.row && !(row->recursive && parent.row == row)) return;
  if (!row->maxOccurs && row->minOccurs == 0) return;
  unsigned* count = nullptr;
  for (std::size_t k = parent.counts; k < counts_.size(); ++k)
    if (counts_[k].first == row) count = &counts_[k].second;
  if (count == nullptr) count = &counts_.emplace_back(row, 0).second;
  ++*count;
  if (row->maxOccurs && *count == *row->maxOccurs + 1)
    add(ruleFinding(FindingKind::kCount, rule::kTooMany, child, *row->maxOccurs));
}

// A mandatory child without a default, missing from a container that ended
// whole. The EBML header's DocType is the header's rules'.
void Rules::missingChildren(const Open& ended) {
  if (ended.row == nullptr || ended.id == kEbmlId || !applies(ended.row)) return;
  for (const SchemaRow* child : ended.row->mandatory) {
    bool present = false;
    for (std::size_t k = ended.counts; k < counts_.size() && !present; ++k) present = counts_[k].first == child;
    if (!present) add(ruleFinding(FindingKind::kCount, rule::kMissing, ended, child->id));
  }
}

// Notes that name an ID once a file: IDs that the format's specifications do not
// define, elements that WebM does not take, elements of other versions.
void Rules::notes(const Open& opened, const Open* parent) {
  const SchemaRow* row = opened.row;
  const bool inHeader = parent != nullptr && (parent->id == kEbmlId || parent->inHeader);
  if (inHeader || !header_.matroska()) return;
  if (row == nullptr) return noteOnce(FindingKind::kUnknownId, opened);
  if (row->inEbmlHeader || row->global || row->id == kEbmlId) return;
  if (header_.docType && *header_.docType == "webm" && !row->webm) noteOnce(FindingKind::kWebm, opened);
  const std::uint64_t version = header_.docTypeVersion;
  if (header_.seen && (row->minver > version || (row->maxver && *row->maxver < version)))
    noteOnce(FindingKind::kVersion, opened, static_cast<std::uint8_t>(std::min<std::uint64_t>(version, 255)));
}

void Rules::noteOnce(FindingKind kind, const Open& opened, std::uint8_t rule) {
  const auto key = std::make_pair(kind, opened.id);
  const auto noted = noted_.find(key);
  if (noted != noted_.end()) {
    ++found_[noted->second].detail;
    return;
  }
  noted_.emplace(key, found_.size());
  found_.push_back(ruleFinding(kind, rule, opened, 1));
}

void Rules::add(Finding finding) {
  unsigned& count = ofKind_[finding.kind];
  if (count >= kMostOfAKind) {
    auto& [left, first] = beyond_[finding.kind];
    if (left++ == 0) first = finding.offset;
    return;
  }
  ++count;
  found_.push_back(finding);
}

void Rules::finish(Findings& found) {
  for (const auto& [kind, beyond] : beyond_) {
    Finding summary{kind};
    summary.flags = Finding::kSummary;
    summary.offset = beyond.second;
    summary.number = beyond.first;
    found_.push_back(summary);
  }
  for (Finding& finding : found_) found.push_back(finding);
  found_.clear();
}

}  // namespace tarvok
