// The child reader, which builds a file's tree in one forward pass, and the
// printing and destruction of containers.
#include "tree/tarvok_master.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <string_view>

#include "codec/tarvok_element_head.h"
#include "codec/tarvok_vint.h"
#include "tree/tarvok_primitives.h"
#include "tree/tarvok_strings.h"
#include "tree/tarvok_top_level.h"

namespace tarvok {

namespace {
// Codes of the report line, which names this source file: damage of every
// kind, an element type outside the known eight, and nesting too deep.
constexpr int kReportDamage = 113;
constexpr int kReportUnknownType = 97;
constexpr int kReportTooDeep = Master::kMaxDepth;

constexpr std::string_view baseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
constexpr std::string_view kSourceName = baseName(__FILE__);

// Whether an element of the type has a destructor with work to do.
bool holdsResources(std::int32_t type) { return type == MASTER || type == STRING || type == UTF8; }

// Prints a report line for what the reader met at offset.
void report(ReadContext& ctx, std::uint64_t offset, int code) {
  ctx.out.format("[report] %.*s(%8d)\n", static_cast<int>(kSourceName.size()), kSourceName.data(), code);
  if (ctx.places != nullptr) ctx.places->report(offset, code);
}
void report(ReadContext& ctx, std::uint64_t offset, Damage) { report(ctx, offset, kReportDamage); }

}  // namespace

// What the reader learnt from an element's ID and size fields.
struct Master::Head : ElementHead {
  const Definition* definition = nullptr;  // null when the dictionary lacks the ID
  std::uint64_t length = 0;                // bytes of both fields
  bool sizeUnknown = false;
  Damage damage = Damage::kNone;
};

Master::Master(const char* path, std::FILE* out) : Element(nullptr) {
  Input input(path);
  if (!input.isOpen()) return;
  Output output(out);
  readRoot(input, path, output, nullptr);
}

Master::Master(Input& input, const char* name, Output& out, Places* places) : Element(nullptr) {
  readRoot(input, name, out, places);
}

Master::Master(Input& input, const char* name, std::FILE* out) : Element(nullptr) {
  Output output(out);
  readRoot(input, name, output, nullptr);
}

Master::Master(const Definition* definition, ReadContext& ctx, std::uint64_t size, bool sizeUnknown)
    : Element(definition) {
  readChildren(ctx, size, sizeUnknown);
}

Master::~Master() {
  const ChildList* children = list();
  if (children == nullptr) return;
  if (children->release) releaseChildren(*children);
  // The root owns the arena that holds the whole tree, its own list included.
  if (isRoot()) {
    NodeArena* arena = children->arena;
    delete arena;
  }
}

// Only containers and texts hold anything to release; blocks and numbers
// are left to the arena, and a Cluster of blocks is not walked at all.
void Master::releaseChildren(const ChildList& children) {
  Children(&children).forEachRun([](const Definition* shared, std::uint64_t count, const auto& nodeAt) {
    if (shared != nullptr && !holdsResources(shared->type)) return;
    for (std::uint64_t k = 0; k < count; ++k) {
      const Element* node = nodeAt(k);
      if (holdsResources(node->definition()->type)) node->~Element();
    }
  });
}

// Memory running out while a file is read.
//
// Any allocation of the reader may throw std::bad_alloc. Everything read so
// far is then released: the children that each container under way has
// gathered (a finished container releases its own through its list), then
// the arena with every node. That is sound by one rule: every node, once
// built, is recorded where the release finds it, before anything else can
// fail. So an arena block is owned by the arena before a node is placed on
// it; a container's gathered runs have room for the next child before that
// child is built (Gathered::makeRoom); a container's list has its room
// before its runs are kept; a text's block is owned while it grows, and by
// its node once built.
void Master::readRoot(Input& input, const char* name, Output& out, Places* places) {
  auto arena = std::make_unique<NodeArena>();
  ReadContext ctx{input, *arena, Dictionary::instance(), out, name, 0, false, {}, places, {}};
  ctx.gathered.resize(static_cast<std::size_t>(kMaxDepth) + 1);
  // A stream has no length: it is read like a container of unknown size,
  // whose normal end is the end of the stream.
  const bool stream = !input.hasLength();
  try {
    readChildren(ctx, stream ? std::numeric_limits<std::uint64_t>::max() : input.length() - input.position(), stream);
  } catch (const std::bad_alloc&) {
    for (const Gathered& found : ctx.gathered) {
      const ChildList pending{arena.get(), static_cast<std::size_t>(found.count), found.runs.data(), found.runs.size(),
                              true};
      releaseChildren(pending);
    }
    throw;
  }
  arena.release();  // the root's list owns it now
}

void Master::readChildren(ReadContext& ctx, std::uint64_t budget, bool sizeUnknown) {
  Gathered& found = ctx.gathered[static_cast<std::size_t>(ctx.depth)];
  found.clear();
  readElements(ctx, budget, sizeUnknown, found);
  keepChildren(ctx.arena, found);
}

// Moves the gathered references into the arena, behind a list that names
// them; the gathering vector is left empty.
void Master::keepChildren(NodeArena& arena, Gathered& found) {
  if (found.count == 0 && !isRoot()) return;
  // The list's room first, as the rule above readRoot asks.
  void* room = arena.allocateRaw(sizeof(ChildList));
  const std::size_t runCount = found.runs.size();
  const NodeArena::Run* runs = arena.keepRuns(found.runs);
  setLowPointer(new (room) ChildList{&arena, static_cast<std::size_t>(found.count), runs, runCount, found.release});
}

// Reads elements until the budget is spent. A known-size container counts
// each child by its declared length; a child of unknown size by the bytes it
// spans. The end of the input (or of an outer container) ends a container
// of unknown size normally and any other with a report. Reading goes on at
// each known-size child's declared end, whatever the child read, so that
// one damaged child does not misalign its siblings. Damage is met as
// recovery says (tarvok_recovery.h).
void Master::readElements(ReadContext& ctx, std::uint64_t budget, bool sizeUnknown, Gathered& found) const {
  Input& input = ctx.input;
  Places* const places = ctx.places;
  const Recovery recovery(definition());
  // Where a child may end at the latest: this container's declared end, or
  // the limit when its size is unknown. The budget counts down to it.
  const std::uint64_t end = sizeUnknown ? input.limit() : input.position() + budget;
  while (budget > 0) {
    Head head;
    if (!readHead(ctx, sizeUnknown, recovery, head)) return;
    const std::uint64_t start = input.position();
    // A child of unknown size may run to the end of this container.
    const std::uint64_t size = head.damage != Damage::kNone ? 0
                               : !head.sizeUnknown          ? head.size.sizeValue()
                               : budget > head.length       ? budget - head.length
                                                            : 0;
    // Damage in the head, or a child that claims more than this container
    // holds, costs one test on the way of every element.
    if (head.damage != Damage::kNone || (!head.sizeUnknown && size > end - start)) [[unlikely]] {
      Damage damage = head.damage;
      std::uint64_t searchFrom = head.offset + 1;
      if (damage == Damage::kNone) {
        damage = recovery.pastEnd(head.definition, sizeUnknown, ctx.fileIsEbml);
        if (damage == Damage::kLeafPastEnd) {
          if (places != nullptr) places->element(ctx.depth, head, head.definition);
          found.makeRoom();
          readLeafCut(ctx, head, size, found);
          searchFrom = start;
        }
      }
      if (damage != Damage::kNone) {
        const std::optional<std::uint64_t> spent = recover(ctx, recovery, damage, head.offset, searchFrom);
        if (!spent) return;
        budget -= std::min(budget, *spent);
        continue;
      }
    }
    found.makeRoom();  // the child, once built, must be recorded
    const std::optional<Ref> child = readChild(ctx, head, size, found);
    if (child) found.add(*child, ctx.dictionary.codeOf(head.definition));
    std::uint64_t data = input.position() - start;
    if (!head.sizeUnknown) {
      if (data < size) input.skip(size - data);  // to the declared end, or the limit
      data = size;
    }
    // A container has told its place before its children; a leaf tells it
    // now, once, on the way of every element.
    if (places != nullptr) {
      if (head.definition == nullptr || head.definition->type != MASTER)
        places->element(ctx.depth, head, head.definition);
      places->elementEnd(ctx.depth, input.position());
    }
    const std::uint64_t total = head.length + data;
    if (total > budget) return report(ctx, head.offset, Damage::kChildPastEnd);
    budget -= total;
  }
}

// Reports damage met in the child that begins at first. The container then
// stops (nothing returned), or searches from searchFrom on and reads on
// where the search stops; its budget is to be charged with the bytes from
// first on, which are returned.
std::optional<std::uint64_t> Master::recover(ReadContext& ctx, const Recovery& recovery, Damage damage,
                                             std::uint64_t first, std::uint64_t searchFrom) const {
  report(ctx, first, damage);
  if (!recovery.searchesAfter(damage, ctx.fileIsEbml)) return std::nullopt;
  Input& input = ctx.input;
  // The bytes taken since searchFrom (a damaged child's ID and size fields)
  // are put back.
  input.unread(static_cast<unsigned>(input.position() - searchFrom));
  const bool found = findReadingPoint(input, ctx.tracks);
  if (found && ctx.places != nullptr) ctx.places->resumed(input.position());
  if (!found && recovery.stopsAfterFruitlessSearch()) return std::nullopt;
  return input.position() - first;
}

// Reads an element's ID and size fields into head, and finds its definition;
// head.damage says what is wrong with them. False at the container's normal
// end: the end of the input in a container of unknown size (also inside a
// field), or an element that cannot stand in it.
bool Master::readHead(ReadContext& ctx, bool sizeUnknown, Recovery recovery, Head& head) const {
  using Field = ElementHead::Field;
  Input& input = ctx.input;
  // A container of known size cut short ends with budget left.
  const auto cutShort = [&] {
    head.damage = Damage::kCutShort;
    return !sizeUnknown;
  };
  const auto broken = [&](Field field) {
    if (field == Field::kCut) return cutShort();
    head.damage = Damage::kZeroByte;
    return true;
  };
  if (input.atEnd()) {
    head.offset = input.position();
    return cutShort();
  }
  if (const Field field = head.readId(input); field != Field::kWhole) return broken(field);
  const std::uint64_t id = head.id.value(false);
  if (sizeUnknown && endsSizeUnknown(definition(), id)) {
    input.unread(head.id.length);  // the element belongs to an outer container
    return false;
  }
  if (recovery.isStray(head.id)) return (head.damage = Damage::kStrayId), true;
  if (const Field field = head.readSize(input); field != Field::kWhole) return broken(field);
  head.length = head.ElementHead::length();
  head.definition = ctx.dictionary.findById(id);
  head.sizeUnknown = head.size.isUnknownSize();
  return true;
}

// Builds the child that the element's type calls for; passes over an
// element that the dictionary does not hold, and keeps nothing for it.
std::optional<Master::Ref> Master::readChild(ReadContext& ctx, const Head& head, std::uint64_t size,
                                             Gathered& found) const {
  const Definition* definition = head.definition;
  if (definition == nullptr) {
    const std::uint64_t skipped = ctx.input.skip(size);
    printUnknown(ctx, head, head.sizeUnknown ? skipped : size);
    return std::nullopt;
  }
  switch (definition->type) {
    case BINARY:
      return ctx.arena.make<Strings>(definition, ctx.input, size).second;
    case STRING:
    case UTF8:
      found.release = true;  // the text's block
      return ctx.arena.make<Strings>(definition, ctx.input, size).second;
    case INT:
    case UINT:
    case FLOAT:
    case DATE: {
      const auto [number, ref] = ctx.arena.make<Primitives>(definition, ctx.input, size, head.sizeUnknown);
      if (definition->id == TrackNumbers::kTrackNumberId) ctx.tracks.add(number->uintValue());
      return ref;
    }
    case MASTER:
      return readNested(ctx, head, size, found);
    default:
      report(ctx, head.offset, kReportUnknownType);
      return std::nullopt;
  }
}

// A leaf, or an element that the dictionary lacks, that runs past this
// container's end, built as the end cuts it (an unknown one prints its
// lines) with the input left at the start of its data, where a search
// starts. Only a text takes its bytes; it gives them back.
void Master::readLeafCut(ReadContext& ctx, const Head& head, std::uint64_t size, Gathered& found) const {
  Input& input = ctx.input;
  const std::uint64_t start = input.position();
  const std::uint64_t held = std::min(size, input.remaining());
  const Definition* definition = head.definition;
  std::optional<Ref> child;
  switch (definition == nullptr ? 0 : definition->type) {
    case 0:
      printUnknown(ctx, head, size);
      break;
    case BINARY:
      child = ctx.arena.make<Strings>(definition, Strings::Untaken{held}).second;
      break;
    case STRING:
    case UTF8: {
      found.release = true;
      const auto [text, ref] = ctx.arena.make<Strings>(definition, input, size);
      input.replay(reinterpret_cast<const std::uint8_t*>(text->text()), static_cast<std::size_t>(text->size()));
      child = ref;
      break;
    }
    case INT:
    case UINT:
    case FLOAT:
    case DATE:
      child = ctx.arena.make<Primitives>(definition, size, Primitives::CutShort{}).second;
      break;
    default:
      report(ctx, head.offset, kReportUnknownType);
      break;
  }
  if (child) found.add(*child, ctx.dictionary.codeOf(definition));
  if (ctx.places != nullptr) ctx.places->elementEnd(ctx.depth, start + held);
}

void Master::printUnknown(ReadContext& ctx, const Head& head, std::uint64_t size) const {
  const char* container = definition() != nullptr ? definition()->name.c_str() : ctx.rootName;
  ctx.out.write("unknown element fonud in <");
  ctx.out.write(container);
  ctx.out.write(">\nignore(");
  ctx.out.number(size);
  ctx.out.write(" bytes).");
  head.id.dump(ctx.out);
}

// A nested container of known size ends the input for its children at its
// declared end, or at this container's limit if that is nearer; its reader
// passes over to that limit whatever the children read. Only texts hold
// memory of their own, so a container is walked at its release only when
// a text lies somewhere below it: found learns whether one does.
Master::Ref Master::readNested(ReadContext& ctx, const Head& head, std::uint64_t size, Gathered& found) const {
  Input& input = ctx.input;
  if (ctx.places != nullptr) ctx.places->element(ctx.depth, head, head.definition);
  if (ctx.depth + 1 >= kMaxDepth) {
    input.skip(size);
    report(ctx, head.offset, kReportTooDeep);
    return ctx.arena.make<Master>(head.definition).second;
  }
  if (!head.sizeUnknown) input.pushLimit(size > ~input.position() ? ~std::uint64_t{0} : input.position() + size);
  ++ctx.depth;
  const auto [nested, ref] = ctx.arena.make<Master>(head.definition, ctx, size, head.sizeUnknown);
  --ctx.depth;
  if (!head.sizeUnknown) input.popLimit();
  if (nested->list() != nullptr && nested->list()->release) found.release = true;
  if (ctx.depth == 0 && head.definition->id == kEbmlId) ctx.fileIsEbml = true;
  return ref;
}

std::uint32_t Master::payloadSize() const {
  if (list() == nullptr) return 0;
  std::uint32_t sum = 0;
  Children(list()).forEachRun([&sum](const Definition*, std::uint64_t count, const auto& nodeAt) {
    for (std::uint64_t k = 0; k < count; ++k) sum += nodeAt(k)->encodedSize();
  });
  return sum;
}

namespace {
void printRun(Output& out, const Definition* first, std::uint64_t count) {
  if (count == 0) return;
  first->printHeader(out, false);
  out.write("...x");
  out.number(count);
  out.put('\n');
}
}  // namespace

void Master::print(std::FILE* out) const {
  Output output(out);
  print(output);
}

void Master::print(Output& out) const {
  Element::print(out);
  out.put('\n');
  if (list() == nullptr) return;
  const Definition* runFirst = nullptr;
  std::uint64_t runLength = 0;
  // A run of blocks folds without a look at its nodes; others print each.
  const auto fold = [&](const Definition* own, std::uint64_t count) {
    if (runLength == 0) runFirst = own;
    runLength += count;
  };
  Children(list()).forEachRun([&](const Definition* shared, std::uint64_t count, const auto& nodeAt) {
    if (shared != nullptr && shared->type == BINARY) return fold(shared, count);
    for (std::uint64_t k = 0; k < count; ++k) {
      const Element* node = nodeAt(k);
      if (node->definition()->type == BINARY) {
        fold(node->definition(), 1);
        continue;
      }
      printRun(out, runFirst, runLength);
      runLength = 0;
      node->print(out);
      out.put('\n');
    }
  });
  printRun(out, runFirst, runLength);
}

}  // namespace tarvok
