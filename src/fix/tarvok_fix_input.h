// The fix of one input: the reader's pass with a FixPlanner listening, and
// the plan it makes.
#pragma once

#include <optional>
#include <string>

#include "codec/tarvok_input.h"
#include "fix/tarvok_fix_planner.h"

namespace tarvok {

// kNoTracks and kNoBlocks: a Segment was read, but no whole Tracks, or no
// block of a declared track, so a copy would hold nothing to play.
enum class FixOutcome { kPlanned, kNotEbml, kMemory, kNoTracks, kNoBlocks };

// Reads input (a file's, which can be read again at any offset through
// read) and plans its fix into plan. kNotEbml when it holds nothing EBML:
// no Segment, and no EBML header.
FixOutcome fixInput(Input& input, const FixPlanner::ReadRange& read, const FixOptions& options, FixPlan& plan);

}  // namespace tarvok
