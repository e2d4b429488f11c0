// Container elements and the root of each file's tree, which the child
// reader builds in one forward pass.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "codec/tarvok_input.h"
#include "tree/tarvok_element.h"
#include "tree/tarvok_node_arena.h"
#include "tree/tarvok_node_sink.h"
#include "tree/tarvok_read_context.h"

namespace tarvok {

class Master : public Element {
 public:
  // Containers this deep keep no children; their data is passed over. This
  // bounds every recursion over a tree, whatever the file.
  static constexpr int kMaxDepth = tarvok::kMaxDepth;

  // The root of a file's tree: opens path, reads the whole file into the
  // tree and closes it. Diagnostics go to out while reading. A path that
  // cannot be opened or read gives a root without children, silently. When
  // memory runs out, all that was read is released and std::bad_alloc
  // propagates.
  Master(const char* path, std::FILE* out);
  // The root of a tree read from input; name stands for it in diagnostics.
  // Memory running out is handled as above. places, when given, is told
  // where each element and each piece of damage lies (listen() tells it
  // without building a tree).
  Master(Input& input, const char* name, Output& out, Places* places = nullptr);
  Master(Input& input, const char* name, std::FILE* out);
  // A nested container, whose children the reader keeps once read.
  explicit Master(const Definition* definition) : Element(definition) {}
  ~Master() override;

  int childCount() const { return list() == nullptr ? 0 : static_cast<int>(list()->count); }
  // The child at index, 0 <= index < childCount(), in file order.
  const Element* child(int index) const { return Children(list())[static_cast<std::size_t>(index)]; }

  // Sum of the children's encodedSize() (32-bit arithmetic).
  std::uint32_t payloadSize() const override;
  // The header and "\n" (the root has no header), then one line per child,
  // with each run of consecutive BINARY children folded into one line named
  // after its first child: "...x<count>". The parent ends the block's last
  // line, so a nested block is followed by an empty line.
  void print(Output& out) const override;
  void print(std::FILE* out) const;

 private:
  friend class KeepingSink;
  using Ref = NodeArena::Ref;

  void readRoot(Input& input, const char* name, Output& out, Places* places);
  // Moves the gathered references into the arena, behind a list that names
  // them; the gathering is left empty.
  void keepChildren(NodeArena& arena, Gathered& found);

  // A container's children, in the root's arena: the arena, which the root
  // owns through its list, and the runs of references in file order. The
  // element's word holds the list's address; null for a container without
  // children (the root always has a list).
  struct ChildList {
    NodeArena* arena;
    std::size_t count;
    const NodeArena::Run* runs;
    std::size_t runCount;
    bool release;  // some child's destructor has something to do
  };
  const ChildList* list() const { return lowPointer<const ChildList>(); }
  static void releaseChildren(const ChildList& children);

  // The children of a list, with its fields and the arena's block table in
  // hand: a pass over millions of them loads each once. Each run's children
  // share one definition, whose code is its tag, so a run of blocks folds
  // without a look at its nodes.
  class Children {
   public:
    explicit Children(const ChildList* list)
        : resolver_(*list->arena), runs_(list->runs), runCount_(list->runCount), count_(list->count) {}
    // The child at index, found among the runs by halving.
    const Element* operator[](std::size_t index) const {
      const NodeArena::Run* run = std::upper_bound(runs_, runs_ + runCount_, index,
                                                   [](std::size_t at, const auto& r) { return at < r.start; }) -
                                  1;
      return node(*run, index - run->start);
    }
    // Calls visit(definition, count, nodeAt) for each run, in file order:
    // definition is the one its children share, null when they differ;
    // nodeAt(k) is the run's child k.
    template <class Visit>
    void forEachRun(Visit visit) const {
      const Dictionary& dictionary = Dictionary::instance();
      for (std::size_t r = 0; r < runCount_; ++r) {
        const NodeArena::Run& run = runs_[r];
        const std::uint64_t end = r + 1 < runCount_ ? runs_[r + 1].start : count_;
        const Definition* shared = run.tag == NodeArena::Run::kMixed ? nullptr : dictionary.byCode(run.tag);
        visit(shared, end - run.start, [&](std::uint64_t k) { return node(run, k); });
      }
    }

   private:
    // Every node's Element part starts its storage: single inheritance.
    const Element* node(const NodeArena::Run& run, std::uint64_t k) const {
      return static_cast<const Element*>(resolver_.at(static_cast<Ref>(run.first + k * run.step)));
    }

    NodeArena::Resolver resolver_;
    const NodeArena::Run* runs_;
    std::size_t runCount_;
    std::size_t count_;
  };
};

}  // namespace tarvok
