// Names of the kinds of findings, the numbers of their messages, and JSON.
#include "check/tarvok_findings.h"

#include <array>
#include <cinttypes>
#include <cstdio>

namespace tarvok {

namespace {
constexpr std::array<std::string_view, 23> kNames = {
    "crc",          "cues",      "seek",        "zeros",       "stray-id",   "overrun", "cut",     "lost-start",
    "header",       "id-length", "size-length", "id-encoding", "placement",  "count",   "value",   "not-ebml",
    "unknown-size", "no-cues",   "no-duration", "version",     "unknown-id", "webm",    "doctype",
};
}  // namespace

std::string_view kindName(FindingKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

bool isError(FindingKind kind) { return kind <= FindingKind::kNotEbml; }

bool isError(const Finding& finding) { return isError(finding.kind) && (finding.flags & Finding::kSummary) == 0; }

bool isDamage(FindingKind kind) { return kind >= FindingKind::kZeros && kind <= FindingKind::kLostStart; }

void Finding::setTime(std::optional<std::uint64_t> time) {
  flags = static_cast<std::uint8_t>(time ? flags | kHasTime : flags & ~kHasTime);
  timeNs = time.value_or(0);
}

void Finding::setResume(std::optional<std::uint64_t> at) {
  flags = static_cast<std::uint8_t>(at ? flags | kHasResume : flags & ~kHasResume);
  resumeAt = at.value_or(0);
}

std::string_view severityName(const Finding& finding) { return isError(finding) ? "error" : "note"; }

std::string formatTime(std::uint64_t nanoseconds) {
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
  std::string seconds = text;
  while (seconds.back() == '0') seconds.pop_back();
  if (seconds.back() == '.') seconds.pop_back();
  return seconds;
}

std::string formatCount(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

namespace {
std::string jsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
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
}  // namespace

std::string findingJson(std::string_view path, const Finding& finding) {
  return "{\"path\":" + jsonString(path) + ",\"offset\":" + std::to_string(finding.offset) + ",\"kind\":\"" +
         std::string(kindName(finding.kind)) + "\",\"severity\":\"" + std::string(severityName(finding)) +
         "\",\"time\":" + (finding.time() ? formatSeconds(finding.timeNs) : "null") +
         ",\"resume\":" + (finding.resume() ? std::to_string(finding.resumeAt) : "null") +
         ",\"message\":" + jsonString(findingMessage(finding)) + "}";
}

}  // namespace tarvok
