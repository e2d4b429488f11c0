// The layout of a fix: turns the facts of the reader's pass into the plan,
// the output file as pieces of new bytes and ranges of the input, in steps
// (the Clusters written, the Duration, the Cues' blocks, the EBML header and
// the Info rewritten, the SeekHead, the positions, the Cues), and says what
// it changed. The Clusters follow the Tracks, and the Cues the Clusters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "codec/tarvok_definition.h"
#include "fix/tarvok_fix_facts.h"
#include "fix/tarvok_fix_plan.h"

namespace tarvok {

// The plan of the output that facts describe; read gives the bytes of the
// EBML header's and the Info's data where they are kept. With
// clustersLaidOut, the Clusters were laid out (layOutCluster) and written
// as each ended: their pieces are left out, their bytes counted.
FixPlan layOutFix(const FixFacts& facts, const ReadRange& read, const FixOptions& options,
                  bool clustersLaidOut = false);

// Adds to plan the pieces of cluster as the plan of its facts lays it out
// (none where it is left out), once it has ended: a Cluster's pieces hang
// on its own facts alone.
void layOutCluster(const FixFacts::Cluster& cluster, FixPlan& plan);

// How many bytes of the output precede its first Cluster, as the plan of
// facts will lay them out when it has a Duration and Cues (as every fix of
// a file with blocks has), and when nothing read later goes in front: known
// once the first Cluster begins, where Clusters can start to be copied.
std::uint64_t fixFrontSize(const FixFacts& facts, const ReadRange& read, const FixOptions& options);

// What the layout did, for its words.
struct FixSummary {
  std::size_t clustersWritten = 0;
  unsigned sizesSet = 0;  // Clusters whose unknown size was set
  double duration = 0;    // ticks
  std::size_t cues = 0;
  bool byKeyframes = false;
  std::size_t seeks = 0;
  unsigned version = 1;               // the output's DocTypeVersion
  unsigned offsetsLeftOut = 0;        // Clusters whose Position or PrevSize was left out
  std::size_t statisticsLeftOut = 0;  // SimpleTags that stated the old length, left out
  std::size_t untimedClusters = 0;    // Clusters left out whose Timecode damage took
  std::size_t untimedBlocks = 0;      // and their blocks
};

// Adds to plan the changes that facts and summary tell of, in words, and
// whether damage was left out.
void describeFix(const FixFacts& facts, const FixSummary& summary, FixPlan& plan);

// Adds to plan the master at offset (definition: what it is, null where the
// dictionary lacks it; id: its ID) whose CRC-32 did not match: it is copied as it was,
// and the input was damaged.
void describeCrcMismatch(const FixFacts& facts, std::uint64_t offset, const Definition* definition, std::uint64_t id,
                         FixPlan& plan);

}  // namespace tarvok
