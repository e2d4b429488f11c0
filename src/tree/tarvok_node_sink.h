// Where the child reader puts what it reads: a sink that keeps each element
// as a node of the tree, or one that keeps nothing, for a listener alone.
// The reader reads the same way into either; a sink decides only whether
// a node is made and whether data the reader itself does not need is taken
// or passed over.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/tarvok_dictionary.h"
#include "codec/tarvok_input.h"
#include "tree/tarvok_node_arena.h"
#include "tree/tarvok_primitives.h"
#include "tree/tarvok_strings.h"

namespace tarvok {

class Master;

// The children of one container while it is read, as runs of references.
struct Gathered {
  std::vector<NodeArena::Run> runs;
  std::uint64_t count = 0;
  bool release = false;  // a text lies among the children or somewhere below them

  // Makes sure that the next add() needs no memory, so that it cannot fail.
  void makeRoom() {
    if (runs.size() == runs.capacity()) runs.reserve(2 * runs.size() + 8);
  }
  // Appends ref, a node whose definition has the given code, to the last
  // run when it continues its step, and the run has the code or is short: a
  // short run takes another code and becomes mixed, so that children of
  // alternating kinds cannot cost a run each. Else ref starts a new run.
  // Inlined always: it runs for every element the tree keeps.
  [[gnu::always_inline]] void add(NodeArena::Ref ref, std::uint8_t tag) {
    using Run = NodeArena::Run;
    constexpr std::uint64_t kShortRun = 4;
    if (!runs.empty()) {
      Run& run = runs.back();
      const std::uint64_t inRun = count - run.start;
      const bool continues = inRun == 1 ? ref > run.first && ref - run.first <= Run::kMaxStep
                                        : std::uint64_t{run.first} + inRun * run.step == ref;
      if (continues && (run.tag == tag || run.tag == Run::kMixed || inRun < kShortRun)) {
        if (inRun == 1) run.step = (ref - run.first) & Run::kMaxStep;
        if (run.tag != tag) run.tag = Run::kMixed;
        ++count;
        return;
      }
    }
    runs.push_back({count, ref, 0, tag});
    ++count;
  }
  void clear() {
    runs.clear();
    count = 0;
    release = false;
  }
};

// What a sink does, as the child reader calls it (both sinks below):
//   openContainer(definition), closeContainer(): a container's children
//     are about to be read; then they have been;
//   childlessContainer(definition): a container kept without children
//     (nested too deep);
//   block(definition, input, size): a sound BINARY of more than 8 bytes, or
//     of unknown size, whose data is taken or passed over, to the input's
//     limit at the latest;
//   smallBinary(definition, taken): a sound BINARY of at most 8 bytes, whose
//     taken bytes the reader read;
//   cutBinary(definition, held): a BINARY cut by its container's end, of
//     which the input held held bytes;
//   cutNumber(definition, size): a number cut by its container's end, or
//     by the input's;
//   number(definition, value, size): a number of at most 8 bytes, read whole;
//   wideNumber(definition, input, size, sizeUnknown): a number of more than
//     8 bytes, or of unknown size, read from input; returns it unsigned;
//   text(definition, input, size, cut, wanted): a STRING or UTF8 of size
//     bytes; with cut, its container's end cuts it, and whatever it takes
//     goes back to the input. Returns the text where it was read; wanted:
//     a listener asks for it.

// Keeps every element in the root's tree: a node in the arena for each,
// each container's children gathered, depth by depth, until the container
// ends and its list is kept.
class KeepingSink {
 public:
  KeepingSink(Master& root, NodeArena& arena, int maxDepth);
  ~KeepingSink();
  KeepingSink(const KeepingSink&) = delete;
  KeepingSink& operator=(const KeepingSink&) = delete;

  // The root's children, once the file is read.
  void finish();
  // Memory ran out: releases every node gathered and not yet kept.
  void releasePending();

  void openContainer(const Definition* definition);
  void closeContainer();
  void childlessContainer(const Definition* definition);
  void block(const Definition* definition, Input& input, std::uint64_t size) { make<Strings>(definition, input, size); }
  void smallBinary(const Definition* definition, std::uint64_t taken) {
    make<Strings>(definition, Strings::Untaken{taken});
  }
  void cutBinary(const Definition* definition, std::uint64_t held) {
    make<Strings>(definition, Strings::Untaken{held});
  }
  void cutNumber(const Definition* definition, std::uint64_t size) {
    make<Primitives>(definition, size, Primitives::CutShort{});
  }
  void number(const Definition* definition, std::uint64_t value, std::uint64_t size) {
    make<Primitives>(definition, Primitives::Whole{value, size});
  }
  std::uint64_t wideNumber(const Definition* definition, Input& input, std::uint64_t size, bool sizeUnknown) {
    return make<Primitives>(definition, input, size, sizeUnknown)->uintValue();
  }
  std::optional<std::string_view> text(const Definition* definition, Input& input, std::uint64_t size, bool cut,
                                       bool wanted);

 private:
  // Every node, once built, is recorded where a release finds it: its
  // container's gathering has room for it before it is built.
  template <class Node, class... Args>
  [[gnu::always_inline]] Node* make(const Definition* definition, Args&&... args) {
    found_->makeRoom();
    const auto [node, ref] = arena_.make<Node>(definition, std::forward<Args>(args)...);
    found_->add(ref, dictionary_.codeOf(definition));
    return node;
  }

  NodeArena& arena_;
  const Dictionary& dictionary_;
  // Children gathered at each depth before they move, exactly sized, into
  // the arena; reused from container to container.
  std::vector<Gathered> gathered_;
  // The containers open, the root first, and the innermost's gathering.
  std::vector<Master*> open_;
  Gathered* found_;
};

// Keeps nothing: data the reader does not need is passed over, and a text
// is read only for a listener, into the one text it holds.
class PassingSink {
 public:
  void openContainer(const Definition*) {}
  void closeContainer() {}
  void childlessContainer(const Definition*) {}
  void block(const Definition*, Input& input, std::uint64_t size) { input.skip(size); }
  void smallBinary(const Definition*, std::uint64_t) {}
  void cutBinary(const Definition*, std::uint64_t) {}
  void cutNumber(const Definition*, std::uint64_t) {}
  void number(const Definition*, std::uint64_t, std::uint64_t) {}
  std::uint64_t wideNumber(const Definition* definition, Input& input, std::uint64_t size, bool sizeUnknown) {
    return Primitives(definition, input, size, sizeUnknown).uintValue();
  }
  std::optional<std::string_view> text(const Definition* definition, Input& input, std::uint64_t size, bool cut,
                                       bool wanted);

 private:
  // The text last read for a listener: its bytes stay until the next.
  std::optional<Strings> lastText_;
};

}  // namespace tarvok
