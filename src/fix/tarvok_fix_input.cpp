// One input's fix: the pass, then the plan.
#include "fix/tarvok_fix_input.h"

#include <new>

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
    if (!planner.hasSegment()) return FixOutcome::kNotEbml;
    plan = planner.plan(read, options);
    return FixOutcome::kPlanned;
  } catch (const std::bad_alloc&) {
    return FixOutcome::kMemory;
  }
}

}  // namespace tarvok
