// Reading one element whose head is sound: a leaf of each type, a cut
// leaf, an element that the dictionary lacks, and what a listener is told.
#include <algorithm>
#include <optional>

#include "codec/tarvok_schema.h"
#include "codec/tarvok_vint.h"
#include "tree/tarvok_child_head.h"
#include "tree/tarvok_master.h"
#include "tree/tarvok_primitives.h"
#include "tree/tarvok_strings.h"
#include "tree/tarvok_top_level.h"

namespace tarvok {

namespace {
// Up to 8 bytes of data as a big-endian number, the input left after them;
// none when the input ends first.
std::optional<std::uint64_t> readNumber(Input& input, std::uint64_t size) {
  std::uint64_t value = 0;
  if (input.bufferedCount() >= size) {
    const std::uint8_t* bytes = input.buffered();
    for (std::uint64_t k = 0; k < size; ++k) value = value << 8 | bytes[k];
    input.take(static_cast<std::size_t>(size));
    return value;
  }
  for (std::uint64_t k = 0; k < size; ++k) {
    const int byte = input.get();
    if (byte < 0) return std::nullopt;
    value = value << 8 | static_cast<std::uint8_t>(byte);
  }
  return value;
}

// The kind of number that a type reads.
std::optional<NumberKind> numberKind(SchemaType type) {
  switch (type) {
    case SchemaType::kUinteger:
    case SchemaType::kDate:
      return NumberKind::kUnsigned;
    case SchemaType::kInteger:
      return NumberKind::kSigned;
    case SchemaType::kFloat:
      return NumberKind::kFloat;
    default:
      return std::nullopt;
  }
}
std::optional<NumberKind> numberKind(std::int32_t type) {
  switch (type) {
    case UINT:
    case DATE:
      return NumberKind::kUnsigned;
    case INT:
      return NumberKind::kSigned;
    case FLOAT:
      return NumberKind::kFloat;
    default:
      return std::nullopt;
  }
}
}  // namespace

// Decodes a number a leaf held by its type: the schema's where the schema
// defines the element, else the dictionary's.
void Master::decode(const Head& head, LeafData& data) {
  const Schema& schema = Schema::instance();
  const SchemaRow* row = head.definition != nullptr ? schema.of(head.definition) : schema.byId(head.id.value(false));
  std::optional<NumberKind> kind;
  if (row != nullptr)
    kind = numberKind(row->type);
  else if (head.definition != nullptr)
    kind = numberKind(head.definition->type);
  if (kind) data.value = NumberValue{*kind, widenNumber(*kind, *data.number, head.dataSize)};
}

// Builds the leaf that the element's type calls for, over head.dataSize
// bytes; passes over an element that the dictionary does not hold, printing
// its lines, and keeps nothing for it. With cut, the container's end cuts
// the leaf: it takes none of its data, but for a text, which gives its
// bytes back for the search that follows. (A template, so that the sound
// case, met for every block, stays as small as it was without the cut one.)
//
// Without a tree to keep (ctx.keepTree), nothing is built: a cut leaf takes
// nothing, and a sound one is passed over but for the numbers that the
// reader or a listener needs, and texts, which a listener is told. data
// receives what a sound leaf held, for the listener.
template <bool cut>
std::optional<Master::Ref> Master::readLeaf(ReadContext& ctx, const Head& head, Gathered& found, LeafData& data) const {
  const Definition* definition = head.definition;
  if (definition == nullptr) {
    passUnknown(ctx, head, cut, data);
    return std::nullopt;
  }
  switch (definition->type) {
    case BINARY:
      if constexpr (cut) {
        if (!ctx.keepTree) return std::nullopt;
        const std::uint64_t held = std::min(head.dataSize, ctx.input.remaining());
        return ctx.arena.make<Strings>(definition, Strings::Untaken{held}).second;
      } else {
        return readBinaryLeaf(ctx, head, data);
      }
    case STRING:
    case UTF8:
      return readTextLeaf<cut>(ctx, head, found, data);
    case INT:
    case UINT:
    case FLOAT:
    case DATE:
      if constexpr (cut) {
        if (!ctx.keepTree) return std::nullopt;
        return ctx.arena.make<Primitives>(definition, head.dataSize, Primitives::CutShort{}).second;
      } else {
        return readNumberLeaf(ctx, head, !head.sizeUnknown && head.dataSize <= 8, data.number);
      }
    default:
      reportMet(ctx, head.offset, kReportUnknownType);
      return std::nullopt;
  }
}

// An element that the dictionary lacks: passed over with its lines printed.
// A listener may know it by the format's own rules, so a small one is read
// for it. A cut one takes none of its data.
void Master::passUnknown(ReadContext& ctx, const Head& head, bool cut, LeafData& data) const {
  const std::uint64_t size = head.dataSize;
  std::uint64_t passed = size;
  if (!cut) {
    if (!head.sizeUnknown && size <= 8 && ctx.places != nullptr)
      data.number = readNumber(ctx.input, size);
    else
      passed = ctx.input.skip(size);
  }
  printUnknown(ctx, head, head.sizeUnknown ? passed : size);
}

// A sound binary: a block, passed over with its lead looked at for a
// listener that wants it; or data of at most 8 bytes (a CRC-32, a SeekID),
// read for listeners rather than passed over.
std::optional<Master::Ref> Master::readBinaryLeaf(ReadContext& ctx, const Head& head, LeafData& data) const {
  Input& input = ctx.input;
  const std::uint64_t size = head.dataSize;
  if (head.sizeUnknown || size > 8) {
    if (ctx.leads) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(ctx.lead.size(), size));
      const long long got = input.peek(0, reinterpret_cast<std::uint8_t*>(ctx.lead.data()), want);
      data.lead = std::string_view(ctx.lead.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    if (!ctx.keepTree) return input.skip(size), std::nullopt;
    return ctx.arena.make<Strings>(head.definition, input, size).second;
  }
  const std::uint64_t start = input.position();
  data.number = readNumber(input, size);
  if (!ctx.keepTree) return std::nullopt;
  return ctx.arena.make<Strings>(head.definition, Strings::Untaken{input.position() - start}).second;
}

// A STRING or UTF8. Without a tree it is read only for a listener, into the
// one text the context keeps. A cut text gives its bytes back to the input
// for the search that follows.
template <bool cut>
std::optional<Master::Ref> Master::readTextLeaf(ReadContext& ctx, const Head& head, Gathered& found,
                                                LeafData& data) const {
  Input& input = ctx.input;
  if (!ctx.keepTree) {
    if constexpr (!cut) {
      if (ctx.places == nullptr) return input.skip(head.dataSize), std::nullopt;
      ctx.lastText.reset();
      const Strings& text = ctx.lastText.emplace(head.definition, input, head.dataSize);
      data.text = std::string_view(text.text(), static_cast<std::size_t>(text.size()));
    }
    return std::nullopt;
  }
  found.release = true;  // the text's block
  const auto [text, ref] = ctx.arena.make<Strings>(head.definition, input, head.dataSize);
  if constexpr (cut)
    input.replay(reinterpret_cast<const std::uint8_t*>(text->text()), static_cast<std::size_t>(text->size()));
  else
    data.text = std::string_view(text->text(), static_cast<std::size_t>(text->size()));
  return ref;
}

// A number, read whole where it has at most 8 bytes (small), with the track
// numbers that the search after damage needs noted as it goes.
std::optional<Master::Ref> Master::readNumberLeaf(ReadContext& ctx, const Head& head, bool small,
                                                  std::optional<std::uint64_t>& value) const {
  const Definition* definition = head.definition;
  const std::uint64_t size = head.dataSize;
  std::optional<Ref> ref;
  std::uint64_t number = 0;
  if (small) {
    value = readNumber(ctx.input, size);
    number = value.value_or(~std::uint64_t{0});  // cut by the end: all bits set
    if (ctx.keepTree) {
      ref = value ? ctx.arena.make<Primitives>(definition, Primitives::Whole{*value, size}).second
                  : ctx.arena.make<Primitives>(definition, size, Primitives::CutShort{}).second;
    }
  } else if (ctx.keepTree) {
    const auto [made, madeRef] = ctx.arena.make<Primitives>(definition, ctx.input, size, head.sizeUnknown);
    number = made->uintValue();
    ref = madeRef;
  } else {
    number = Primitives(definition, ctx.input, size, head.sizeUnknown).uintValue();
  }
  if (definition->id == kTrackNumberId) ctx.tracks.add(number);
  return ref;
}

// Reads a child whose head is sound: builds it, passes on to its declared
// end whatever it read, and tells places. Returns the bytes it spans: its
// head and declared size, or for a child of unknown size what it read.
std::uint64_t Master::readElement(ReadContext& ctx, const Head& head, Gathered& found) const {
  Input& input = ctx.input;
  const std::uint64_t start = input.position();
  const bool container = head.definition != nullptr && head.definition->type == MASTER;
  found.makeRoom();  // the child, once built, must be recorded
  // What a leaf holds, for a listener: made afresh only for one, since
  // nothing else reads it.
  LeafData& leafData = ctx.leafData;
  if (ctx.places != nullptr) leafData = LeafData{};
  const std::optional<Ref> child =
      container ? readNested(ctx, head, found) : readLeaf<false>(ctx, head, found, leafData);
  if (child) found.add(*child, ctx.dictionary.codeOf(head.definition));
  std::uint64_t data = input.position() - start;
  if (!head.sizeUnknown) {
    if (data < head.dataSize) input.skip(head.dataSize - data);  // to the declared end, or the limit
    data = head.dataSize;
  }
  // A container has told its place before its children; a leaf tells it
  // now, once, on the way of every element.
  if (ctx.places != nullptr) {
    if (!container) {
      if (leafData.number) decode(head, leafData);
      tellElement(ctx, head, head.definition, leafData);
    }
    tellEnd(ctx, head, head.definition, claimEndOf(head, head.sizeUnknown, head.dataSize), input.position(), container);
  }
  return head.length + data;
}

// A leaf, or an element that the dictionary lacks, that runs past this
// container's end, built as the end cuts it, with the input left at the
// start of its data.
void Master::readCutLeaf(ReadContext& ctx, const Head& head, Gathered& found) const {
  const std::uint64_t start = ctx.input.position();
  const std::uint64_t held = std::min(head.dataSize, ctx.input.remaining());
  tellElement(ctx, head, head.definition, LeafData{});
  found.makeRoom();
  LeafData data;
  const std::optional<Ref> leaf = readLeaf<true>(ctx, head, found, data);
  if (leaf) found.add(*leaf, ctx.dictionary.codeOf(head.definition));
  tellEnd(ctx, head, head.definition, claimEndOf(head, head.sizeUnknown, head.dataSize), start + held, false);
}

void Master::printUnknown(ReadContext& ctx, const Head& head, std::uint64_t size) const {
  const char* container = definition() != nullptr ? definition()->name.c_str() : ctx.rootName;
  ctx.out.mark(Output::Mark::kUnknownElement);
  // "fonud" as the dump has always spelt it: stored dumps and the tools that
  // read them match these bytes, so the spelling stays.
  ctx.out.write("unknown element fonud in <");
  ctx.out.write(container);
  ctx.out.write(">\n");
  ctx.out.mark(Output::Mark::kUnknownElementGoesOn);
  ctx.out.write("ignore(");
  ctx.out.number(size);
  ctx.out.write(" bytes).");
  head.id.dump(ctx.out);
}

}  // namespace tarvok
