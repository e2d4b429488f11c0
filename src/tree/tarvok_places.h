// Where the reader finds each element and each piece of damage, for callers
// that want places: the dump itself prints no offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "codec/tarvok_definition.h"
#include "codec/tarvok_element_head.h"
#include "codec/tarvok_number.h"
#include "tree/tarvok_damage.h"
#include "tree/tarvok_path.h"

namespace tarvok {

// What a leaf's data held, where the reader read it.
struct LeafData {
  // Data of at most 8 bytes read whole, as a big-endian number: numbers,
  // binaries such as a CRC-32 or a SeekID, and such elements that the
  // dictionary lacks.
  std::optional<std::uint64_t> number;
  // A number's data decoded by its type (the schema's where the schema
  // defines the element, else the dictionary's): set with number for an
  // element of a number type.
  std::optional<NumberValue> value;
  // A STRING's or UTF8's bytes, as many as the input held.
  std::optional<std::string_view> text;
  // For a listener that wants leads: the first bytes (up to kLeadBytes) of
  // a longer BINARY's data, such as a block's track, time and flags.
  static constexpr std::size_t kLeadBytes = 16;
  std::optional<std::string_view> lead;
};

// Told, while a file is read, where its elements lie, the containers they
// stand in and how each ended; offsets count from the start of the input.
// Calls come in file order. The tree prints its elements in the order of
// the element() calls, leaving out those without a definition. Costs the
// reader a test per element when no one listens. A listener learns what
// happened from these calls alone: what they pass is valid only during
// the call.
class Places {
 public:
  virtual ~Places() = default;
  // An element whose head was read at head.offset, standing in the
  // containers of path: a container's before its children are read, a
  // leaf's once its data is. definition is null for an ID that the
  // dictionary lacks: its data is passed over and the tree does not keep
  // it. data is what a leaf's data held, where the reader read it; a
  // container's and a leaf cut short have none.
  virtual void element(const Path& path, const ElementHead& head, const Definition* definition,
                       const LeafData& data) = 0;
  // The element last begun in path's innermost container has ended, as
  // ending says.
  virtual void elementEnd(const Path& path, const ElementEnd& ending) = 0;
  // Damage, reported with the code 113, once the reader has searched past
  // it (or stopped).
  virtual void damage(const DamageReport& report) = 0;
  // A report line with another code was printed for what the reader met at
  // offset: an element type outside the known eight (97) or nesting too
  // deep (256). Neither is damage.
  virtual void report(std::uint64_t offset, int code) = 0;
  // A run of folding siblings (Definition::folds) in path's innermost
  // container has closed: the dump prints it as one line. It spans from
  // its first element's head at start to its last element's end at end.
  // Told before the element that closes it, or before its container's end.
  virtual void runFolded(const Path& /*path*/, std::uint64_t /*start*/, std::uint64_t /*end*/) {}
  // Whether the listener wants the leads of binaries (LeafData::lead),
  // which costs the reader a look at each block.
  virtual bool wantsLeads() const { return false; }
  // Whether the listener wants to be told what stands inside containers
  // that only the schema defines (Chapters, Colour, ...): their children
  // come as elements without a definition, their path through containers
  // without one but with the schema's row.
  virtual bool entersSchemaContainers() const { return false; }
};

}  // namespace tarvok
