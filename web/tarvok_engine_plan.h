// A fix's plan handed over to the host: as JSON lines, {"copy":[offset,
// length]} and {"bytes":"base64"} after a head of its changes, or, where the
// host offers a file, written into it (OutputFile).
#pragma once

#include <emscripten/em_macros.h>

#include "fix/tarvok_fix_facts.h"
#include "fix/tarvok_fix_plan.h"
#include "tarvok_engine_output.h"

// Takes a piece of the engine's output for the host (Module.tarvokWrite):
// a dump's, findings' or a plan's bytes.
extern "C" void hostWrite(const char* bytes, double size) EM_IMPORT(hostWrite);

namespace tarvok::engine {

// A growing source's Clusters, handed over as each ends, so that the host
// can carry them out while the recording goes on: a line
// {"cluster":[piece,...]} for each Cluster written, the same pieces kept in
// order, to be matched with the plan's at the end; or, where the host
// offers a file, each Cluster written into it, counted with its bytes.
struct StreamedClusters {
  tarvok::FixPlan pieces;
  OutputFile* output = nullptr;
  std::size_t count = 0;
  std::uint64_t bytes = 0;
  void ended(const tarvok::FixFacts& facts);
  // Whether the plan's Clusters are the pieces handed over.
  bool match(const tarvok::FixPlan& plan) const;
};

// Writes plan into the host's file (output, where the host offers one):
// then hands over its head and a line {"written":size}; else the plan
// itself, a growing source's Clusters as the line {"clusters":true} where
// they were handed over as they came. False where the plan left its
// Clusters out, but could not be written: the input is to be read again.
bool writeOrHandOver(const tarvok::FixPlan& plan, const tarvok::ReadRange& read, OutputFile* output,
                     const StreamedClusters* streamed, bool growing);

}  // namespace tarvok::engine
