// Times, seconds and counts as text.
#include "codec/tarvok_format.h"

#include <cinttypes>
#include <cstdio>

namespace tarvok {

std::string formatTime(std::uint64_t nanoseconds) {
  // Division drops the rest, so times are cut, not rounded: 1999999 ns prints as 0:00.001, and
  // 3725042000000 ns as 1:02:05.042.
  const std::uint64_t milliseconds = nanoseconds / 1000000;
  const std::uint64_t seconds = milliseconds / 1000;
  char text[48];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02u:%02u.%03u", seconds / 3600,
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60),
                  static_cast<unsigned>(milliseconds % 1000));
  } else {
    std::snprintf(text, sizeof text, "%u:%02u.%03u", static_cast<unsigned>(seconds / 60),
                  static_cast<unsigned>(seconds % 60), static_cast<unsigned>(milliseconds % 1000));
  }
  return text;
}

std::string formatSeconds(std::uint64_t nanoseconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%" PRIu64 ".%09u", nanoseconds / 1000000000,
                static_cast<unsigned>(nanoseconds % 1000000000));
  // The point stops the trimming, so zeros of the whole part stay: 10 s goes from 10.000000000 to
  // "10." and then 10, while 1500000000 ns gives 1.5.
  std::string seconds = text;
  while (seconds.back() == '0') seconds.pop_back();
  if (seconds.back() == '.') seconds.pop_back();
  return seconds;
}

std::string formatCount(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three, but not in front: 1234567
    // gets them at i = 1 and 4, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string jsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    // Where char is signed, bytes of 0x80 and up would be negative and be escaped as control
    // characters; as unsigned they pass unchanged, so UTF-8 text stays UTF-8.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::uint64_t clusterTimeNs(std::uint64_t timecode, std::uint64_t scale) {
  constexpr std::uint64_t kMost = ~std::uint64_t{0};
  // Dividing tests for overflow before the product can wrap, and a time too large becomes the
  // highest value. A scale of 0 skips the division and gives 0.
  if (scale != 0 && timecode > kMost / scale) return kMost;
  return timecode * scale;
}

}  // namespace tarvok
