// A file's tree: the root that owns its arena and reads the file, the
// containers' child lists, their release and their printing.
#include "tree/tarvok_master.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

namespace tarvok {

namespace {
// Whether an element of the type has a destructor with work to do.
bool holdsResources(std::int32_t type) { return type == MASTER || type == STRING || type == UTF8; }
}  // namespace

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
  ReadContext ctx{input, *arena, Dictionary::instance(), out, name, 0, false, {}, places, {}, 0, keepTree, {}, {}, {}, {}};
  ctx.gathered.resize(static_cast<std::size_t>(kMaxDepth) + 1);
  ctx.opened.reserve(static_cast<std::size_t>(kMaxDepth) + 1);
  ctx.opened.push_back(OpenContainer{0, 0, 0, kNoEnd, input.limit()});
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
