// Copies ranges of a file, by the kernel where it can.
#include "app/tarvok_range_copy.h"

#include <algorithm>

#ifdef __linux__
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

static_assert(sizeof(off_t) >= 8, "file offsets need 64 bits (_FILE_OFFSET_BITS=64)");
#endif

namespace tarvok {

namespace {
constexpr std::size_t kBuffer = std::size_t{8} << 20;
}  // namespace

RangeCopy::RangeCopy([[maybe_unused]] const char* path, FileReader& in, std::FILE* out) : in_(in), out_(out) {
#ifdef __linux__
  // Only between regular files: a pipe or a terminal takes the buffer.
  struct stat outStat {};
  if (::fstat(::fileno(out), &outStat) == 0 && S_ISREG(outStat.st_mode)) {
    inFd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    kernel_ = inFd_ >= 0;
  }
#endif
}

RangeCopy::~RangeCopy() {
#ifdef __linux__
  if (inFd_ >= 0) ::close(inFd_);
#endif
}

bool RangeCopy::copy(std::uint64_t offset, std::uint64_t length) {
  const std::uint64_t copied = kernel_ ? copyByKernel(offset, length) : 0;
  return copied == length || copyByBuffer(offset + copied, length - copied);
}

std::uint64_t RangeCopy::copyByKernel([[maybe_unused]] std::uint64_t offset, [[maybe_unused]] std::uint64_t length) {
  std::uint64_t copied = 0;
#ifdef __linux__
  if (std::fflush(out_) != 0) return 0;
  auto from = static_cast<off_t>(offset);
  while (copied < length) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length - copied, std::uint64_t{1} << 30));
    const ssize_t done = ::copy_file_range(inFd_, &from, ::fileno(out_), nullptr, want, 0);
    if (done <= 0) {
      // The system cannot (another file system, an old kernel): the buffer
      // copies from here on.
      if (done < 0 && errno != EINTR) kernel_ = false;
      if (done == 0 || !kernel_) break;
      continue;
    }
    copied += static_cast<std::uint64_t>(done);
  }
#endif
  return copied;
}

bool RangeCopy::copyByBuffer(std::uint64_t offset, std::uint64_t length) {
  if (buffer_.empty()) buffer_.resize(kBuffer);
  if (!in_.seek(offset)) return false;
  for (std::uint64_t left = length; left > 0;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_.size()));
    const std::size_t got = in_.read(buffer_.data(), want);
    if (got != want || std::fwrite(buffer_.data(), 1, got, out_) != got) return false;
    left -= got;
  }
  return true;
}

}  // namespace tarvok
