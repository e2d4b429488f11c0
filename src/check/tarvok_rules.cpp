// Where each element stands, how often, and how its head is written.
#include "check/tarvok_rules.h"

#include <algorithm>

#include "check/tarvok_rule_codes.h"
#include "codec/tarvok_element_table.h"

namespace tarvok {

namespace {
// The EBML header's own elements, whose values the header's rules judge.
bool isHeaderValue(const SchemaRow* row) {
  return row != nullptr && row->parent != nullptr && row->parent->id == kEBMLId && row->type != SchemaType::kMaster;
}
}  // namespace

void Rules::element(const Path& path, const ElementHead& head, const Definition* definition, const LeafData& data) {
  const Schema& schema = Schema::instance();
  const std::uint64_t id = definition != nullptr ? definition->id : head.id.value(false);
  const SchemaRow* row = definition != nullptr ? schema.of(definition) : schema.byId(id);
  const OpenContainer* parent = path.parent();
  const Open opened{row, definition, id, head.offset};
  const bool inHeader = path.find(kEBMLId) != nullptr;
  if (parent == nullptr && id == kEBMLId) {
    header_ = Header{};
    header_.offset = head.offset;
    sawEbml_ = true;
  }
  if (parent == nullptr && id == kSegmentId && !sawSegment_) {
    sawSegment_ = true;
    // A Segment read where no EBML header began the file, and no lost
    // start's search found it: the header is missing or damaged.
    if (!sawEbml_ && !recovered_) {
      Finding finding{FindingKind::kHeader};
      finding.rule = rule::kNoHeader;
      add(finding);
    }
  }
  encoding(head, inHeader);
  placement(path, opened);
  if (parent != nullptr) counted(*parent, opened);
  notes(opened, inHeader);
  if (isHeaderValue(row) && parent != nullptr && parent->id == kEBMLId) headerValue(opened, data);
  value_.reset();
  const bool master =
      definition != nullptr ? definition->type == MASTER : row != nullptr && row->type == SchemaType::kMaster;
  if (master) {
    if (id == kClusterId) clusterBegun_ = {head.offset, head.offset + head.length(), 0, false};
    if (head.size.isUnknownSize() && row != nullptr && !row->unknownSizeAllowed && applies(row))
      add(ruleFinding(FindingKind::kValue, rule::kUnknownSize, opened));
  } else if (!isHeaderValue(row)) {
    value_ = valueFinding(opened, head, data);
    if (row != nullptr && row->uniqueWithin != 0) unique(path, opened, data);
    if (parent != nullptr && parent->id == kClusterId) clusterOffsets(path, opened, data);
    if (parent != nullptr && parent->id == kTrackEntryId && data.number) trackValue(*parent, id, *data.number);
    if ((id == kSimpleBlockId || id == kBlockId) && !head.size.isUnknownSize() && row != nullptr && applies(row))
      blockData(opened, data, head.size.sizeValue());
  }
}

void Rules::elementEnd(const Path& path, const ElementEnd& ending) {
  const bool cut = ending.claimEnd != kNoEnd && ending.end < ending.claimEnd;
  if (ending.how != Ending::kWhole && ending.definition == nullptr && (ending.container || walked(path)))
    walkFault(path, ending);
  if (!ending.container) {
    if (value_ && !cut) add(*value_);
    value_.reset();
    return;
  }
  const Schema& schema = Schema::instance();
  const SchemaRow* row = ending.definition != nullptr ? schema.of(ending.definition) : schema.byId(ending.id);
  if (!cut && !ending.damaged) missingChildren(Open{row, ending.definition, ending.id, ending.offset});
  while (!counts_.empty() && counts_.back().container == ending.offset) counts_.pop_back();
  std::erase_if(uniques_, [&](const Unique& u) { return u.container == ending.offset; });
  if (ending.id == kTrackEntryId) trackEnded(ending.offset);
  if (ending.id == kTracksId && ending.whole()) tracksEnded_ = true;
  if (ending.id == kClusterId && clusterBegun_.offset == ending.offset)
    lastCluster_ = EndedCluster{ending.offset, clusterBegun_.dataStart, ending.end, ending.whole()};
  // A header that damage or the file's end cut says too little to judge.
  if (ending.id == kEBMLId && path.parent() == nullptr) judgeHeader(!cut && !ending.damaged);
}

// Whether path's innermost container is one that only the schema
// defines, whose children the reader walks without a search.
bool Rules::walked(const Path& path) {
  const OpenContainer* parent = path.parent();
  return parent != nullptr && parent->definition == nullptr && parent->row != nullptr;
}

// In such a container, a child that claims more than the container holds,
// or bytes where no head can be read, end the walk: the rest of the
// container is passed over. Only such a container ends, as a container
// without a definition, other than whole.
void Rules::walkFault(const Path& path, const ElementEnd& ending) {
  if (!ending.container) {
    if (ending.how == Ending::kCutByContainer)
      add(ruleFinding(FindingKind::kOverrun, rule::kChildOverruns, Open{nullptr, nullptr, ending.id, ending.offset},
                      path.container().id));
    return;
  }
  // The container's own end, told where its walk stopped.
  const bool zero = ending.how == Ending::kCutByDamage;
  add(ruleFinding(zero ? FindingKind::kZeros : FindingKind::kOverrun, rule::kNoHead,
                  Open{nullptr, nullptr, ending.id, ending.end}));
}

void Rules::damage(const DamageReport& report) {
  // Reading went on at the top of a file without an EBML header: its first
  // bytes were lost, and its Segment found.
  if (report.metIn == nullptr && report.resume && !sawEbml_) recovered_ = true;
}

// A value that must be unique among those of its kind in one container: a
// count finding at the second.
void Rules::unique(const Path& path, const Open& opened, const LeafData& data) {
  const OpenContainer* scope = path.find(opened.row->uniqueWithin);
  if (scope == nullptr || !data.number || !applies(opened.row)) return;
  for (const Unique& seen : uniques_) {
    if (seen.container == scope->offset && seen.id == opened.id && seen.value == *data.number)
      return add(ruleFinding(FindingKind::kCount, rule::kNotUnique, opened, *data.number));
  }
  uniques_.push_back({scope->offset, opened.id, *data.number});
}

// A Cluster's Position: its place in its Segment's data (0 in a live
// stream, which does not know it); its PrevSize: the size of the Cluster
// before it, whole or of its data.
void Rules::clusterOffsets(const Path& path, const Open& opened, const LeafData& data) {
  if (!data.number || !applies(opened.row)) return;
  const OpenContainer& cluster = path.container();
  const OpenContainer* segment = path.find(kSegmentId);
  const std::uint64_t value = *data.number;
  if (opened.id == kPositionId && segment != nullptr && value != 0 && value != cluster.offset - segment->dataStart)
    add(ruleFinding(FindingKind::kValue, rule::kWrongPosition, opened, value));
  if (opened.id == kPrevSizeId && lastCluster_ && lastCluster_->whole && lastCluster_->end == cluster.offset &&
      value != lastCluster_->end - lastCluster_->offset && value != lastCluster_->end - lastCluster_->dataStart)
    add(ruleFinding(FindingKind::kValue, rule::kWrongPrevSize, opened, value));
}

// Whether the Matroska rules hold for row: everywhere in a file whose
// DocType is matroska or webm (or unknown: its header was lost); for RFC
// 8794's own elements in any file. An element the schema does not define
// (the dump's Signature elements) has no rules to hold.
bool Rules::applies(const SchemaRow* row) const {
  if (row == nullptr) return false;
  return header_.matroska() || row->inEbmlHeader || row->global || row->id == kEBMLId;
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
void Rules::encoding(const ElementHead& head, bool inHeader) {
  const Open probe{nullptr, nullptr, head.id.value(false), head.offset};
  if (head.id.length > header_.maxIdLength) add(ruleFinding(FindingKind::kIdLength, 0, probe, header_.maxIdLength));
  // In the EBML header, a size field of at most 4 bytes but for the EBML
  // element's own, which may take 8.
  const std::uint64_t sizeLimit = inHeader ? 4 : header_.maxSizeLength;
  if (head.size.length > sizeLimit)
    add(ruleFinding(FindingKind::kSizeLength, inHeader ? rule::kInEbmlHeaderSize : 0, probe, sizeLimit));
  const unsigned bits = 7u * head.id.length;
  const std::uint64_t value = head.id.sizeValue();
  const std::uint64_t allOnes = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  // RFC 9559 updates RFC 8794 to give the one-byte ID 0x80, all 0, to its
  // ChapterDisplay.
  const bool chapterDisplay = head.id.length == 1 && value == 0 && header_.matroska();
  if ((value == 0 && !chapterDisplay) || value == allOnes) {
    add(ruleFinding(FindingKind::kIdEncoding, rule::kIdAllZeroOrOne, probe));
  } else if (head.id.length > 1 && value <= (std::uint64_t{1} << (bits - 7)) - 2) {
    add(ruleFinding(FindingKind::kIdEncoding, rule::kIdTooLong, probe));
  }
}

void Rules::placement(const Path& path, const Open& opened) {
  // After damage, a search reads on where it finds an element: that it
  // stands there is the damage, already found.
  if (path.container().resumed) return;
  const int level = path.level();
  const OpenContainer* parent = path.parent();
  const SchemaRow* row = opened.row;
  const SchemaRow* parentRow = parent != nullptr ? parent->row : nullptr;
  // Inside the EBML header, only RFC 8794's elements.
  if (parent != nullptr && parent->id == kEBMLId && header_.ebmlVersion == 1) {
    if (row == nullptr || !(row->inEbmlHeader || row->global))
      return add(ruleFinding(FindingKind::kPlacement, rule::kInEbmlHeader, opened));
    if (!row->global) return;  // a CRC-32 is held to its rules below, here too
  }
  if (row == nullptr || !applies(row)) return;
  if (row->global) {
    if (row->id != kCRC32Id) return;  // Void stands anywhere
    if (level < row->minLevel)
      add(ruleFinding(FindingKind::kPlacement, rule::kCrcAtTop, opened));
    else if (parent != nullptr && parent->children > 0)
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
void Rules::counted(const OpenContainer& parent, const Open& child) {
  const SchemaRow* row = child.row;
  if (row == nullptr || row->global || parent.row == nullptr || parent.resumed || !applies(row)) return;
  if (row->parent != parent.row && !(row->recursive && parent.row == row)) return;
  if (!row->maxOccurs && row->minOccurs == 0) return;
  unsigned* count = nullptr;
  for (std::size_t k = counts_.size(); k-- > 0 && counts_[k].container == parent.offset;)
    if (counts_[k].row == row) count = &counts_[k].count;
  if (count == nullptr) count = &counts_.emplace_back(Count{parent.offset, row, 0}).count;
  ++*count;
  if (row->maxOccurs && *count == *row->maxOccurs + 1)
    add(ruleFinding(FindingKind::kCount, rule::kTooMany, child, *row->maxOccurs));
}

// A mandatory child without a default, missing from a container that ended
// whole. The EBML header's DocType is the header's rules'.
void Rules::missingChildren(const Open& ended) {
  if (ended.row == nullptr || ended.id == kEBMLId || !applies(ended.row)) return;
  for (const SchemaRow* child : ended.row->mandatory) {
    bool present = false;
    for (std::size_t k = counts_.size(); k-- > 0 && counts_[k].container == ended.offset && !present;)
      present = counts_[k].row == child;
    if (present) continue;
    // RFC 9559's text lets a Tag omit its Targets, which its schema makes
    // mandatory: the conservative reading, a note.
    const bool targets = ended.id == kTagId && child->id == kTargetsId;
    Finding finding = ruleFinding(FindingKind::kCount, targets ? rule::kNoTargets : rule::kMissing, ended, child->id);
    if (targets) finding.flags |= Finding::kNote;
    add(finding);
  }
}

// Notes that name an ID once a file: IDs that the format's specifications do not
// define, elements that WebM does not take, elements of other versions.
void Rules::notes(const Open& opened, bool inHeader) {
  const SchemaRow* row = opened.row;
  if (inHeader || !header_.matroska()) return;
  if (row == nullptr) return noteOnce(FindingKind::kUnknownId, opened);
  if (row->inEbmlHeader || row->global || row->id == kEBMLId) return;
  if (header_.isWebm && !row->webm) noteOnce(FindingKind::kWebm, opened);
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
