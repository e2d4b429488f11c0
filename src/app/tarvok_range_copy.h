// Copies ranges of the fix's input into its output: by the kernel where the
// system offers it (copy_file_range on Linux, between two regular files),
// else through one large buffer. A copy of gigabytes then costs a copy.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "codec/tarvok_file_reader.h"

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
};

}  // namespace tarvok
