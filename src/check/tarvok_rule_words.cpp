// The words of the format's rules: elements named as the dump names them
// where the dump knows them, else by the schema's name, else by ID.
#include "check/tarvok_rule_words.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "check/tarvok_rule_codes.h"
#include "codec/tarvok_dictionary.h"
#include "codec/tarvok_schema.h"

namespace tarvok {

namespace {

// Bytes of an ID with its marker: 1 to 8.
unsigned idLength(std::uint64_t id) {
  // Counts up while bits remain above the bytes counted so far: 0x1A45DFA3 still has bits after a
  // shift by 24 but none after 32, so its length is 4. An ID of 0 gives 1. The test for 8 comes
  // first, as a shift by 64 would be undefined.
  unsigned length = 1;
  while (length < 8 && (id >> (8 * length)) != 0) ++length;
  return length;
}

// An ID as its bytes stand in the file, in hex: 0x0812345678.
std::string hexId(std::uint64_t id) {
  // The longest text is "0x", 16 digits and the closing null, 19 characters in all.
  char text[24];
  // Two digits for each byte, padded with zeros: 0x812345678 has 9 digits but takes 5 bytes, so it
  // is printed 10 digits wide with its leading 0 kept. The cast is needed because the * width must
  // be an int.
  std::snprintf(text, sizeof text, "0x%0*" PRIX64, static_cast<int>(2 * idLength(id)), id);
  return text;
}

// The dictionary is asked before the schema, so an element found in both goes by the dictionary's
// name. An ID found in neither is shown in hex, so callers may pass an ID without checking it
// first.
std::string nameOf(std::uint64_t id) {
  if (const Definition* entry = Dictionary::instance().findById(id)) return entry->name;
  if (const SchemaRow* row = Schema::instance().byId(id)) return row->name;
  return "the element " + hexId(id);
}

std::string times(std::uint64_t count) { return count == 1 ? "once" : formatCount(count) + " times"; }

// A value as its schema type reads it.
std::string valueText(std::uint64_t id, std::uint64_t wide) {
  // The 64 bits are held unsigned in the finding, and the type of the schema's row says how to
  // read them. Without a row, or for a type other than integer or float, they are printed as an
  // unsigned number.
  const SchemaRow* row = Schema::instance().byId(id);
  char text[48];
  if (row != nullptr && row->type == SchemaType::kInteger) {
    std::int64_t value = 0;
    // Copies the bits and does not convert the number: a value with all 64 bits set is printed as
    // -1.
    std::memcpy(&value, &wide, sizeof value);
    std::snprintf(text, sizeof text, "%" PRId64, value);
  } else if (row != nullptr && row->type == SchemaType::kFloat) {
    double value = 0;
    // The bits must be those of a double. An element stored in 4 bytes has to be widened to a
    // double before its bits go into detail, or the number printed here is wrong.
    std::memcpy(&value, &wide, sizeof value);
    std::snprintf(text, sizeof text, "%g", value);
  } else {
    std::snprintf(text, sizeof text, "%" PRIu64, wide);
  }
  return text;
}

std::string headerWords(const Finding& f) {
  // For most of these rules detail is the value found in the header. It is formatted ahead of the
  // switch, though the rules about something missing, empty or zero do not print it.
  const std::string value = formatCount(f.detail);
  switch (f.rule) {
    case rule::kEbmlVersion:
      return "the EBML header's EBMLVersion is " + value + ": RFC 8794 defines version 1 alone";
    case rule::kEbmlReadVersion:
      return "the EBML header's EBMLReadVersion is " + value + ": it must be 1, which every reader reads";
    case rule::kReadAboveVersion:
      return "the EBML header's EBMLReadVersion, " + value + ", is above its EBMLVersion";
    case rule::kDocTypeReadAbove:
      return "the EBML header's DocTypeReadVersion, " + value + ", is above its DocTypeVersion";
    case rule::kNoDocType:
      return "the EBML header has no DocType: nothing says what the file is";
    case rule::kEmptyDocType:
      return "the EBML header's DocType is empty: nothing says what the file is";
    case rule::kMaxIdLength:
      return "the EBML header's EBMLMaxIDLength is " + value + ": Matroska and WebM take 4, and EBML no less";
    case rule::kMaxSizeLength:
      return "the EBML header's EBMLMaxSizeLength is " + value +
             ": it must be 1 to 8, and Matroska and WebM read up to 8";
    case rule::kVersionZero:
      // DocTypeVersion and DocTypeReadVersion share this rule, so number holds the ID of the one
      // that is 0.
      return "the EBML header's " + nameOf(f.number) + " is 0, which it must not be";
    case rule::kNoHeader:
      return "the file does not begin with an EBML header, which says what it is; its Segment is read as the dump "
             "reads it";
    default:
      return "the EBML header breaks the rules";
  }
}

std::string placementWords(const Finding& f) {
  // number is the ID of the misplaced element, while detail is the ID of the parent it was found
  // in. The two rules about the top level have no parent and leave detail unread.
  const std::string name = nameOf(f.number);
  switch (f.rule) {
    case rule::kWrongParent:
      return name + " cannot stand in " + nameOf(f.detail) + ": the format's specifications place it elsewhere";
    case rule::kAtTop:
      return name +
             " cannot stand at the file's top level: the format's specifications place it inside another element";
    case rule::kNotAtTop:
      return name + " can stand only at the file's top level, not in " + nameOf(f.detail);
    case rule::kCrcAtTop:
      return "a CRC-32 cannot stand at the file's top level: it checks the element it is the first child of";
    case rule::kCrcNotFirst:
      return "a CRC-32 that is not the first child of its " + nameOf(f.detail) +
             ": it must stand first, or it checks nothing";
    case rule::kInEbmlHeader:
      return name + " in the EBML header, which holds only the elements of RFC 8794";
    default:
      return name + " stands where the format's specifications do not place it";
  }
}

std::string valueWords(const Finding& f) {
  const std::string name = nameOf(f.number);
  // The row may be null, so each case that uses it tests it first and falls back to plainer words.
  const SchemaRow* row = Schema::instance().byId(f.number);
  switch (f.rule) {
    case rule::kUnknownSize:
      return name + " is of unknown size, which only a Segment and a Cluster may be";
    case rule::kNumberLength:
      return name + " holds " + formatCount(f.detail) +
             " bytes, which its type cannot (integers 0 to 8, floats 0, 4 or 8, dates 0 or 8)";
    case rule::kFixedLength:
      return name + " holds " + formatCount(f.detail) + " bytes where it must hold " +
             (row != nullptr && row->fixedLength ? formatCount(*row->fixedLength) : std::string("another number"));
    case rule::kEmpty:
      return name + " is empty, which it must not be";
    case rule::kOutOfRange:
      // The range is printed as the schema's own text; without a row the brackets stay empty.
      return name + " is " + valueText(f.number, f.detail) + ", outside its range (" +
             (row != nullptr ? row->range.text : "") + ")";
    case rule::kNotAscii:
      return name + " holds a byte outside 0x20 to 0x7E, which a string may not";
    case rule::kNotUtf8:
      return name + " is not valid UTF-8";
    case rule::kNotInEnum:
      return name + " is " + valueText(f.number, f.detail) +
             (row != nullptr && row->enumBits ? ", which sets bits that its enumeration does not define"
                                              : ", which is none of the values that its enumeration lists");
    case rule::kWrongPosition:
      return name + " is " + formatCount(f.detail) + ", which is not its Cluster's place in its Segment";
    case rule::kWrongPrevSize:
      return name + " is " + formatCount(f.detail) + ", which is not the size of the Cluster before it";
    case rule::kReserved:
      return name + " is " + valueText(f.number, f.detail) + ", a value that its enumeration reserves";
    default:
      return name + " holds a value its rules forbid";
  }
}

std::string blockWords(const Finding& f) {
  const std::string name = nameOf(f.number);
  // What detail counts depends on the rule: a track number for kNoSuchTrack and kLacedAgainst, a
  // size in bytes for kHeadCut and kLacingMisfit. For kReservedFlags it is the flags byte, which
  // is printed from f.detail in hex instead.
  const std::string detail = formatCount(f.detail);
  switch (f.rule) {
    case rule::kNoSuchTrack:
      return "a " + name + " of track " + detail + ", which no TrackEntry declares";
    case rule::kHeadCut:
      return "a " + name + " of " + detail + " bytes, too few for its head";
    case rule::kReservedFlags: {
      char flags[8];
      // The mask keeps the value to two digits, so the text is 4 characters and a null, within the
      // 8 of the buffer.
      std::snprintf(flags, sizeof flags, "0x%02X", static_cast<unsigned>(f.detail & 0xFF));
      return "a " + name + "'s flags, " + flags + ", set bits that RFC 9559 reserves";
    }
    case rule::kLacedAgainst:
      return "a laced " + name + " of track " + detail + ", whose FlagLacing is 0";
    case rule::kTrackField:
      return "a " + name + " whose track number field is no number (its first byte is 0x00)";
    case rule::kLacingMisfit:
      return "a " + name + "'s lacing gives frame sizes that its " + detail + " bytes of data do not hold";
    default:
      return "a " + name + " breaks RFC 9559's Block Structure";
  }
}

std::string versionWords(const Finding& f) {
  // This form concerns the file as a whole, with the DocTypeVersion in detail. It must return
  // before the code below, which takes number for an element's ID and detail for a count.
  if ((f.flags & Finding::kOther) != 0) {
    return "the DocTypeVersion, " + formatCount(f.detail) +
           ", is above every version the format's specifications define (" +
           formatCount(Schema::instance().highestMinver()) + ")";
  }
  const SchemaRow* row = Schema::instance().byId(f.number);
  std::string versions = "an element of no version of its DocType";
  // A maxver below minver, such as 0 against 1, leaves no version that the element belongs to, so
  // the words set above stand. They also stand when the schema has no row for the ID.
  if (row != nullptr && !(row->maxver && *row->maxver < row->minver)) {
    versions = "an element of DocType version " + std::to_string(row->minver);
    // With minver 2, no maxver gives "version 2 and later", a maxver of 2 gives "version 2", and a
    // maxver of 4 gives "version 2 to 4".
    versions += !row->maxver ? " and later" : *row->maxver == row->minver ? "" : " to " + std::to_string(*row->maxver);
  }
  // For this kind rule is not a code but the version of the file itself, so it must not be
  // compared with the constants in rule. std::to_string() takes the byte as an int and prints it
  // as a number, not as a character.
  const std::string version = std::to_string(f.rule);
  return nameOf(f.number) + " is " + versions + ", in a file of version " + version + " (" + times(f.detail) +
         "): a reader of version " + version + " may pass it over";
}

}  // namespace

// The kind decides what number, detail and rule mean, so each case reads them in its own way.
// Whoever fills in a finding must follow the case here for its kind.
std::string ruleWords(const Finding& f) {
  switch (f.kind) {
    case FindingKind::kHeader:
      return headerWords(f);
    case FindingKind::kIdLength:
      return "the ID " + hexId(f.number) + " takes " + std::to_string(idLength(f.number)) +
             " bytes, more than the EBMLMaxIDLength of " + formatCount(f.detail);
    case FindingKind::kSizeLength:
      // The EBML header's limit of 4 is fixed in the words; for the other rule, the limit in force
      // is read from detail.
      return f.rule == rule::kInEbmlHeaderSize
                 ? nameOf(f.number) + "'s size field takes more than 4 bytes, which the EBML header's elements may not"
                 : nameOf(f.number) + "'s size field takes more than the EBMLMaxSizeLength of " +
                       formatCount(f.detail) + " bytes";
    case FindingKind::kIdEncoding:
      return f.rule == rule::kIdTooLong
                 ? "the ID " + hexId(f.number) + " takes " + std::to_string(idLength(f.number)) +
                       " bytes where fewer suffice: an ID is written at its shortest"
                 : "the ID " + hexId(f.number) + " has value bits all 0 or all 1, which no ID may have";
    case FindingKind::kPlacement:
      return placementWords(f);
    case FindingKind::kCount:
      if (f.rule == rule::kNotUnique) {
        // detail is the repeated value, and the container within which it must be unique comes
        // from the schema's row, not from the finding.
        const SchemaRow* row = Schema::instance().byId(f.number);
        return nameOf(f.number) + " " + formatCount(f.detail) + " stands twice in its " +
               nameOf(row != nullptr ? row->uniqueWithin : 0) + ", where each must be unique";
      }
      if (f.rule == rule::kNoTargets)
        return nameOf(f.number) + " has no " + nameOf(f.detail) +
               ": RFC 9559's schema asks for one, but its text reads a Tag without it as describing the whole "
               "Segment";
      // detail changes its meaning between the two branches: for kTooMany it is the limit, so a 1
      // reads "more often in its parent than the once it may"; otherwise it is the ID of the
      // missing child, and number is the ID of the parent that lacks it.
      return f.rule == rule::kTooMany
                 ? nameOf(f.number) + " stands more often in its parent than the " + times(f.detail) + " it may"
                 : nameOf(f.number) + " has no " + nameOf(f.detail) + ", which it must hold";
    case FindingKind::kValue:
      return valueWords(f);
    case FindingKind::kBlock:
      return blockWords(f);
    case FindingKind::kNotEbml:
      return "the file is not EBML: it does not begin with an EBML header, and no Segment was found in its first 64 "
             "KiB";
    case FindingKind::kVersion:
      return versionWords(f);
    case FindingKind::kUnknownId:
      // The hex ID is added only after a dictionary name, since nameOf() already gives it in hex
      // when it finds no name. detail is how many times the element was met, so one note can stand
      // for many.
      return nameOf(f.number) + (Dictionary::instance().findById(f.number) ? " (" + hexId(f.number) + ")" : "") +
             ", which the format's specifications do not define (" + times(f.detail) + "): it is passed over";
    case FindingKind::kWebm:
      return nameOf(f.number) + " is not part of WebM (" + times(f.detail) + "): a WebM player may pass it over";
    case FindingKind::kOverrun:
      // For kChildOverruns, number is the child and detail the container it overruns. For the
      // other rule, and for kZeros below, number is the container itself.
      if (f.rule == rule::kChildOverruns)
        return nameOf(f.number) + " claims more than its " + nameOf(f.detail) + " holds: the rest of the " +
               nameOf(f.detail) + " is passed over";
      return "no whole element head stands here, inside the " + nameOf(f.number) + ": the rest of it is passed over";
    case FindingKind::kZeros:
      return "a zero byte where an element's head must begin, inside the " + nameOf(f.number) +
             ": the rest of it is passed over";
    case FindingKind::kDoctype:
      return "the DocType is neither matroska nor webm: the file is held to RFC 8794's rules alone";
    // The kinds that findingMessage() puts in words itself, such as kCrc and kSeek, have none here
    // and give an empty string.
    default:
      return "";
  }
}

}  // namespace tarvok
