// What is wrong with a file, and where: the findings of one forward pass,
// kept as facts, and put in words only when they are printed.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "codec/tarvok_definition.h"
#include "codec/tarvok_format.h"

namespace tarvok {

enum class FindingKind : std::uint8_t {
  // Errors.
  kCrc,        // a master's CRC-32 differs from its data's
  kCues,       // a CueClusterPosition that points at no Cluster of its Segment
  kSeek,       // a Seek whose position holds no element of its SeekID
  kZeros,      // a zero byte where an ID or size begins
  kStrayId,    // an ID of 1 to 3 bytes directly in a Segment
  kOverrun,    // an element, or its head, claims more than its container holds
  kCut,        // the file ends inside an element
  kLostStart,  // the file's first bytes are damaged; its Segment follows
  // Errors against the format's own rules.
  kHeader,      // the EBML header breaks RFC 8794 or 9559
  kIdLength,    // an ID longer than the EBMLMaxIDLength in force
  kSizeLength,  // a size field longer than the EBMLMaxSizeLength in force
  kIdEncoding,  // an ID not at its shortest length, or of all-0 or all-1 bits
  kPlacement,   // an element where its path does not allow it
  kCount,       // an element more often than its maxOccurs, or a mandatory one missing
  kValue,       // a value, length or size that the element's type or range forbids
  kBlock,       // a block whose head breaks RFC 9559's Block Structure or lacing
  kNotEbml,     // the file is not EBML
  // Notes.
  kUnknownSize,  // a Segment or Cluster of unknown size: a live recording
  kNoCues,       // a Segment with Clusters but no Cues
  kNoDuration,   // a Segment without Info, or whose Info has no Duration
  kVersion,      // an element outside the file's DocTypeVersion
  kUnknownId,    // an ID that the format's specifications do not define
  kWebm,         // in a WebM file, an element that WebM does not take
  kDoctype,      // a DocType other than matroska and webm
};

// One finding: its kind, its place, and the facts its words are made of.
// Which facts a kind uses, findingMessage() says; a million findings cost
// 64 bytes each.
struct Finding {
  enum Flag : std::uint8_t {
    kHasTime = 1,
    kHasResume = 2,
    kUnknownElement = 4,  // element is an ID that the dictionary lacks
    kInCluster = 8,       // the finding lies inside the Cluster whose time it has
    kOther = 16,          // the kind's other case: a Cluster (unknown-size), an Info (no-duration)
    kSummary = 32,        // a note that counts the findings of its kind left out (number of them)
    // A note of a kind of error: what RFC 9559 only recommends against, or
    // where its schema and text disagree.
    kNote = 64,
  };

  explicit Finding(FindingKind findingKind) : kind(findingKind) {}

  FindingKind kind;
  std::uint8_t flags = 0;
  std::uint8_t rule = 0;       // which rule of its kind (the rules' kinds)
  std::uint32_t sequence = 0;  // the order in which it was found, among findings at one offset
  std::uint64_t offset = 0;    // bytes from the start of the file: see each kind
  union {
    std::uint64_t timeNs = 0;  // with kHasTime
    std::uint64_t detail;      // the rules' kinds: a value, a count or a limit
  };
  std::uint64_t resumeAt = 0;  // with kHasResume
  // A second offset or a count: where damage was met, where a Cue or Seek
  // points, where a lost start's Segment begins, the file's length; for the
  // rules' kinds the element's ID.
  std::uint64_t number = 0;
  const Definition* element = nullptr;  // what it is about (null: unknown, or none)
  const Definition* metIn = nullptr;    // the container the damage was met in (null: the file's top)
  const Definition* holder = nullptr;   // the container of the element that claims too much

  // The Timecode, in nanoseconds, of the Cluster that the finding concerns;
  // none where there is no such Cluster (and for every kind but crc and the
  // kinds of damage).
  std::optional<std::uint64_t> time() const {
    return (flags & kHasTime) != 0 ? std::optional<std::uint64_t>(timeNs) : std::nullopt;
  }
  // After damage, where reading went on; none without a search, or when
  // the search found nothing.
  std::optional<std::uint64_t> resume() const {
    return (flags & kHasResume) != 0 ? std::optional<std::uint64_t>(resumeAt) : std::nullopt;
  }
  void setTime(std::optional<std::uint64_t> time);
  void setResume(std::optional<std::uint64_t> at);
};

// A file's findings in file order. A deque, so that a million of them grow
// without a copy of all.
using Findings = std::deque<Finding>;

// "crc", "cues", "seek", "zeros", "stray-id", "overrun", "cut",
// "lost-start", "header", "id-length", "size-length", "id-encoding",
// "placement", "count", "value", "block", "not-ebml", "unknown-size", "no-cues",
// "no-duration", "version", "unknown-id", "webm", "doctype".
std::string_view kindName(FindingKind kind);
// Errors are the kinds up to not-ebml; the others are notes.
bool isError(FindingKind kind);
// A finding is an error where its kind is, but for a summary, a note.
bool isError(const Finding& finding);
// "error" or "note".
std::string_view severityName(const Finding& finding);
// Whether the kind is damage that the reader reported (a 113 line).
bool isDamage(FindingKind kind);
// Whether a finding of the kind is one that tarvok-fix mends: damage, or
// what keeps a player from seeking (unknown sizes, no Cues, no Duration).
bool callsForFix(FindingKind kind);
// A plain sentence: what is wrong and what it costs.
std::string findingMessage(const Finding& finding);
// The finding of the file at path as one JSON object, without a line end:
// path, offset, kind, severity, time (seconds, or null), resume (or null)
// and message. Quotes, backslashes and control characters are escaped;
// other bytes stand as they are.
std::string findingJson(std::string_view path, const Finding& finding);

}  // namespace tarvok
