// The elements that stand at the top of a file: an EBML header, a Segment,
// and a Segment's own children. Containers of unknown size end before them,
// and reading picks up at them again after damage.
#pragma once

#include <cstdint>

#include "codec/tarvok_definition.h"
#include "codec/tarvok_element_table.h"
#include "codec/tarvok_id_set.h"

namespace tarvok {

// By ID (the element table's sets) rather than by dictionary entry:
// Chapters is not in the dictionary and still counts. Each is four bytes
// long and begins with 0x1_, the bytes that EBML gives elements so that
// readers can find them again.

inline bool isFileLevelId(std::uint64_t id) { return isOneOf(kFileLevelIds, id); }
inline bool isSegmentLevelId(std::uint64_t id) { return isOneOf(kSegmentLevelIds, id); }
// Every top-level ID is four bytes long and begins with 0x1_: the tests
// above may begin with that.
constexpr bool allBeginWithOne() {
  for (const std::uint64_t id : kFileLevelIds)
    if ((id >> 28) != 1) return false;
  for (const std::uint64_t id : kSegmentLevelIds)
    if ((id >> 28) != 1) return false;
  return true;
}
static_assert(allBeginWithOne(), "a top-level ID is four bytes long and begins with 0x1_");

// Any of the ten.
inline bool isTopLevelId(std::uint64_t id) { return (id >> 28) == 1 && (isFileLevelId(id) || isSegmentLevelId(id)); }

// True when an element with ID nextId cannot stand inside a container of
// unknown size described by container, so that the container ends just
// before it: an EBML header or a Segment ends any such container; a
// Segment's own child ends any but an EBML header or a Segment. A file's
// root (null) never ends this way.
inline bool endsSizeUnknown(const Definition* container, std::uint64_t nextId) {
  if (container == nullptr || (nextId >> 28) != 1) return false;
  if (isFileLevelId(nextId)) return true;
  return !isFileLevelId(container->id) && isSegmentLevelId(nextId);
}

}  // namespace tarvok
