// A file's tree: the root that owns its arena and reads the file, the
// containers' child lists, their release and their printing.
#include "tree/tarvok_master.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "tree/tarvok_child_reader.h"

namespace tarvok {

namespace {
// Whether an element of the type has a destructor with work to do.
bool holdsResources(std::int32_t type) { return type == MASTER || type == STRING || type == UTF8; }
}  // namespace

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
  KeepingSink sink(*this, *arena, kMaxDepth);
  ReadContext ctx(input, out, name, places);
  try {
    readTop(ctx, sink);
  } catch (const std::bad_alloc&) {
    sink.releasePending();
    throw;
  }
  sink.finish();
  arena.release();  // the root's list owns it now
}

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
    if (shared != nullptr && shared->folds()) return fold(shared, count);
    for (std::uint64_t k = 0; k < count; ++k) {
      const Element* node = nodeAt(k);
      if (node->definition()->folds()) {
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
