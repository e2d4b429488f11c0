// One input's fix: the pass, then the plan.
#include "fix/tarvok_fix_input.h"

#include <algorithm>
#include <new>

#include "codec/tarvok_element_table.h"
#include "codec/tarvok_output.h"
#include "tree/tarvok_listen.h"

namespace tarvok {

FixOutcome fixInput(Input& input, const FixPlanner::ReadRange& read, const FixOptions& options, FixPlan& plan) {
  try {
    FixPlanner planner;
    {
      Output nowhere(nullptr);
      listen(input, "", nowhere, planner);
    }
    const FixFacts& facts = planner.facts();
    // Not EBML only where nothing EBML was read: an EBML header whose claim
    // swallowed the Segment leaves no Tracks to read.
    if (!planner.hasSegment()) return facts.header.found ? FixOutcome::kNoTracks : FixOutcome::kNotEbml;
    const bool tracks = std::any_of(facts.kept.begin(), facts.kept.end(),
                                    [](const FixFacts::Child& kept) { return kept.id == kTracksId; });
    if (!tracks) return FixOutcome::kNoTracks;
    if (!facts.anyBlock) return FixOutcome::kNoBlocks;
    plan = planner.plan(read, options);
    return FixOutcome::kPlanned;
  } catch (const std::bad_alloc&) {
    return FixOutcome::kMemory;
  }
}

}  // namespace tarvok
