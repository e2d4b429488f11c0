// Parsing the schema's table into rows: paths into parents and levels,
// ranges into bounds.
#include "codec/tarvok_schema.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "codec/tarvok_dictionary.h"

namespace tarvok {

namespace {

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) fields.push_back(field);
  // getline gives no field after a final separator, so the empty last cell is added here: "a;b;"
  // makes three fields, not two. Cells are found by their index, so none may go missing.
  if (!line.empty() && line.back() == separator) fields.emplace_back();
  return fields;
}

// A name not listed here falls to kBinary.
SchemaType typeOf(const std::string& name) {
  if (name == "master") return SchemaType::kMaster;
  if (name == "uinteger") return SchemaType::kUinteger;
  if (name == "integer") return SchemaType::kInteger;
  if (name == "float") return SchemaType::kFloat;
  if (name == "date") return SchemaType::kDate;
  if (name == "string") return SchemaType::kString;
  if (name == "utf-8") return SchemaType::kUtf8;
  return SchemaType::kBinary;
}

double number(std::string_view text) {
  // strtod reads up to a terminator, which a string_view need not have.
  const std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);  // decimal or hexadecimal (0x1p+0)
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// One bound: ">0", ">= -0xB4p+0", "<= 0xB4p+0".
void bound(SchemaRange& range, std::string_view text) {
  // The parts of ">= -0xB4p+0, <= 0xB4p+0" are split at the comma, so the second begins with a
  // space that would hide its sign of comparison.
  text = trimmed(text);
  const bool greater = text.front() == '>';
  const bool orEqual = text.size() > 1 && text[1] == '=';
  const double value = number(trimmed(text.substr(orEqual ? 2 : 1)));
  if (greater) {
    range.low = value;
    range.lowOpen = !orEqual;
  } else {
    range.high = value;
    range.highOpen = !orEqual;
  }
}

}  // namespace

SchemaRange parseSchemaRange(const std::string& text) {
  SchemaRange range;
  range.text = text;
  if (text.empty()) return range;
  range.any = false;
  if (text == "not 0") {
    range.notZero = true;
    return range;
  }
  if (text.front() == '>' || text.front() == '<') {
    for (const std::string& part : split(text, ',')) bound(range, part);
    return range;
  }
  // "a-b" or "a": the dash that separates is not a sign, nor an exponent's.
  std::size_t dash = std::string::npos;
  // Starting at 1 leaves a leading minus to the first number, and a dash after p or e belongs to
  // an exponent. In "0x0p+0-0x1p+0" the dash at index 6 separates, giving 0 to 1.
  for (std::size_t k = 1; k < text.size(); ++k) {
    if (text[k] == '-' && text[k - 1] != 'p' && text[k - 1] != 'e' && text[k - 1] != 'P' && text[k - 1] != 'E') {
      dash = k;
      break;
    }
  }
  range.low = number(text.substr(0, dash));
  // Without a dash the whole text was read as low, and high equals it: "5" admits 5 alone.
  range.high = dash == std::string::npos ? range.low : std::optional<double>(number(text.substr(dash + 1)));
  return range;
}

namespace {

// "1=video; 2=audio; 3=reserved": the values, and those called reserved;
// "0x1=Block; 0x2=Private": bits to combine.
void readEnumeration(const std::string& text, SchemaRow& row) {
  if (text.empty()) return;
  // Holds until a key without 0x turns up; a single decimal key makes the whole list plain values.
  row.enumBits = true;
  for (const std::string& entry : split(text, ';')) {
    const std::string item(trimmed(entry));
    const std::size_t equals = item.find('=');
    // Drops entries with no key, such as the empty one after a final semicolon.
    if (equals == std::string::npos || equals == 0) continue;
    const std::string key = item.substr(0, equals);
    // Base 0 lets the key's own prefix choose: "2" and "0x2" both give 2.
    const std::uint64_t value = std::strtoull(key.c_str(), nullptr, 0);
    row.enumValues.push_back(value);
    if (item.find("reserved", equals) != std::string::npos) row.reservedValues.push_back(value);
    row.enumBits = row.enumBits && key.rfind("0x", 0) == 0;
  }
}

// The X of a roles cell's "unique:X"; empty where it has none.
std::string uniqueWithinName(const std::string& roles) {
  for (const std::string& role : split(roles, ' '))
    if (role.rfind("unique:", 0) == 0) return role.substr(7);
  return {};
}

// An empty cell stays distinct from a written 0, so that the caller can choose a default or keep
// the absence, as rowOf() does for maxOccurs and maxver.
std::optional<unsigned> count(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
}

// One row of the table, from its cells.
SchemaRow rowOf(const std::vector<std::string>& f) {
  SchemaRow row;
  row.id = std::strtoull(f[0].c_str(), nullptr, 16);
  row.name = f[1];
  row.path = f[2];
  row.type = typeOf(f[3]);
  row.range = parseSchemaRange(f[4]);
  // The length cell holds either ">0" or an exact number of bytes: "4" sets fixedLength to 4.
  if (f[5] == ">0") {
    row.nonEmpty = true;
  } else if (!f[5].empty()) {
    row.fixedLength = std::strtoull(f[5].c_str(), nullptr, 10);
  }
  row.hasDefault = !f[6].empty();
  row.minOccurs = count(f[7]).value_or(0);
  row.maxOccurs = count(f[8]);
  row.minver = count(f[9]).value_or(1);
  row.maxver = count(f[10]);
  row.unknownSizeAllowed = f[11] == "1";
  row.recursive = f[12] == "1";
  row.webm = f[14] == "1";
  if (row.type == SchemaType::kUinteger || row.type == SchemaType::kInteger) readEnumeration(f[16], row);
  return row;
}

}  // namespace

bool SchemaRange::holds(double value) const {
  if (any) return true;
  if (notZero) return value != 0;
  // The comparisons are negated so that a NaN, for which each of them is false, fails a bound
  // instead of passing it. With ">0", low is 0 and open, so 0 itself fails.
  if (low && (lowOpen ? !(value > *low) : !(value >= *low))) return false;
  if (high && (highOpen ? !(value < *high) : !(value <= *high))) return false;
  return true;
}

// Built on the first call, once even when threads race for it, and constant from then on.
const Schema& Schema::instance() {
  static const Schema schema;
  return schema;
}

// Works in passes: all rows are read first, and only then are pointers to them taken, since a
// growing rows_ could move them. Adding a row after the first pass would leave parent, mandatory
// and the indexes dangling.
Schema::Schema() {
  std::istringstream table(kSchemaTable);
  std::unordered_map<std::size_t, std::string> uniqueNames;  // by row: the name of the container of its unique values
  bool header = true;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line.front() == '#') continue;
    if (header) {  // the names of the columns
      header = false;
      continue;
    }
    const std::vector<std::string> f = split(line, '\t');
    // A row without a path is the dump's alone: the schema does not define it.
    if (f.size() < 16 || f[2].empty()) continue;
    SchemaRow row = rowOf(f);
    // Only the container's name is kept for now, under the index the row is about to get; its ID
    // may stand in a row further down.
    if (std::string scope = f.size() > 20 ? uniqueWithinName(f[20]) : ""; !scope.empty())
      uniqueNames.emplace(rows_.size(), std::move(scope));
    rows_.push_back(std::move(row));
  }
  std::unordered_map<std::string, SchemaRow*> byPath;
  std::unordered_map<std::string, std::uint64_t> idByName;
  for (const SchemaRow& row : rows_) idByName.emplace(row.name, row.id);
  for (const auto& [index, name] : uniqueNames)
    if (const auto scope = idByName.find(name); scope != idByName.end()) rows_[index].uniqueWithin = scope->second;
  // Indexes every path before a parent is looked up, so a child may come before its parent in the
  // table.
  for (SchemaRow& row : rows_) {
    byId_.emplace(row.id, &row);
    byPath.emplace(row.path, &row);
    highestMinver_ = std::max(highestMinver_, row.minver);
  }
  for (SchemaRow& row : rows_) {
    // "\(1-\)CRC-32": global, from level 1 on; "\(-\)Void": at any level.
    if (row.path.rfind("\\(", 0) == 0) {
      row.global = true;
      // Index 2 follows the backslash and parenthesis; atoi stops at the dash, so "\(1-\)CRC-32"
      // gives 1.
      row.minLevel = row.path[2] == '-' ? 0 : std::atoi(row.path.c_str() + 2);
      continue;
    }
    // The closing backslash in the prefix limits this to what lies below the header: "\EBML"
    // itself does not match.
    row.inEbmlHeader = row.path.rfind("\\EBML\\", 0) == 0;
    // Cutting at the last backslash leaves the parent's path: "\Segment\Info" is cut at 8, giving
    // "\Segment".
    const std::size_t last = row.path.rfind('\\');
    if (last == 0) continue;  // at the top level
    const auto parent = byPath.find(row.path.substr(0, last));
    if (parent == byPath.end()) continue;
    row.parent = parent->second;
    // An element with a default may be absent, as its value is then known, so only those without
    // one are listed with the parent.
    if (row.minOccurs >= 1 && !row.hasDefault) parent->second->mandatory.push_back(&row);
  }
  const Dictionary& dictionary = Dictionary::instance();
  // Lets of() find a definition's row by a plain index, with no search by ID; both must use the
  // same codeOf().
  for (const Definition& entry : dictionary.entries()) byCode_[dictionary.codeOf(&entry)] = byId(entry.id);
}

const SchemaRow* Schema::of(const Definition* definition) const {
  return definition == nullptr ? nullptr : byCode_[Dictionary::instance().codeOf(definition)];
}

}  // namespace tarvok
