// The fix's Clusters, copied into its output on a thread of their own while
// the pass still reads, to where the plan will put them if what precedes
// them turns out as laid out when the first Cluster began. The plan, once
// made, decides: a piece of it that the early copy already holds is not
// written again, and every other piece is written over what the early copy
// left. So the copy of the Clusters costs little time beyond the pass.
// Linux only (copy_file_range, into a regular file); elsewhere it copies
// nothing and the plan is carried out whole.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "fix/tarvok_fix_facts.h"
#include "fix/tarvok_fix_plan.h"

namespace tarvok {

// The input's bytes from..to, held in the output from outAt on, and the
// new bytes written over them, by their offsets in the output.
struct HeldRange {
  std::uint64_t from = 0, to = 0, outAt = 0;
  std::map<std::uint64_t, std::string> patches;
  // Whether piece, written at output offset at, is held: a copy in place,
  // or new bytes written there.
  bool holds(const FixPiece& piece, std::uint64_t at) const {
    if (!piece.bytes.empty()) {
      const auto patch = patches.find(at);
      return patch != patches.end() && patch->second == piece.bytes;
    }
    if (piece.offset < from || piece.offset > to || piece.length > to - piece.offset || at < outAt ||
        at - outAt != piece.offset - from)
      return false;
    // New bytes written inside it were meant for another plan.
    const auto patch = patches.lower_bound(at);
    return patch == patches.end() || patch->first >= at + piece.length;
  }
};

class EarlyCopy {
 public:
  // in: the input's path; out: the output, a regular file, empty (none:
  // nothing is copied early).
  EarlyCopy(const char* in, std::FILE* out);
  ~EarlyCopy();
  EarlyCopy(const EarlyCopy&) = delete;
  EarlyCopy& operator=(const EarlyCopy&) = delete;

  // Starts copying the input from from on to the output at outAt (once;
  // not where the system cannot).
  void begin(std::uint64_t from, std::uint64_t outAt);
  // The pass has read the input up to to: the copy may go so far.
  void reach(std::uint64_t to);
  // A Cluster has ended: where its pieces, as the plan lays them out, keep
  // its size (a recording's Cluster whose 8-byte size field is set), its
  // new bytes are written over the copy once the copy has passed them, so
  // long as every Cluster before it did the same.
  void clusterEnded(const FixFacts::Cluster& cluster);
  // Copies on to the end of what plan takes from where the copy holds it,
  // waits for the copy, and says what it holds.
  HeldRange finish(const FixPlan& plan);
  // Cuts the output to size where the early copy went further; false where
  // it cannot.
  bool trim(std::uint64_t size);

 private:
  void run();
  void wake(std::uint64_t to, bool stop);
  // Writes the new bytes whose input the copy has passed; false on a failure.
  bool writePatches();

  // New bytes to write over the copy, at the input's offset.
  struct Patch {
    std::uint64_t at;
    std::string bytes;
  };

  int inFd_ = -1, outFd_ = -1;
  bool begun_ = false;
  std::uint64_t from_ = 0, outAt_ = 0;
  std::uint64_t notified_ = 0;  // the target last handed over, for the pass's side alone
  std::mutex mutex_;
  std::condition_variable wake_;
  bool inPlace_ = true;       // every Cluster so far kept its size, for the pass's side alone
  std::uint64_t target_ = 0;  // guarded by mutex_, as the four below
  std::uint64_t copied_ = 0;
  bool stop_ = false;
  std::deque<Patch> waiting_;                     // in the order of their offsets
  std::map<std::uint64_t, std::string> patched_;  // written, by their offsets in the output
  std::thread thread_;
};

}  // namespace tarvok
