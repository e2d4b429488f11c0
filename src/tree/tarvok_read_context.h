// What the child reader carries down while it builds one file's tree.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "codec/tarvok_dictionary.h"
#include "codec/tarvok_input.h"
#include "tree/tarvok_node_arena.h"
#include "tree/tarvok_path.h"
#include "tree/tarvok_places.h"
#include "tree/tarvok_recovery.h"
#include "tree/tarvok_strings.h"

namespace tarvok {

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
  void add(NodeArena::Ref ref, std::uint8_t tag) {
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

struct ReadContext {
  Input& input;
  NodeArena& arena;
  const Dictionary& dictionary;
  Output& out;           // where diagnostics go while the file is read
  const char* rootName;  // stands for the root in diagnostics: the path as given
  int depth;             // depth of the container being read; the root is 0
  bool fileIsEbml;       // the file's top level has kept an EBML header
  TrackNumbers tracks;   // declared so far, for the search after damage
  Places* places;        // told where things lie; null when no one asks
  // Children gathered at each depth before they move, exactly sized, into
  // the arena; reused from container to container.
  std::vector<Gathered> gathered;
  // Where the Segment of a file whose first bytes were lost begins, from
  // the damage that tells of it until the reader reads on there; 0 for none.
  std::uint64_t lostStartSegment = 0;
  // False when only the listener wants the file: nothing is kept, and data
  // is passed over as far as the reader's own rules allow.
  bool keepTree = true;
  // The containers being read, outermost (the file's top) first: what a
  // listener is told an element stands in, and a report of damage names.
  std::vector<OpenContainer> opened;
  // The container that ended last, as it was when it ended.
  OpenContainer closed;
  // Without a tree, the text last read for a listener: its bytes stay
  // until the next.
  std::optional<Strings> lastText;
  // What the leaf being read holds, for the listener.
  LeafData leafData;
  // Whether the listener wants leads, and the last one.
  bool leads = false;
  std::array<char, LeafData::kLeadBytes> lead{};
};

}  // namespace tarvok
