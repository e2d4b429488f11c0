// Values: the EBML header's, judged when it ends, and every other leaf's
// against its type, length and range.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "check/tarvok_rule_codes.h"
#include "check/tarvok_rules.h"
#include "codec/tarvok_element_table.h"

namespace tarvok {

namespace {

// A text up to its first zero byte, which ends the value.
std::string_view terminated(std::string_view text) {
  const std::size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

bool isAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
  return true;
}

// Well-formed UTF-8 (RFC 3629): no overlong forms, surrogates or code
// points past U+10FFFF.
bool isUtf8(std::string_view text) {
  for (std::size_t k = 0; k < text.size();) {
    const auto lead = static_cast<unsigned char>(text[k]);
    std::size_t more = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) {
      ++k;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1, point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2, point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3, point = lead & 0x07u;
    } else {
      return false;
    }
    if (k + more >= text.size()) return false;
    for (std::size_t m = 1; m <= more; ++m) {
      const auto next = static_cast<unsigned char>(text[k + m]);
      if ((next & 0xC0u) != 0x80u) return false;
      point = point << 6 | (next & 0x3Fu);
    }
    if ((more == 2 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
        (more == 3 && (point < 0x10000 || point > 0x10FFFF)))
      return false;
    k += more + 1;
  }
  return true;
}

}  // namespace

// A value of the EBML header, kept for the header's rules and for the
// limits that hold from then on.
void Rules::headerValue(const Open& opened, const LeafData& data) {
  header_.offsets[opened.id] = opened.offset;
  if (opened.id == kDocTypeId) {
    if (data.text) header_.setDocType(std::string(terminated(*data.text)));
    return;
  }
  if (!data.number) return;
  const std::uint64_t value = *data.number;
  if (opened.id == kEBMLVersionId) header_.ebmlVersion = value;
  if (opened.id == kEBMLReadVersionId) header_.ebmlReadVersion = value;
  if (opened.id == kEBMLMaxIDLengthId) header_.maxIdLength = value;
  if (opened.id == kEBMLMaxSizeLengthId) header_.maxSizeLength = value;
  if (opened.id == kDocTypeVersionId) header_.docTypeVersion = value;
  if (opened.id == kDocTypeReadVersionId) header_.docTypeReadVersion = value;
}

void Rules::headerFinding(std::uint8_t rule, std::uint64_t id, std::uint64_t detail) {
  const auto at = header_.offsets.find(id);
  Finding finding{FindingKind::kHeader};
  finding.rule = rule;
  finding.offset = at != header_.offsets.end() ? at->second : header_.offset;
  finding.number = id;
  finding.detail = detail;
  add(finding);
}

// The EBML header, once it has ended (RFC 8794's rules, and RFC 9559's for
// the DocTypes matroska and webm); whole: neither damage nor the file's end
// cut it.
void Rules::judgeHeader(bool whole) {
  Header& h = header_;
  h.seen = true;
  if (!whole) {
    // Its limits stay in force, where they make sense; its DocType is unknown.
    if (h.maxIdLength < 1 || h.maxIdLength > 8) h.maxIdLength = 8;
    if (h.maxSizeLength < 1 || h.maxSizeLength > 8) h.maxSizeLength = 8;
    h.setDocType(std::nullopt);
    return;
  }
  if (h.ebmlVersion != 1) headerFinding(rule::kEbmlVersion, kEBMLVersionId, h.ebmlVersion);
  if (h.ebmlReadVersion != 1)
    headerFinding(rule::kEbmlReadVersion, kEBMLReadVersionId, h.ebmlReadVersion);
  else if (h.ebmlReadVersion > h.ebmlVersion)
    headerFinding(rule::kReadAboveVersion, kEBMLReadVersionId, h.ebmlReadVersion);
  if (h.docTypeVersion == 0) headerFinding(rule::kVersionZero, kDocTypeVersionId);
  if (h.docTypeReadVersion == 0)
    headerFinding(rule::kVersionZero, kDocTypeReadVersionId);
  else if (h.docTypeReadVersion > h.docTypeVersion)
    headerFinding(rule::kDocTypeReadAbove, kDocTypeReadVersionId, h.docTypeReadVersion);
  if (!h.docType && h.offsets.count(kDocTypeId) == 0)
    headerFinding(rule::kNoDocType, kEBMLId);
  else if (h.docType && h.docType->empty())
    headerFinding(rule::kEmptyDocType, kDocTypeId);
  const bool matroska = h.docType && (*h.docType == "matroska" || *h.docType == "webm");
  if (matroska ? h.maxIdLength != 4 : h.maxIdLength < 4)
    headerFinding(rule::kMaxIdLength, kEBMLMaxIDLengthId, h.maxIdLength);
  if (matroska ? h.maxSizeLength < 1 || h.maxSizeLength > 8 : h.maxSizeLength == 0)
    headerFinding(rule::kMaxSizeLength, kEBMLMaxSizeLengthId, h.maxSizeLength);
  // The limits that hold for the rest of the file: those that make sense.
  if (h.maxIdLength < 1 || h.maxIdLength > 8) h.maxIdLength = 8;
  if (h.maxSizeLength < 1 || h.maxSizeLength > 8) h.maxSizeLength = 8;
  if (h.docType && !h.docType->empty() && !matroska) {
    Finding note{FindingKind::kDoctype};
    note.offset = h.offsets[kDocTypeId];
    note.number = kDocTypeId;
    found_.push_back(note);
  }
  if (matroska && h.docTypeVersion > Schema::instance().highestMinver()) {
    Finding note{FindingKind::kVersion};
    note.flags = Finding::kOther;
    note.offset = h.offsets[kDocTypeVersionId];
    note.number = kDocTypeVersionId;
    note.detail = h.docTypeVersion;
    found_.push_back(note);
  }
}

// A number against its enumeration: one of its values, or for bits, of its
// bits alone. A value that the enumeration reserves is a note: a newer
// muxer may give it a meaning.
std::optional<Finding> Rules::enumerationFinding(const Open& opened, std::uint64_t value) const {
  const SchemaRow* row = opened.row;
  const std::vector<std::uint64_t>& values = row->enumValues;
  if (values.empty()) return std::nullopt;
  if (row->enumBits) {
    std::uint64_t bits = 0;
    for (const std::uint64_t bit : values) bits |= bit;
    if ((value & ~bits) == 0) return std::nullopt;
    return ruleFinding(FindingKind::kValue, rule::kNotInEnum, opened, value);
  }
  const auto has = [value](const std::vector<std::uint64_t>& list) {
    return std::find(list.begin(), list.end(), value) != list.end();
  };
  if (!has(values)) return ruleFinding(FindingKind::kValue, rule::kNotInEnum, opened, value);
  if (!has(row->reservedValues)) return std::nullopt;
  Finding note = ruleFinding(FindingKind::kValue, rule::kReserved, opened, value);
  note.flags |= Finding::kNote;
  return note;
}

// A leaf against its type, its length and its range.
std::optional<Finding> Rules::valueFinding(const Open& opened, const ElementHead& head, const LeafData& data) const {
  const SchemaRow* row = opened.row;
  if (row == nullptr || !applies(row)) return std::nullopt;
  if (head.size.isUnknownSize()) return ruleFinding(FindingKind::kValue, rule::kUnknownSize, opened);
  const std::uint64_t size = head.size.sizeValue();
  switch (row->type) {
    case SchemaType::kUinteger:
    case SchemaType::kInteger:
      if (size > 8) return ruleFinding(FindingKind::kValue, rule::kNumberLength, opened, size);
      break;
    case SchemaType::kFloat:
      if (size != 0 && size != 4 && size != 8)
        return ruleFinding(FindingKind::kValue, rule::kNumberLength, opened, size);
      break;
    case SchemaType::kDate:
      if (size != 0 && size != 8) return ruleFinding(FindingKind::kValue, rule::kNumberLength, opened, size);
      break;
    case SchemaType::kBinary:
      if (row->fixedLength && size != *row->fixedLength)
        return ruleFinding(FindingKind::kValue, rule::kFixedLength, opened, size);
      return std::nullopt;
    case SchemaType::kString:
    case SchemaType::kUtf8:
      if (row->nonEmpty && size == 0) return ruleFinding(FindingKind::kValue, rule::kEmpty, opened);
      if (!data.text) return std::nullopt;
      if (row->type == SchemaType::kString ? !isAscii(terminated(*data.text)) : !isUtf8(terminated(*data.text)))
        return ruleFinding(FindingKind::kValue, row->type == SchemaType::kString ? rule::kNotAscii : rule::kNotUtf8,
                           opened);
      return std::nullopt;
    default:
      return std::nullopt;
  }
  // An empty number with a default takes its default, which the range holds.
  if (!data.value || (size == 0 && row->hasDefault)) return std::nullopt;
  if (!row->range.any && !row->range.holds(data.value->magnitude()))
    return ruleFinding(FindingKind::kValue, rule::kOutOfRange, opened, data.value->bits);
  return enumerationFinding(opened, data.value->bits);
}

}  // namespace tarvok
