// Inside an element that only the schema defines (Chapters, Colour, ...),
// the dump passes over the data. A listener that asks is told its children
// as the format's rules read them: each head in turn, each leaf's value,
// each such container entered in its turn. Nothing is searched for: where
// a head cannot be read, or a child claims more than its container holds,
// the rest of that container is passed over, as the dump passes it.
#pragma once

#include <cstdint>

#include "codec/tarvok_element_head.h"
#include "codec/tarvok_schema.h"
#include "tree/tarvok_read_context.h"

namespace tarvok {

// The schema's row of a container that the dictionary lacks, whose size is
// known and whose data the reader may enter for the listener; null for
// anything else.
const SchemaRow* schemaContainerOf(const ReadContext& ctx, const ElementHead& head, std::uint64_t dataSize);

// Tells the listener of the container head (of row), at the input's
// position, with its data's dataSize bytes, and of everything in it; ends
// with the input where it stopped, at most dataSize bytes on.
void walkSchemaContainer(ReadContext& ctx, const ElementHead& head, const SchemaRow& row, std::uint64_t dataSize);

// Reads for the listener what a leaf that the dictionary lacks holds, by
// its schema row (null: none): a number of at most 8 bytes, a text of at
// most kLongestText bytes.
void readSchemaLeaf(ReadContext& ctx, const SchemaRow* row, std::uint64_t dataSize, LeafData& data);

inline constexpr std::uint64_t kLongestText = std::uint64_t{1} << 16;

// For a listener that shares the reading with one that walks (a checker, a
// CRC-32 verifier) but wants what the dump reads: whether path's innermost
// container is one walked (those stand only inside each other), whose
// elements it passes over; and a walked container's end as the dump reads
// it, a leaf passed over whole (told once the walk has ended: where the
// walk stopped early, the reader still passed over to its declared end).
inline bool inWalkedContainer(const Path& path) { return path.level() > 0 && path.container().definition == nullptr; }
inline bool isWalkedContainerEnd(const ElementEnd& ended) { return ended.container && ended.definition == nullptr; }
inline ElementEnd passedOver(ElementEnd ended) {
  ended.container = false;
  ended.end = ended.claimEnd;
  ended.how = Ending::kWhole;
  ended.damaged = false;
  return ended;
}

}  // namespace tarvok
