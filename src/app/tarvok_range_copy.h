// Copies ranges of the fix's input into its output: by the kernel where the
// system offers it (copy_file_range on Linux, between two regular files),
// else through one large buffer. A copy of gigabytes then costs a copy.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/tarvok_early_copy.h"
#include "codec/tarvok_file_reader.h"
#include "fix/tarvok_fix_plan.h"

namespace tarvok {

class RangeCopy {
 public:
  // in: the input, opened at path; out: the output, written unbuffered.
  RangeCopy(const char* path, FileReader& in, std::FILE* out);
  ~RangeCopy();
  RangeCopy(const RangeCopy&) = delete;
  RangeCopy& operator=(const RangeCopy&) = delete;

  // Appends the input's length bytes at offset to the output; false when
  // either side fails.
  bool copy(std::uint64_t offset, std::uint64_t length);
  // Whether the kernel copies and bytes can be written over what was
  // copied (so that one long copy and a few patches cost less than many
  // short copies): not where the output only appends.
  bool patches() const { return kernel_ && outStart_ >= 0; }
  // Writes bytes over the output at offset (from where this copy began to
  // write), where it has already been written, leaving where the next copy
  // goes unmoved.
  bool patch(std::uint64_t offset, const std::string& bytes);
  // Moves where the next copy goes length bytes on, over what the output
  // already holds there.
  bool skip(std::uint64_t length);

 private:
  // By the kernel: how many bytes it copied (all, or fewer where the
  // system cannot, after which the buffer copies the rest).
  std::uint64_t copyByKernel(std::uint64_t offset, std::uint64_t length);
  bool copyByBuffer(std::uint64_t offset, std::uint64_t length);

  FileReader& in_;
  std::FILE* out_;
  std::vector<std::uint8_t> buffer_;
  int inFd_ = -1;  // the input for the kernel's copy; -1 where there is none
  bool kernel_ = false;
  std::int64_t outStart_ = -1;  // where the output stood when the copy began; -1: it only appends
};

// Carries plan out into out: its new bytes, and ranges of the input (in,
// opened at path). Where the kernel copies, a run of copies whose gaps in
// the input are new bytes of the same length (a Cluster's size field
// rewritten in place, Cluster after Cluster) goes as one copy of the whole
// run, and the new bytes are written over it. A copy that held says the
// output holds already is passed over.
bool carryOutPlan(const FixPlan& plan, const char* path, FileReader& in, std::FILE* out, const HeldRange& held = {});

}  // namespace tarvok
