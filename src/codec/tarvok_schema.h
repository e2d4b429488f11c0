// The format's own facts of each element, from the EBML and Matroska
// specifications (the rows of tarvok_elements.tsv that have a path): where it may stand, how often, its
// type, range, length, default and versions. A second table beside the
// dump's dictionary, keyed by ID; the two meet on the ID.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "codec/tarvok_definition.h"

namespace tarvok {

enum class SchemaType : std::uint8_t { kMaster, kUinteger, kInteger, kFloat, kDate, kString, kUtf8, kBinary };

// A range of values, as the schema writes it: "not 0", "0-1", ">0",
// "> 0x0p+0", ">= -0xB4p+0, <= 0xB4p+0", "1-8", "4".
struct SchemaRange {
  bool any = true;
  bool notZero = false;
  std::optional<double> low, high;  // bounds, as doubles (exact for the schema's integers)
  bool lowOpen = false, highOpen = false;
  // Whether value lies in the range.
  bool holds(double value) const;
  std::string text;  // as the schema writes it
};

// A range as the schema's range column writes it; empty: any value.
SchemaRange parseSchemaRange(const std::string& text);

struct SchemaRow {
  std::uint64_t id = 0;  // with its length marker, as a reader computes it
  std::string name;
  std::string path;
  SchemaType type = SchemaType::kBinary;
  SchemaRange range;
  std::optional<std::uint64_t> fixedLength;  // a binary's
  bool nonEmpty = false;                     // a string's length ">0"
  bool hasDefault = false;
  unsigned minOccurs = 0;
  std::optional<unsigned> maxOccurs;
  unsigned minver = 1;
  std::optional<unsigned> maxver;
  bool unknownSizeAllowed = false;
  bool recursive = false;  // may stand in an element of its own kind
  bool webm = false;
  // A number's enumeration, where the schema gives one: the values it
  // lists, those of them it calls reserved, and whether the values are
  // bits to combine (all written in hexadecimal) rather than a list.
  std::vector<std::uint64_t> enumValues;
  std::vector<std::uint64_t> reservedValues;
  bool enumBits = false;
  // For a number whose value is unique among those of its kind in one
  // container (a TrackNumber in its Tracks, a UID in its Segment): that
  // container's ID; 0 for others.
  std::uint64_t uniqueWithin = 0;
  // Where it stands: its parent's row (null at the top level, and for a
  // global element), or for a global element the levels it may stand at.
  const SchemaRow* parent = nullptr;
  bool global = false;
  int minLevel = 0;
  bool inEbmlHeader = false;  // RFC 8794's EBML header elements
  // The rows whose parent this is, with minOccurs >= 1 and no default:
  // the children it must hold.
  std::vector<const SchemaRow*> mandatory;
};

class Schema {
 public:
  // The one schema, parsed once from the table.
  static const Schema& instance();

  const SchemaRow* byId(std::uint64_t id) const {
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second;
  }
  // The row of a dictionary entry (null where the schema lacks its ID).
  const SchemaRow* of(const Definition* definition) const;
  // The highest minver of any element.
  unsigned highestMinver() const { return highestMinver_; }
  const std::vector<SchemaRow>& rows() const { return rows_; }

 private:
  Schema();
  std::vector<SchemaRow> rows_;
  std::unordered_map<std::uint64_t, const SchemaRow*> byId_;
  std::array<const SchemaRow*, 256> byCode_{};  // by dictionary code
  unsigned highestMinver_ = 1;
};

// The schema's table as tab-separated text, with its header lines
// (generated from tarvok_elements.tsv at build time).
extern const char kSchemaTable[];

}  // namespace tarvok
