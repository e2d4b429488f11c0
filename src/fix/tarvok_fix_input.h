// The fix of one input: the reader's pass with a FixPlanner listening, and
// the plan it makes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codec/tarvok_input.h"
#include "fix/tarvok_fix_planner.h"
#include "tree/tarvok_crc_verifier.h"

namespace tarvok {

// kNoTracks and kNoBlocks: a Segment was read, but no whole Tracks, or no
// block of a declared track, so a copy would hold nothing to play.
enum class FixOutcome { kPlanned, kNotEbml, kMemory, kNoTracks, kNoBlocks };

// A CRC-32 that does not match, or one left for the caller to verify, and
// the change that says it does not match.
struct PendingCrc {
  CrcVerifier::Expected expected;
  FixChange change;
  bool mismatched = false;  // found not to match; else still to verify
};

// Reads input (a file's, which can be read again at any offset through
// read) and plans its fix into plan. kNotEbml when it holds nothing EBML:
// no Segment, and no EBML header. CRC-32s are verified as the input
// passes their bytes; or, given pending, those of large masters are only
// listed there, beside those found not to match, in the order their changes
// go into the plan, and the reading seeks over their data: the caller
// verifies them (see addCrcMismatch). watch, where given, is told of each
// Cluster as it begins and as it ends.
FixOutcome fixInput(Input& input, const FixPlanner::ReadRange& read, const FixOptions& options, FixPlan& plan,
                    std::vector<PendingCrc>* pending = nullptr, const FixPlanner::ClusterWatch& watch = {});
// Says in plan that pending's CRC-32 does not match.
void addCrcMismatch(const PendingCrc& pending, FixPlan& plan);

}  // namespace tarvok
