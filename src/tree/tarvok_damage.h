// The kinds of damage that the child reader meets among a container's
// children. Each is reported once, with the report line's code 113, and
// told to a Places listener with its kind.
#pragma once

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
};

}  // namespace tarvok
