// Reading one element whose head is sound: a leaf of each type, a cut
// leaf, an element that the dictionary lacks, and what a listener is told.
#include <algorithm>
#include <optional>

#include "codec/tarvok_schema.h"
#include "codec/tarvok_vint.h"
#include "tree/tarvok_child_reader.h"
#include "tree/tarvok_leaf_values.h"
#include "tree/tarvok_schema_walk.h"
#include "tree/tarvok_top_level.h"

namespace tarvok {

// Gives the sink the leaf that the element's type calls for, over
// head.dataSize bytes; passes over an element that the dictionary does not
// hold, printing its lines. With cut, the container's end cuts the leaf: it
// takes none of its data, but for a text, which gives its bytes back for
// the search that follows. (A template, so that the sound case, met for
// every block, stays as small as it was without the cut one.) data
// receives what a sound leaf held, for the listener.
template <class Sink>
template <bool cut>
void ChildReader<Sink>::readLeaf(const Head& head, LeafData& data) {
  const Definition* definition = head.definition;
  Sink& sink = sink_;
  if (definition == nullptr) return passUnknown(head, cut, data);
  switch (definition->type) {
    case BINARY:
      if constexpr (cut)
        return sink.cutBinary(definition, std::min(head.dataSize, ctx_.input.remaining()));
      else
        return readBinaryLeaf(head, data);
    case STRING:
    case UTF8:
      if (const auto text = sink.text(definition, ctx_.input, head.dataSize, cut, ctx_.places != nullptr); text && !cut)
        data.text = text;
      return;
    case INT:
    case UINT:
    case FLOAT:
    case DATE:
      if constexpr (cut)
        return sink.cutNumber(definition, head.dataSize);
      else
        return readNumberLeaf(head, !head.sizeUnknown && head.dataSize <= 8, data.number);
    default:
      return reportMet(ctx_, head.offset, kReportUnknownType);
  }
}

// An element that the dictionary lacks: passed over with its lines printed.
// A listener may know it by the format's own rules, so a small one is read
// for it. A cut one takes none of its data.
template <class Sink>
void ChildReader<Sink>::passUnknown(const Head& head, bool cut, LeafData& data) {
  const std::uint64_t size = head.dataSize;
  std::uint64_t passed = size;
  if (!cut) {
    if (!head.sizeUnknown && ctx_.places != nullptr)
      readSchemaLeaf(ctx_, Schema::instance().byId(head.id.value(false)), size, data);
    else
      passed = ctx_.input.skip(size);
  }
  printUnknown(head, head.sizeUnknown ? passed : size);
}

// A sound binary: a block, given to the sink with its lead looked at for a
// listener that wants it; or data of at most 8 bytes (a CRC-32, a SeekID),
// read for listeners rather than passed over.
template <class Sink>
void ChildReader<Sink>::readBinaryLeaf(const Head& head, LeafData& data) {
  Input& input = ctx_.input;
  const std::uint64_t size = head.dataSize;
  if (head.sizeUnknown || size > 8) {
    if (ctx_.leads) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(ctx_.lead.size(), size));
      const long long got = input.peek(0, reinterpret_cast<std::uint8_t*>(ctx_.lead.data()), want);
      data.lead = std::string_view(ctx_.lead.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    return sink_.block(head.definition, input, size);
  }
  const std::uint64_t start = input.position();
  data.number = readNumber(input, size);
  sink_.smallBinary(head.definition, input.position() - start);
}

// A number, read whole where it has at most 8 bytes (small), with the track
// numbers that the search after damage needs noted as it goes.
template <class Sink>
void ChildReader<Sink>::readNumberLeaf(const Head& head, bool small, std::optional<std::uint64_t>& value) {
  const Definition* definition = head.definition;
  const std::uint64_t size = head.dataSize;
  std::uint64_t number = 0;
  if (small) {
    value = readNumber(ctx_.input, size);
    number = value.value_or(~std::uint64_t{0});  // cut by the end: all bits set
    if (value)
      sink_.number(definition, *value, size);
    else
      sink_.cutNumber(definition, size);
  } else {
    number = sink_.wideNumber(definition, ctx_.input, size, head.sizeUnknown);
  }
  if (definition->id == kTrackNumberId) ctx_.tracks.add(number);
}

// Reads a child whose head is sound: gives it to the sink, passes on to
// its declared end whatever it read, and tells places. Returns the bytes it
// spans: its head and declared size, or for a child of unknown size what
// it read.
template <class Sink>
std::uint64_t ChildReader<Sink>::readElement(const Head& head) {
  ReadContext& ctx = ctx_;
  Input& input = ctx.input;
  const std::uint64_t start = input.position();
  const bool container = head.definition != nullptr && head.definition->type == MASTER;
  // A container that only the schema defines, entered for a listener that
  // asks: it tells its own places, and the dump passes over it.
  const SchemaRow* walked = head.definition == nullptr ? schemaContainerOf(ctx, head, head.dataSize) : nullptr;
  // What a leaf holds, for a listener: made afresh only for one, since
  // nothing else reads it.
  LeafData& leafData = ctx.leafData;
  if (ctx.places != nullptr) leafData = LeafData{};
  if (container) {
    readNested(head);
  } else if (walked != nullptr) {
    walkSchemaContainer(ctx, head, *walked, head.dataSize);
    printUnknown(head, head.dataSize);
  } else {
    readLeaf<false>(head, leafData);
  }
  std::uint64_t data = input.position() - start;
  if (!head.sizeUnknown) {
    if (data < head.dataSize) input.skip(head.dataSize - data);  // to the declared end, or the limit
    data = head.dataSize;
  }
  // A container has told its place before its children; a leaf tells it
  // now, once, on the way of every element.
  if (walked != nullptr) return head.length + data;
  if (!container) {
    if (ctx.places != nullptr && leafData.number && !leafData.value)
      decodeNumber(head.definition, head.id.value(false), head.dataSize, leafData);
    tellElement(ctx, head, head.definition, leafData);
  }
  if (ctx.places != nullptr)
    tellEnd(ctx, head, head.definition, claimEndOf(head, head.sizeUnknown, head.dataSize), input.position(), container);
  return head.length + data;
}

// A leaf, or an element that the dictionary lacks, that runs past this
// container's end, given to the sink as the end cuts it, with the input
// left at the start of its data.
template <class Sink>
void ChildReader<Sink>::readCutLeaf(const Head& head) {
  const std::uint64_t start = ctx_.input.position();
  const std::uint64_t held = std::min(head.dataSize, ctx_.input.remaining());
  tellElement(ctx_, head, head.definition, LeafData{});
  LeafData data;
  readLeaf<true>(head, data);
  tellEnd(ctx_, head, head.definition, claimEndOf(head, head.sizeUnknown, head.dataSize), start + held, false);
}

template <class Sink>
void ChildReader<Sink>::printUnknown(const Head& head, std::uint64_t size) {
  ReadContext& ctx = ctx_;
  const char* container = container_ != nullptr ? container_->name.c_str() : ctx.rootName;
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

// The leaf reader's parts that the child reader calls, for its two sinks.
template std::uint64_t ChildReader<KeepingSink>::readElement(const ChildHead&);
template std::uint64_t ChildReader<PassingSink>::readElement(const ChildHead&);
template void ChildReader<KeepingSink>::readCutLeaf(const ChildHead&);
template void ChildReader<PassingSink>::readCutLeaf(const ChildHead&);

}  // namespace tarvok
