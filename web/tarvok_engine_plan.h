// A fix's plan handed over to the host: as JSON lines, {"copy":[offset,
// length]} and {"bytes":"base64"} after a head of its changes, or, where the
// host offers a file, written into it (OutputFile).
#pragma once

#include "fix/tarvok_fix_facts.h"
#include "fix/tarvok_fix_plan.h"
#include "tarvok_engine_output.h"

namespace tarvok::engine {

// A growing source's Clusters, handed over as each ends, so that the host
// can carry them out while the recording goes on: a line
// {"cluster":[piece,...]} for each Cluster written, or, where the host
// offers a file, the Cluster written into it; the same pieces kept in
// order, to be matched with the plan's at the end.
struct StreamedClusters {
  tarvok::FixPlan pieces;
  OutputFile* output = nullptr;
  void ended(const tarvok::FixFacts& facts);
  // Whether the plan's Clusters are the pieces handed over.
  bool match(const tarvok::FixPlan& plan) const;
};

// Writes plan into the host's file (output, where the host offers one):
// then hands over its head and a line {"written":size}; else the plan
// itself, a growing source's Clusters as the line {"clusters":true} where
// they were handed over as they came.
void writeOrHandOver(const tarvok::FixPlan& plan, const tarvok::ReadRange& read, OutputFile* output,
                     const StreamedClusters* streamed, bool growing);

}  // namespace tarvok::engine
