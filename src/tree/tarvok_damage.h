// The kinds of damage that the child reader meets among a container's
// children, and the one report of each that listeners are told. Each is
// printed once, as a report line with the code 113.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "codec/tarvok_definition.h"

namespace tarvok {

enum class Damage {
  kNone,
  // An ID or size field cut by the container's end (or the file's): nothing
  // after it belongs to the container. Stops it.
  kCutShort,
  // A zero byte where an ID or a size field begins: no field begins so.
  kZeroByte,
  // In a Segment, an ID of 1 to 3 bytes: every element that belongs
  // directly in a Segment has a 4-byte ID, but for blocks (which stand
  // there when a Cluster's size shrank), Void and CRC-32.
  kStrayId,
  // An element that the dictionary does not hold and that claims more than
  // its Segment or file holds: a garbled ID or size, not an element to pass
  // over with its claim.
  kUnknownPastEnd,
  // A container child read past its container's end.
  kChildPastEnd,
  // A leaf, or an element that the dictionary lacks, claims more than its
  // container holds.
  kLeafPastEnd,
  // At the top of a file that has kept nothing, an element that the
  // dictionary lacks claims more than the file holds, and a Segment follows
  // within the file's first bytes: those bytes were lost.
  kLostStart,
  // In a Cluster of unknown size, an element that cannot stand there: an ID
  // the dictionary knows that is neither a Cluster's child nor a top-level
  // element, or one it lacks whose declared end lies past the Cluster's
  // limit or short of it where no sound head begins. Block payload taken
  // for elements after damage looks so. In a Cluster of known size, an ID
  // the dictionary knows that is neither, whose size is unknown or whose
  // declared end lies past the limit or short of it where no sound head
  // begins, where a search finds a place to read on.
  kOutOfPlace,
  // In a Segment or a Cluster, an element that the dictionary lacks, or a
  // number of more than 8 bytes, whose data holds a sound Cluster head:
  // reading goes on at that head.
  kHoldsClusterHead,
};

// Everything that the reader knows of one piece of damage, told once, after
// it has searched for a place to read on.
struct DamageReport {
  // Where an end is not bounded: the end of a stream, whose length is not known.
  static constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

  // An element that claims more than its container holds.
  struct Claimant {
    std::uint64_t offset;          // its head's first byte
    const Definition* definition;  // null: an ID the dictionary lacks, or a head cut short
    bool headWhole;                // both its fields were read whole
  };

  Damage kind = Damage::kNone;
  // The first byte at fault: a zero byte, or the first byte of the element
  // whose head tells of the damage.
  std::uint64_t offset = 0;
  // The container whose children were read when the damage was met; null
  // for a file's top level.
  const Definition* metIn = nullptr;
  // The element that claims too much, where there is one: the child read,
  // or for a container whose own data the file's end (or its container's)
  // cuts short, the container itself.
  std::optional<Claimant> claimant;
  // The claimant's container (without a claimant, metIn) and where it must
  // end: its declared end, or for one of unknown size its own container's;
  // a file's top level ends at the file's end (kNoEnd for a stream).
  const Definition* container = nullptr;
  std::uint64_t containerEnd = kNoEnd;
  // That container's declared end; kNoEnd for an unknown size and for a
  // file's top level. Where it lies within the file, the file holds the
  // container whole, and an element that claims more overruns it.
  std::uint64_t containerClaim = kNoEnd;
  // Where reading went on after a search; none when the container stopped
  // or the search found nothing.
  std::optional<std::uint64_t> resume;
};

}  // namespace tarvok
