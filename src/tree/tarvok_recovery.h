// Damage among a container's children, and where the child reader reads on
// after it. This is the one place that decides both.
//
// Every kind of damage is reported once, with the report line's code 113.
// The container then stops, and its parent reads on where it always does
// (at the container's declared end, or where an unknown-size container
// stopped); or it searches forward for a place to read on, and its budget
// is charged with the bytes from the damaged child's first byte to that place.
#pragma once

#include <cstdint>

#include "codec/tarvok_definition.h"
#include "codec/tarvok_input.h"
#include "codec/tarvok_vint.h"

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
  // A child read past its container's end.
  kChildPastEnd,
};

// How one container meets damage among its children. Reading a search's
// start and the search itself are the child reader's; whether to search is
// decided here.
class Recovery {
 public:
  // For the children of container; null for a file's root.
  explicit Recovery(const Definition* container);

  // Whether a child's ID, just read directly in this container, is damage.
  bool isStray(const Vint& id) const {
    return kind_ == Kind::kSegment && id.length < 4 && !mayStandInSegment(id.bytes[0]);
  }
  // Whether an unknown element claiming more than a known budget is damage
  // rather than an element to pass over: in a Segment, and in a file once
  // it is EBML. A file is EBML once its top level has kept an EBML header
  // (even one cut short); before that a zero byte ends it, so that a file
  // of another format is never searched.
  bool searchesPastUnknown(bool fileIsEbml) const { return kind_ == Kind::kSegment || (isFile() && fileIsEbml); }
  // Whether the container searches after damage of this kind, or stops.
  bool searchesAfter(Damage damage, bool fileIsEbml) const;

 private:
  enum class Kind { kOther, kFile, kSegment, kCluster };
  bool isFile() const { return kind_ == Kind::kFile; }
  // SimpleBlock, BlockGroup, Void and CRC-32.
  static bool mayStandInSegment(std::uint8_t id) { return id == 0xA3 || id == 0xA0 || id == 0xEC || id == 0xBF; }

  Kind kind_;
};

// Moves the input to the first position, from its position on and within
// its limit, where the ID of a top-level element (tarvok_top_level.h)
// begins, all four bytes before the limit; to the limit or the input's end
// when there is none, and then returns false. Searches byte by byte.
bool findReadingPoint(Input& input);

}  // namespace tarvok
