// What a search after damage stops at: the ID of a top-level element, or a
// chain of sound blocks; and what a container's stray data may hide: the
// sound head of a Cluster. Each is judged by looking ahead of the input's
// position without taking bytes.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

#include "codec/tarvok_input.h"

namespace tarvok {

// The track numbers that the file has declared so far, in TrackNumber
// elements anywhere: those of 1 to 126, which a block's track field of one
// byte can hold. A block found by a search must name one of them.
class TrackNumbers {
 public:
  void add(std::uint64_t number) {
    if (number < 1 || number > 126) return;
    kept_.set(static_cast<std::size_t>(number));
  }
  // Whether a block's first data byte, its track number field, is a field
  // of one byte (81 to FE: neither 0 nor all ones) naming a kept track, or
  // any track while none is kept.
  bool allows(std::uint8_t field) const {
    return field > 0x80 && field < 0xFF && (kept_.none() || kept_.test(field & 0x7Fu));
  }

 private:
  std::bitset<127> kept_;
};

// Moves the input to the first position, from its position on and within
// its limit, that holds one of:
//  - the ID of a top-level element (tarvok_top_level.h), all four bytes
//    before the limit;
//  - a block chain: a sound block, after which stands the limit exactly, a
//    top-level ID whose size field is unknown or whose data ends within the
//    limit, a second sound block, or a Void (EC) whose data ends within the
//    limit. A sound block ends within the limit, and is
//     - a SimpleBlock (A3) of at least 4 data bytes, whose track number
//       (its first data byte) tracks allows and whose flags (its fourth)
//       have the bits 0x70 clear;
//     - or a BlockGroup (A0) that holds, among its first 8 children, a
//       Block (A1) of at least 4 data bytes whose track number tracks
//       allows and whose flags have the bits 0xF0 clear; every child up to
//       the Block a BlockGroup's child (or Void, CRC-32) whose size field is
//       not all ones and whose data ends within the BlockGroup; after the
//       Block, the BlockGroup's end or another such child.
// Returns false when there is none, with the input at the limit or its
// end. Searches byte by byte, looking ahead a few bytes at each candidate.
bool findReadingPoint(Input& input, const TrackNumbers& tracks);

// The same search without moving the input, over the places from ahead
// bytes past its position up to to bytes past it: how far past the
// position the first lies; none where there is none, or where a stream
// cannot look that far ahead.
// reached: how far past the position the places were seen (to, or less
// where a stream cannot look farther).
std::optional<std::uint64_t> findReadingPointAhead(Input& input, std::uint64_t ahead, std::uint64_t to,
                                                   const TrackNumbers& tracks, std::uint64_t& reached);

// Whether a sound head begins ahead bytes past the input's position: the ID
// of a Cluster's child or of a top-level element, then a size field that is
// unknown or ends by limit (an offset). Unseen (past a stream's
// look-ahead): taken as sound.
bool soundHeadAhead(Input& input, std::uint64_t ahead, std::uint64_t limit);

// The first place from ahead bytes past the input's position up to to bytes
// past it where a sound Cluster head begins: its ID (1F 43 B6 75), a size
// field that is unknown (all ones, 5 to 8 bytes) or whose data ends within
// the limit, optionally one CRC-32 or Void whose data ends within the
// limit, then a Timecode (E7) of 1 to 8 bytes whose data ends within the
// limit. How far past the position it lies; none where there is none, or
// where a stream cannot look that far ahead.
// reached as above.
std::optional<std::uint64_t> findClusterHeadAhead(Input& input, std::uint64_t ahead, std::uint64_t to,
                                                  std::uint64_t& reached);

}  // namespace tarvok
