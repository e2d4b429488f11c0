// Where the reader finds each element and each piece of damage, for callers
// that want places: the dump itself prints no offset.
#pragma once

#include <cstdint>

#include "codec/tarvok_definition.h"
#include "codec/tarvok_element_head.h"
#include "tree/tarvok_damage.h"

namespace tarvok {

// Told, while a file is read, where its elements lie; offsets count from the
// start of the input. Calls come in file order. The tree prints its
// elements in the order of the element() calls, leaving out those without
// a definition. Costs the reader a test per element when no one listens.
class Places {
 public:
  virtual ~Places() = default;
  // An element whose head was read at head.offset, level levels below the
  // file's top (0: at the top): a container's before its children are read,
  // a leaf's once its data is. definition is null for an ID that the
  // dictionary lacks: its data is passed over and the tree does not keep
  // it. head stays valid until the element's elementEnd().
  virtual void element(int level, const ElementHead& head, const Definition* definition) = 0;
  // The element last begun at level ends at end, one past its last byte as
  // the reader took it: its declared end, or where its container's end or
  // the file's cut it.
  virtual void elementEnd(int level, std::uint64_t end) = 0;
  // A report line with code was printed for what the reader met at offset:
  // damage of a kind (code 113), or with Damage::kNone an element type
  // outside the known eight (97) or nesting too deep (256).
  virtual void report(std::uint64_t offset, int code, Damage damage) = 0;
  // After damage, reading went on at offset.
  virtual void resumed(std::uint64_t offset) = 0;
};

}  // namespace tarvok
