// The codes that the engine and its JavaScript share. The build writes each
// "kName = number" below into codes.js as "export const kName = number;",
// which the page, the worker and the npm package import: no code is typed
// twice.
#pragma once

#include <cstdint>

namespace tarvok::engine_codes {

// What tarvok_dump() does besides the dump.
enum DumpFlag : int {
  kCompactHeaders = 1,
  kTellPlaces = 2,
  kTellFindings = 4,  // in the same pass, as tarvok-check --json lines at the end
  kVerifyCrc = 8,     // with kTellFindings: every CRC-32 (every byte is read)
};

// What tarvok_fix() returns where it plans no fix (else the plan's pieces).
enum FixFailure : int {
  kFixMemory = -1,      // memory ran out
  kFixUnreadable = -2,  // the input cannot be read
  kFixStream = -3,      // the input has no length (the fix reads it twice)
  kFixNotEbml = -4,     // no Segment was read
  kFixNoTracks = -5,    // no whole Tracks was read
  kFixNoBlocks = -6,    // no block of a declared track was read
  kFixReadAgain = -7,   // a growing input held damage or was cut: to be read again whole, as a file
};

// The streams of the page's records of places (tarvok_page_places.h).
enum Stream : int {
  kDiagnostics = 0,
  kTree = 1,
  kRegions = 2,
  kMarks = 3,
  kStreams = 4,
};

// The kinds of marks in the kMarks stream.
enum Mark : std::uint8_t {
  kReport = 1,
  kUnknown = 2,
  kResumed = 3,
};

}  // namespace tarvok::engine_codes
