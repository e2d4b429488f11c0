// A fix written by the engine straight into the host's output file, where
// the host offers one (a browser's origin private file system): the host
// copies the input from the first Cluster on into the file as the engine
// reads it, at the place the plan will give it, and the engine writes the
// new bytes over that copy, each Cluster's as it ends where the input is a
// recording read as it is made. No Blob of slices is made: a copy of
// gigabytes costs what its writing costs.
#pragma once

#include <cstdint>
#include <vector>

#include "fix/tarvok_fix_facts.h"
#include "fix/tarvok_fix_plan.h"

namespace tarvok::engine {

class OutputFile {
 public:
  // Told when the first Cluster begins: where it stands in the input, and
  // where the plan will put it. With eager (a recording read as it is
  // made), the host copies the input from there on at once; else once
  // reach() finds the Clusters dense.
  void firstCluster(std::uint64_t inputAt, std::uint64_t outputAt, bool eager);
  // Told as each later Cluster begins, with how many began so far. The copy
  // pays where Clusters are many and small (a recording's Blob would take
  // two slices for each); where they are large (a film's), a few slices
  // cost less than writing the film again, and nothing is copied.
  void reach(std::uint64_t offset, std::size_t clusters);
  // A Cluster, laid out alone as it ends: its new bytes go over the copy at
  // once (before the copy begins, once it does). A Cluster whose copies are
  // not where the copy put them, or whose new bytes would go where the copy
  // has not reached, ends the writing of Clusters as they come.
  void clusterEnded(FixPlan cluster);
  bool wroteClusters() const { return wroteClusters_; }
  bool clustersFailed() const { return clustersFailed_; }
  // Writes the plan into the file, and tells the host its size: every
  // piece that the copy does not hold is written, a copy read again from
  // the input. clustersHeld: the plan's Clusters are those clusterEnded()
  // wrote. False where the plan cannot be written so (the copy did not
  // reach, much of the input would be read again, a write failed): the
  // host drops the file, and the plan is handed over instead.
  bool writePlan(const FixPlan& plan, const ReadRange& read, bool clustersHeld);

 private:
  // Whether the copy holds piece (a copy of the input) at output offset at,
  // the input read up to covered.
  bool holds(const FixPiece& piece, std::uint64_t at, std::uint64_t covered) const;
  bool copyAgain(const FixPiece& piece, std::uint64_t at, const ReadRange& read) const;
  void writeCluster(const FixPlan& cluster);

  // The host copies the input from inputAt on to outputAt on as it reads.
  void begin();

  enum class Copy { kUndecided, kCopying, kNever };
  Copy copy_ = Copy::kUndecided;
  bool planned_ = false;  // the first Cluster began
  std::uint64_t inputAt_ = 0;
  std::uint64_t outputAt_ = 0;
  std::uint64_t next_ = 0;        // where the next Cluster goes
  std::vector<FixPlan> waiting_;  // Clusters that ended before the copy began
  bool wroteClusters_ = false;
  bool clustersFailed_ = false;
};

}  // namespace tarvok::engine
