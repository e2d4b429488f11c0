// What the child reader carries down while it builds one file's tree.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "codec/tarvok_dictionary.h"
#include "codec/tarvok_input.h"
#include "tree/tarvok_node_arena.h"

namespace tarvok {

// The children of one container while it is read, as runs of references.
struct Gathered {
  std::vector<NodeArena::Run> runs;
  std::uint64_t count = 0;
  bool release = false;  // some child has something to release: a text or a container

  // Appends ref: to the last run when it continues its step, else as a new run.
  void add(NodeArena::Ref ref) {
    if (!runs.empty()) {
      NodeArena::Run& run = runs.back();
      const std::uint64_t inRun = count - run.start;
      if (inRun == 1 && ref > run.first) {
        run.step = ref - run.first;
        ++count;
        return;
      }
      if (inRun > 1 && std::uint64_t{run.first} + inRun * run.step == ref) {
        ++count;
        return;
      }
    }
    runs.push_back({count, ref, 0});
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
  std::FILE* out;        // where diagnostics go while the file is read
  const char* rootName;  // stands for the root in diagnostics: the path as given
  int depth;             // depth of the container being read; the root is 0
  // Children gathered at each depth before they move, exactly sized, into
  // the arena; reused from container to container.
  std::vector<Gathered> gathered;
};

}  // namespace tarvok
