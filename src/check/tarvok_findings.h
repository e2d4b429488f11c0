// What is wrong with a file, and where: the findings of one forward pass,
// kept as facts, and put in words only when they are printed.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "codec/tarvok_definition.h"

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
  // Notes.
  kUnknownSize,  // a Segment or Cluster of unknown size: a live recording
  kNoCues,       // a Segment with Clusters but no Cues
  kNoDuration,   // a Segment without Info, or whose Info has no Duration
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
  };

  FindingKind kind;
  std::uint8_t flags = 0;
  std::uint32_t sequence = 0;  // the order in which it was found, among findings at one offset
  std::uint64_t offset = 0;    // bytes from the start of the file: see each kind
  std::uint64_t timeNs = 0;    // with kHasTime
  std::uint64_t resumeAt = 0;  // with kHasResume
  // A second offset or a count: where damage was met, where a Cue or Seek
  // points, where a lost start's Segment begins, the file's length.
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
// "lost-start", "unknown-size", "no-cues", "no-duration".
std::string_view kindName(FindingKind kind);
// Errors are the first eight kinds; the others are notes.
bool isError(FindingKind kind);
// "error" or "note".
std::string_view severityName(FindingKind kind);
// A plain sentence: what is wrong and what it costs.
std::string findingMessage(const Finding& finding);
// A time as M:SS.mmm, or H:MM:SS.mmm from an hour on (milliseconds cut).
std::string formatTime(std::uint64_t nanoseconds);
// Seconds, in decimal with no more digits than the nanoseconds need (12.5,
// 0.04, 3): the same text on every platform.
std::string formatSeconds(std::uint64_t nanoseconds);
// A count with thousands separated by commas (1,234,567).
std::string formatCount(std::uint64_t count);
// The finding of the file at path as one JSON object, without a line end:
// path, offset, kind, severity, time (seconds, or null), resume (or null)
// and message. Quotes, backslashes and control characters are escaped;
// other bytes stand as they are.
std::string findingJson(std::string_view path, const Finding& finding);

}  // namespace tarvok
