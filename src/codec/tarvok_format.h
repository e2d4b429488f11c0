// Numbers as text, the same on every platform: times, seconds and counts;
// JSON strings; a Cluster's time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvok {

// A time as M:SS.mmm, or H:MM:SS.mmm from an hour on (milliseconds cut).
std::string formatTime(std::uint64_t nanoseconds);
// Seconds, in decimal with no more digits than the nanoseconds need (12.5,
// 0.04, 3): the same text on every platform.
std::string formatSeconds(std::uint64_t nanoseconds);
// A count with thousands separated by commas (1,234,567).
std::string formatCount(std::uint64_t count);
// text as a JSON string: quotes, backslashes and control characters
// escaped, other bytes as they are.
std::string jsonString(std::string_view text);
// A Cluster's time in nanoseconds, its Timecode times the time scale: the
// most that 64 bits hold where the product would not fit (a damaged
// Timecode may hold anything).
std::uint64_t clusterTimeNs(std::uint64_t timecode, std::uint64_t scale);

}  // namespace tarvok
