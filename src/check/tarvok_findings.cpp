// Names of the kinds of findings, the numbers of their messages, and JSON.
#include "check/tarvok_findings.h"

#include <array>
#include <cinttypes>
#include <cstdio>

namespace tarvok {

namespace {
// kindName() uses a kind's number as the index, so the names must stand in the order of
// FindingKind, one for each kind. A kind added there without a name here shifts the names after it
// or reads past the end.
constexpr std::array<std::string_view, 24> kNames = {
    "crc",      "cues",         "seek",        "zeros",       "stray-id",  "overrun",    "cut",   "lost-start",
    "header",   "id-length",    "size-length", "id-encoding", "placement", "count",      "value", "block",
    "not-ebml", "unknown-size", "no-cues",     "no-duration", "version",   "unknown-id", "webm",  "doctype",
};
}  // namespace

std::string_view kindName(FindingKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

// This holds only while kNotEbml is the last of the errors in the enum.
bool isError(FindingKind kind) { return kind <= FindingKind::kNotEbml; }

bool isError(const Finding& finding) {
  return isError(finding.kind) && (finding.flags & (Finding::kSummary | Finding::kNote)) == 0;
}

// Five neighbours in the enum: kZeros, kStrayId, kOverrun, kCut and kLostStart.
bool isDamage(FindingKind kind) { return kind >= FindingKind::kZeros && kind <= FindingKind::kLostStart; }

bool callsForFix(FindingKind kind) {
  return isDamage(kind) || kind == FindingKind::kUnknownSize || kind == FindingKind::kNoCues ||
         kind == FindingKind::kNoDuration;
}

void Finding::setTime(std::optional<std::uint64_t> time) {
  flags = static_cast<std::uint8_t>(time ? flags | kHasTime : flags & ~kHasTime);
  // timeNs and detail are one union, so this overwrites detail, with 0 even when no time is given.
  // A finding that needs its detail must have it set afterwards.
  timeNs = time.value_or(0);
}

void Finding::setResume(std::optional<std::uint64_t> at) {
  flags = static_cast<std::uint8_t>(at ? flags | kHasResume : flags & ~kHasResume);
  resumeAt = at.value_or(0);
}

std::string_view severityName(const Finding& finding) { return isError(finding) ? "error" : "note"; }

std::string findingJson(std::string_view path, const Finding& finding) {
  // jsonString() escapes the path and message; kind and severity are fixed words that need no
  // escaping.
  return "{\"path\":" + jsonString(path) + ",\"offset\":" + std::to_string(finding.offset) + ",\"kind\":\"" +
         std::string(kindName(finding.kind)) + "\",\"severity\":\"" + std::string(severityName(finding)) +
         "\",\"time\":" + (finding.time() ? formatSeconds(finding.timeNs) : "null") +
         ",\"resume\":" + (finding.resume() ? std::to_string(finding.resumeAt) : "null") +
         ",\"message\":" + jsonString(findingMessage(finding)) + "}";
}

}  // namespace tarvok
