// The rules by which the child reader tells damage among a container's
// children (tarvok_damage.h), whether it searches after it, and the search.
//
// Every kind of damage is reported once, with the report line's code 113.
// The container then stops, and its parent reads on where it always does
// (at the container's declared end, or where an unknown-size container
// stopped); or it searches forward for a place to read on, and its budget
// is charged with the bytes from the damaged child's first byte to that place.
#pragma once

#include <cstdint>

#include "codec/tarvok_definition.h"
#include "codec/tarvok_element_table.h"
#include "codec/tarvok_id_set.h"
#include "codec/tarvok_input.h"
#include "codec/tarvok_vint.h"
#include "tree/tarvok_block_chain.h"
#include "tree/tarvok_damage.h"

namespace tarvok {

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
  // What a child (child: its definition, null for an ID that the
  // dictionary lacks) that claims more than the container holds is:
  //  - in a Segment of known size, or in a file with a length, an unknown
  //    element is kUnknownPastEnd: a garbled ID or size, searched past
  //    rather than passed over with its claim;
  //  - in a Cluster, a leaf or an unknown element is kLeafPastEnd: cut,
  //    then searched from its data, where the next block stands when the
  //    child's size is wrong;
  //  - else it is no damage of its own: it is read cut, and reported as
  //    kChildPastEnd. A container child has read the data as its own
  //    children: there is no search after it.
  // fileIsEbml: a file is EBML once its top level has kept an EBML header
  // (even one cut short); before that a zero byte ends it, so that a file
  // of another format is never searched.
  Damage pastEnd(const Definition* child, bool containerSizeUnknown, bool fileIsEbml) const;
  // Whether the container searches after damage of this kind, or stops.
  bool searchesAfter(Damage damage, bool fileIsEbml) const;
  // After a search that found nothing, the input stands at the limit. A
  // Cluster then stops; a Segment and a file read on, and meet their end.
  bool stopsAfterFruitlessSearch() const { return kind_ == Kind::kCluster; }
  // Whether the container is a file's top, which may have lost its first
  // bytes (findLostSegment).
  bool isFileTop() const { return isFile(); }
  bool isCluster() const { return kind_ == Kind::kCluster; }
  // Whether stray data among its children is looked into: in a Segment or
  // a Cluster.
  bool looksIntoStrays() const { return kind_ == Kind::kSegment || kind_ == Kind::kCluster; }

 private:
  enum class Kind { kOther, kFile, kSegment, kCluster };
  bool isFile() const { return kind_ == Kind::kFile; }
  // The loose elements of the element table: SimpleBlock, BlockGroup, Void
  // and CRC-32.
  static bool mayStandInSegment(std::uint8_t id) { return isOneOf(kLooseInSegmentIds, id); }

  Kind kind_;
};

// How far into a file a Segment is looked for when its first bytes were
// lost: its EBML header sits in the first few dozen bytes, and a file of
// another format costs at most this much to examine.
inline constexpr std::uint64_t kLostStartLook = 65536;

// Where the Segment of a file whose first bytes were lost begins: the first
// offset from from on and before kLostStartLook at which stand
//  - a Segment's ID, 18 53 80 67;
//  - a sound size field: the unknown size, or a size whose data the input
//    holds (holds());
//  - at its data's first byte, the ID of a Segment's own child
//    (tarvok_top_level.h), of a Void (EC) or of a CRC-32 (BF).
// from lies at most Input::kMaxUnread bytes before the input's position,
// which is left where it was. 0 when there is none.
std::uint64_t findLostSegment(Input& input, std::uint64_t from);

// Whether the input holds size more bytes from its position on. A stream
// holds them unless it is seen to end before them within its look-ahead.
bool holds(Input& input, std::uint64_t size);

// The IDs that may stand directly in a Cluster: Timecode, SilentTracks,
// Position, PrevSize, SimpleBlock, BlockGroup, EncryptedBlock, Void, CRC-32.
bool isClusterChildId(std::uint64_t id);

// In a Cluster of unknown size whose children must end by limit (an
// offset), whether the element whose head the input has just read (its
// definition null for an ID the dictionary lacks; dataSize bytes of data,
// or an unknown size) cannot stand there: kOutOfPlace, or kNone.
Damage outOfPlaceInCluster(Input& input, std::uint64_t id, const Definition* definition, bool sizeUnknown,
                           std::uint64_t dataSize, std::uint64_t limit);

// In a Cluster of known size, whether an element whose head the input has
// just read (dataSize bytes of data, or an unknown size), that may not stand
// there, also ends amiss: its size unknown, or its declared end past limit
// (an offset) or short of it where no sound head begins.
bool endsAmissInCluster(Input& input, bool sizeUnknown, std::uint64_t dataSize, std::uint64_t limit);

// Places where a look ahead found nothing, so that a run of stray elements
// costs one look: none of what was looked for begins from from to to.
struct LookedThrough {
  std::uint64_t from = 0, to = 0;
};

}  // namespace tarvok
