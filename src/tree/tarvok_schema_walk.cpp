// Walking a container that only the schema defines, for a listener.
#include "tree/tarvok_schema_walk.h"

#include <algorithm>

#include "tree/tarvok_child_reader.h"
#include "tree/tarvok_leaf_values.h"

namespace tarvok {

namespace {

// How a walk through one container's children ended: where, and how.
struct WalkEnd {
  std::uint64_t at;
  Ending how = Ending::kWhole;
  bool damaged = false;
};

const SchemaRow* containerRow(std::uint64_t id) {
  const SchemaRow* row = Schema::instance().byId(id);
  return row != nullptr && row->type == SchemaType::kMaster ? row : nullptr;
}

// One child whose head was read whole, its data at the input's position,
// within a container that ends at end. Returns whether the walk goes on.
bool walkChild(ReadContext& ctx, const ElementHead& child, std::uint64_t end) {
  Input& input = ctx.input;
  const std::uint64_t dataStart = input.position();
  const bool unknownSize = child.size.isUnknownSize();
  const std::uint64_t size = child.size.sizeValue();
  const bool fits = !unknownSize && size <= end - dataStart;
  if (const SchemaRow* row = containerRow(child.id.value(false));
      row != nullptr && fits && ctx.opened.size() < static_cast<std::size_t>(kMaxDepth)) {
    walkSchemaContainer(ctx, child, *row, size);
    input.skip(dataStart + size - input.position());
    return true;
  }
  LeafData data;
  if (fits) readSchemaLeaf(ctx, Schema::instance().byId(child.id.value(false)), size, data);
  tellElement(ctx, child, nullptr, data);
  // Of unknown size, it takes the rest; claiming more, it is cut there.
  const std::uint64_t childEnd = fits ? dataStart + size : end;
  input.skip(childEnd - input.position());
  const std::uint64_t claimEnd = unknownSize ? kNoEnd : dataStart + std::min(size, kNoEnd - 1 - dataStart);
  const Ending how = fits || unknownSize ? Ending::kWhole : Ending::kCutByContainer;
  ctx.places->elementEnd(Path(ctx.opened), ElementEnd{child.offset, child.id.value(false), nullptr, false, childEnd,
                                                      claimEnd, how, false});
  return fits;
}

// Reads the children up to end: stops at a head that cannot be read (a
// zero byte, or one that end cuts) and after a child that claims more.
WalkEnd walkChildren(ReadContext& ctx, std::uint64_t end) {
  Input& input = ctx.input;
  ElementHead child;
  while (input.position() < end) {
    const std::uint64_t at = input.position();
    ElementHead::Field field = child.readId(input);
    if (field == ElementHead::Field::kWhole) field = child.readSize(input);
    if (field != ElementHead::Field::kWhole) {
      input.skip(end - input.position());
      return {at, field == ElementHead::Field::kZeroByte ? Ending::kCutByDamage : Ending::kCutByContainer, true};
    }
    if (!walkChild(ctx, child, end)) return {input.position(), Ending::kWhole, true};
  }
  return {input.position()};
}

}  // namespace

const SchemaRow* schemaContainerOf(const ReadContext& ctx, const ElementHead& head, std::uint64_t dataSize) {
  if (!ctx.entersSchema || head.size.isUnknownSize() || dataSize > ctx.input.remaining() ||
      ctx.opened.size() >= static_cast<std::size_t>(kMaxDepth))
    return nullptr;
  return containerRow(head.id.value(false));
}

void walkSchemaContainer(ReadContext& ctx, const ElementHead& head, const SchemaRow& row, std::uint64_t dataSize) {
  Input& input = ctx.input;
  const std::uint64_t start = input.position();
  const std::uint64_t end = start + dataSize;
  tellElement(ctx, head, nullptr, LeafData{});
  input.pushLimit(end);
  ctx.opened.push_back(OpenContainer{row.id, head.offset, start, end, end, nullptr, &row});
  const WalkEnd walked = walkChildren(ctx, end);
  ctx.opened.back().damaged = walked.damaged;
  ctx.closed = ctx.opened.back();
  ctx.opened.pop_back();
  input.popLimit();
  ctx.places->elementEnd(Path(ctx.opened), ElementEnd{head.offset, head.id.value(false), nullptr, true, walked.at, end,
                                                      walked.how, walked.damaged});
}

void readSchemaLeaf(ReadContext& ctx, const SchemaRow* row, std::uint64_t dataSize, LeafData& data) {
  Input& input = ctx.input;
  const bool text = row != nullptr && (row->type == SchemaType::kString || row->type == SchemaType::kUtf8);
  if (text && dataSize <= kLongestText) {
    ctx.schemaText.resize(static_cast<std::size_t>(dataSize));
    const std::uint64_t got = input.read(reinterpret_cast<std::uint8_t*>(ctx.schemaText.data()), dataSize);
    data.text = std::string_view(ctx.schemaText.data(), static_cast<std::size_t>(got));
  } else if (dataSize <= 8) {
    data.number = readNumber(input, dataSize);
  }
  if (data.number) decodeNumber(nullptr, row != nullptr ? row->id : 0, dataSize, data);
}

}  // namespace tarvok
