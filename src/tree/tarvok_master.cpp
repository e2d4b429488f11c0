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

// The report line names the child reader's source file, whatever the build
// calls it.
constexpr std::string_view kSourceName = "tarvok_master.cpp";

// Whether an element of the type has a destructor with work to do.
bool holdsResources(std::int32_t type) { return type == MASTER || type == STRING || type == UTF8; }

// Prints a report line with code.
void printReport(ReadContext& ctx, int code) {
  ctx.out.mark(Output::Mark::kReport);
  ctx.out.format("[report] %.*s(%8d)\n", static_cast<int>(kSourceName.size()), kSourceName.data(), code);
}
// A report line for what the reader met at offset that is not damage.
void report(ReadContext& ctx, std::uint64_t offset, int code) {
  printReport(ctx, code);
  if (ctx.places != nullptr) ctx.places->report(offset, code);
}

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

}  // namespace

// What the reader learnt from an element's ID and size fields. The fields
// after damage are set once both fields are read whole, and read only then:
// a head is made for every element, so they are not set twice.
struct Master::Head : ElementHead {
  Damage damage = Damage::kNone;
  bool nothingRead = false;      // the container's data ended where this head would begin
  const Definition* definition;  // null when the dictionary lacks the ID
  std::uint64_t length;          // bytes of both fields
  std::uint64_t dataSize;        // for a child of unknown size, to the container's end
  bool sizeUnknown;
};

// The container whose children are read, as its reader sees it.
struct Master::Scope {
  Recovery recovery;
  bool sizeUnknown;
  std::uint64_t end;  // where a child may end at the latest
};

Master::Master(const char* path, std::FILE* out) : Element(nullptr) {
  Input input(path);
  if (!input.isOpen()) return;
  Output output(out);
  readRoot(input, path, output, nullptr, true);
}

Master::Master(Input& input, const char* name, Output& out, Places* places, bool keepTree) : Element(nullptr) {
  readRoot(input, name, out, places, keepTree);
}

Master::Master(Input& input, const char* name, std::FILE* out) : Element(nullptr) {
  Output output(out);
  readRoot(input, name, output, nullptr, true);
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
void Master::readRoot(Input& input, const char* name, Output& out, Places* places, bool keepTree) {
  auto arena = std::make_unique<NodeArena>();
  ReadContext ctx{input, *arena, Dictionary::instance(), out, name, 0, false, {}, places, {}, 0, keepTree, {}, {}};
  ctx.gathered.resize(static_cast<std::size_t>(kMaxDepth) + 1);
  ctx.opened.reserve(static_cast<std::size_t>(kMaxDepth) + 1);
  ctx.opened.push_back({0, nullptr, input.limit()});
  ctx.leads = places != nullptr && places->wantsLeads();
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
// one damaged child does not misalign its siblings.
void Master::readElements(ReadContext& ctx, std::uint64_t budget, bool sizeUnknown, Gathered& found) const {
  // Where a child may end at the latest: this container's declared end, or
  // the limit when its size is unknown. The budget counts down to it.
  const Scope scope{Recovery(definition()), sizeUnknown,
                    sizeUnknown ? ctx.input.limit() : ctx.input.position() + budget};
  while (budget > 0) {
    Head head;
    if (!readHead(ctx, scope, budget, found, head)) return;
    // Damage costs a test or two on the way of every element.
    if (head.damage == Damage::kNone) [[likely]] {
      const std::uint64_t spent = readElement(ctx, head, found);
      if (spent <= budget) [[likely]] {
        budget -= spent;
        continue;
      }
      head.damage = Damage::kChildPastEnd;
    }
    const std::optional<std::uint64_t> searched = meetDamage(ctx, scope.recovery, head, found);
    if (!searched) return;
    budget -= std::min(budget, *searched);
  }
}

// Reads an element's ID and size fields into head, finds its definition and
// decides, by recovery's rules, whether they are damaged (head.damage);
// found holds the children kept so far.
// False at the container's normal end: the end of the input in a container
// of unknown size (also inside a field), or an element that cannot stand in
// it.
bool Master::readHead(ReadContext& ctx, const Scope& scope, std::uint64_t budget, const Gathered& found,
                      Head& head) const {
  using Field = ElementHead::Field;
  Input& input = ctx.input;
  // A field cut by the end ends a container of unknown size normally; one
  // of known size ends cut short, with budget left.
  const auto broken = [&](Field field) {
    head.damage = field == Field::kCut ? Damage::kCutShort : Damage::kZeroByte;
    if (field == Field::kZeroByte && scope.recovery.isFileTop() && found.count == 0) checkLostStart(ctx, head);
    return field != Field::kCut || !scope.sizeUnknown;
  };
  if (input.atEnd()) {
    head.offset = input.position();
    head.nothingRead = true;
    return broken(Field::kCut);
  }
  if (const Field field = head.readId(input); field != Field::kWhole) return broken(field);
  const std::uint64_t id = head.id.value(false);
  if (scope.sizeUnknown && endsSizeUnknown(definition(), id)) {
    input.unread(head.id.length);  // the element belongs to an outer container
    return false;
  }
  if (scope.recovery.isStray(head.id)) return (head.damage = Damage::kStrayId), true;
  if (const Field field = head.readSize(input); field != Field::kWhole) return broken(field);
  head.length = head.ElementHead::length();
  head.definition = ctx.dictionary.findById(id);
  head.sizeUnknown = head.size.isUnknownSize();
  // A child of unknown size may run to the end of this container.
  head.dataSize = !head.sizeUnknown ? head.size.sizeValue() : budget > head.length ? budget - head.length : 0;
  // In a Cluster of unknown size, only its own children stand; block
  // payload read as elements after damage does not.
  if (scope.sizeUnknown && scope.recovery.isCluster() &&
      (head.damage = outOfPlaceInCluster(input, id, head.definition, head.sizeUnknown, head.dataSize, scope.end)) !=
          Damage::kNone) [[unlikely]]
    return true;
  if (!head.sizeUnknown && head.dataSize > scope.end - input.position())
    head.damage = scope.recovery.pastEnd(head.definition, scope.sizeUnknown, ctx.fileIsEbml);
  if (head.definition == nullptr && scope.recovery.isFileTop() && found.count == 0) [[unlikely]]
    checkLostStart(ctx, head);
  return true;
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
  Input& input = ctx.input;
  const Definition* definition = head.definition;
  const std::uint64_t size = head.dataSize;
  const bool small = !head.sizeUnknown && size <= 8;
  if (definition == nullptr) {
    std::uint64_t passed = size;
    if constexpr (!cut) {
      // A listener may know the element by the format's own rules.
      if (small && ctx.places != nullptr)
        data.number = readNumber(input, size);
      else
        passed = input.skip(size);
    }
    printUnknown(ctx, head, head.sizeUnknown ? passed : size);
    return std::nullopt;
  }
  switch (definition->type) {
    case BINARY: {
      if constexpr (cut) {
        if (!ctx.keepTree) return std::nullopt;
        return ctx.arena.make<Strings>(definition, Strings::Untaken{std::min(size, input.remaining())}).second;
      } else {
        if (!small) {
          if (ctx.leads) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(ctx.lead.size(), size));
            const long long got = input.peek(0, reinterpret_cast<std::uint8_t*>(ctx.lead.data()), want);
            data.lead = std::string_view(ctx.lead.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
          }
          if (!ctx.keepTree) return input.skip(size), std::nullopt;
          return ctx.arena.make<Strings>(definition, input, size).second;
        }
        // A CRC-32, a SeekID: read, for listeners, rather than passed over.
        const std::uint64_t start = input.position();
        data.number = readNumber(input, size);
        if (!ctx.keepTree) return std::nullopt;
        return ctx.arena.make<Strings>(definition, Strings::Untaken{input.position() - start}).second;
      }
    }
    case STRING:
    case UTF8: {
      if (!ctx.keepTree) {
        if constexpr (!cut) {
          if (ctx.places == nullptr) return input.skip(size), std::nullopt;
          ctx.lastText.reset();
          const Strings& text = ctx.lastText.emplace(definition, input, size);
          data.text = std::string_view(text.text(), static_cast<std::size_t>(text.size()));
        }
        return std::nullopt;
      }
      found.release = true;  // the text's block
      const auto [text, ref] = ctx.arena.make<Strings>(definition, input, size);
      if constexpr (cut)
        input.replay(reinterpret_cast<const std::uint8_t*>(text->text()), static_cast<std::size_t>(text->size()));
      else
        data.text = std::string_view(text->text(), static_cast<std::size_t>(text->size()));
      return ref;
    }
    case INT:
    case UINT:
    case FLOAT:
    case DATE: {
      if constexpr (cut) {
        if (!ctx.keepTree) return std::nullopt;
        return ctx.arena.make<Primitives>(definition, size, Primitives::CutShort{}).second;
      } else {
        return readNumberLeaf(ctx, head, small, data.number);
      }
    }
    default:
      report(ctx, head.offset, kReportUnknownType);
      return std::nullopt;
  }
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

// At the top of a file that has kept nothing, a zero byte where an ID or
// size begins, or an element that the dictionary lacks claiming more than
// the file holds, is taken for the loss of the file's first bytes where a
// Segment follows within the first 64 KiB: ctx then names it, and the
// damage is met by reading on there. Else head is read as it was.
void Master::checkLostStart(ReadContext& ctx, Head& head) const {
  const bool zeroByte = head.damage == Damage::kZeroByte;
  const bool unknownPastEnd = head.damage == Damage::kNone && head.definition == nullptr && !head.sizeUnknown &&
                              !holds(ctx.input, head.dataSize);
  if (!zeroByte && !unknownPastEnd) return;
  ctx.lostStartSegment = findLostSegment(ctx.input, head.offset + 1);
  if (ctx.lostStartSegment != 0 && unknownPastEnd) head.damage = Damage::kLostStart;
}

// Reads a child whose head is sound: builds it, passes on to its declared
// end whatever it read, and tells places. Returns the bytes it spans: its
// head and declared size, or for a child of unknown size what it read.
std::uint64_t Master::readElement(ReadContext& ctx, const Head& head, Gathered& found) const {
  Input& input = ctx.input;
  const std::uint64_t start = input.position();
  const bool container = head.definition != nullptr && head.definition->type == MASTER;
  found.makeRoom();  // the child, once built, must be recorded
  LeafData leafData;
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
    if (!container) ctx.places->element(ctx.depth, head, head.definition, leafData);
    ctx.places->elementEnd(ctx.depth, input.position());
  }
  return head.length + data;
}

// Meets the damage that head tells of: builds what a leaf cut by the
// container's end holds, and reports the damage. The container then stops
// (nothing returned), or searches and reads on where the search stops; the
// bytes from the damaged child's first byte to there are returned, for its
// budget.
std::optional<std::uint64_t> Master::meetDamage(ReadContext& ctx, const Recovery& recovery, const Head& head,
                                                Gathered& found) const {
  Input& input = ctx.input;
  // A zero byte is taken as a field of one byte: the last byte taken.
  const std::uint64_t fault = head.damage == Damage::kZeroByte ? input.position() - 1 : head.offset;
  // The search starts one byte after the damaged child's first; after a cut
  // leaf, at its data, where the next block stands when its size is wrong.
  std::uint64_t searchFrom = head.offset + 1;
  if (head.damage == Damage::kLeafPastEnd) {
    searchFrom = input.position();
    readCutLeaf(ctx, head, found);
  }
  printReport(ctx, kReportDamage);
  std::optional<std::uint64_t> spent;
  std::optional<std::uint64_t> resume;
  if (ctx.lostStartSegment != 0) {
    spent = readOnAtLostStart(ctx, head);
    resume = input.position();
  } else if (recovery.searchesAfter(head.damage, ctx.fileIsEbml)) {
    // The bytes taken since searchFrom (a damaged child's ID and size
    // fields) are put back.
    input.unread(static_cast<unsigned>(input.position() - searchFrom));
    const bool resumed = findReadingPoint(input, ctx.tracks);
    if (resumed) resume = input.position();
    if (resumed || !recovery.stopsAfterFruitlessSearch()) spent = input.position() - head.offset;
  }
  if (ctx.places != nullptr) ctx.places->damage(damageReport(ctx, head, fault, resume));
  return spent;
}

// What a listener is told of the damage that head tells of.
DamageReport Master::damageReport(const ReadContext& ctx, const Head& head, std::uint64_t fault,
                                  std::optional<std::uint64_t> resume) const {
  const auto depth = static_cast<std::size_t>(ctx.depth);
  const ReadContext::Opened& here = ctx.opened[depth];
  DamageReport report;
  report.kind = head.damage;
  report.offset = fault;
  report.metIn = definition();
  report.container = here.definition;
  report.containerEnd = here.end;
  report.resume = resume;
  switch (head.damage) {
    case Damage::kZeroByte:
    case Damage::kStrayId:
    case Damage::kOutOfPlace:
      break;
    case Damage::kCutShort:
      if (head.nothingRead && depth > 0) {
        // The container's own data is cut short: it claims too much.
        const ReadContext::Opened& outer = ctx.opened[depth - 1];
        report.claimant = DamageReport::Claimant{here.offset, here.definition, true};
        report.container = outer.definition;
        report.containerEnd = outer.end;
      } else if (!head.nothingRead) {
        report.claimant = DamageReport::Claimant{head.offset, nullptr, false};
      }
      break;
    default:
      report.claimant = DamageReport::Claimant{head.offset, head.definition, true};
      break;
  }
  return report;
}

// Reads on at the Segment that follows a file's lost first bytes; from
// there on the file counts as EBML. Returns the bytes from the damaged
// element's first byte to the Segment.
std::uint64_t Master::readOnAtLostStart(ReadContext& ctx, const Head& head) const {
  Input& input = ctx.input;
  // The Segment may begin inside the damaged element's own fields.
  const std::uint64_t segment = ctx.lostStartSegment;
  if (segment < input.position())
    input.unread(static_cast<unsigned>(input.position() - segment));
  else
    input.skip(segment - input.position());
  ctx.lostStartSegment = 0;
  ctx.fileIsEbml = true;
  return input.position() - head.offset;
}

// A leaf, or an element that the dictionary lacks, that runs past this
// container's end, built as the end cuts it, with the input left at the
// start of its data.
void Master::readCutLeaf(ReadContext& ctx, const Head& head, Gathered& found) const {
  const std::uint64_t start = ctx.input.position();
  const std::uint64_t held = std::min(head.dataSize, ctx.input.remaining());
  if (ctx.places != nullptr) ctx.places->element(ctx.depth, head, head.definition, LeafData{});
  found.makeRoom();
  LeafData data;
  const std::optional<Ref> leaf = readLeaf<true>(ctx, head, found, data);
  if (leaf) found.add(*leaf, ctx.dictionary.codeOf(head.definition));
  if (ctx.places != nullptr) ctx.places->elementEnd(ctx.depth, start + held);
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

// A nested container of known size ends the input for its children at its
// declared end, or at this container's limit if that is nearer; its reader
// passes over to that limit whatever the children read. Only texts hold
// memory of their own, so a container is walked at its release only when
// a text lies somewhere below it: found learns whether one does.
std::optional<Master::Ref> Master::readNested(ReadContext& ctx, const Head& head, Gathered& found) const {
  Input& input = ctx.input;
  const std::uint64_t size = head.dataSize;
  if (ctx.places != nullptr) ctx.places->element(ctx.depth, head, head.definition, LeafData{});
  if (ctx.depth + 1 >= kMaxDepth) {
    input.skip(size);
    report(ctx, head.offset, kReportTooDeep);
    if (!ctx.keepTree) return std::nullopt;
    return ctx.arena.make<Master>(head.definition).second;
  }
  if (!head.sizeUnknown) input.pushLimit(size > ~input.position() ? ~std::uint64_t{0} : input.position() + size);
  ctx.opened.push_back({head.offset, head.definition, input.limit()});
  ++ctx.depth;
  std::optional<Ref> ref;
  if (ctx.keepTree) {
    const auto [nested, madeRef] = ctx.arena.make<Master>(head.definition, ctx, size, head.sizeUnknown);
    if (nested->list() != nullptr && nested->list()->release) found.release = true;
    ref = madeRef;
  } else {
    const Master passing(head.definition, ctx, size, head.sizeUnknown);  // keeps no child
  }
  --ctx.depth;
  ctx.opened.pop_back();
  if (!head.sizeUnknown) input.popLimit();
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
