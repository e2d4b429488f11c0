// Numbers as text, the same on every platform: times, seconds and counts.
#pragma once

#include <cstdint>
#include <string>

namespace tarvok {

// A time as M:SS.mmm, or H:MM:SS.mmm from an hour on (milliseconds cut).
std::string formatTime(std::uint64_t nanoseconds);
// Seconds, in decimal with no more digits than the nanoseconds need (12.5,
// 0.04, 3): the same text on every platform.
std::string formatSeconds(std::uint64_t nanoseconds);
// A count with thousands separated by commas (1,234,567).
std::string formatCount(std::uint64_t count);

}  // namespace tarvok
