// What is wrong with a file, and where: the findings of one forward pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvok {

enum class FindingKind {
  // Errors.
  kCrc,      // a master's CRC-32 differs from its data's
  kCues,     // a CueClusterPosition that points at no Cluster of its Segment
  kSeek,     // a Seek whose position holds no element of its SeekID
  kZeros,    // a zero byte where an ID or size begins
  kStrayId,  // an ID of 1 to 3 bytes directly in a Segment
  kOverrun,  // an element, or its head, claims more than its container holds
  kCut,      // the file ends inside an element
  // Notes.
  kUnknownSize,  // a Segment or Cluster of unknown size: a live recording
  kNoCues,       // a Segment with Clusters but no Cues
  kNoDuration,   // a Segment without Info, or whose Info has no Duration
};

struct Finding {
  FindingKind kind;
  std::uint64_t offset;  // bytes from the start of the file: see each kind
  // The Timecode, in nanoseconds, of the Cluster that the finding concerns;
  // none where there is no such Cluster (and for every kind but crc and the
  // four kinds of damage).
  std::optional<std::uint64_t> timeNs;
  // After damage, where reading went on; none without a search, or when
  // the search found nothing.
  std::optional<std::uint64_t> resume;
  // A plain sentence: what is wrong and what it costs.
  std::string message;
};

// "crc", "cues", "seek", "zeros", "stray-id", "overrun", "cut",
// "unknown-size", "no-cues", "no-duration".
std::string_view kindName(FindingKind kind);
// Errors are the first seven kinds; the others are notes.
bool isError(FindingKind kind);
// "error" or "note".
std::string_view severityName(FindingKind kind);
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
