// Copies ranges of a file, by the kernel where it can.
#include "app/tarvok_range_copy.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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
    const int flags = ::fcntl(::fileno(out), F_GETFL);
    // On Linux pwrite to a descriptor opened with O_APPEND appends whatever offset it is given, so
    // outStart_ stays -1 there and patches() says no. The flush comes first so that lseek counts
    // bytes still in the stream's buffer.
    if (flags >= 0 && (flags & O_APPEND) == 0 && std::fflush(out) == 0)
      outStart_ = static_cast<std::int64_t>(::lseek(::fileno(out), 0, SEEK_CUR));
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
  // The buffer takes over exactly where the kernel stopped: after 3 of 10 bytes it copies the 7
  // from offset + 3.
  return copied == length || copyByBuffer(offset + copied, length - copied);
}

std::uint64_t RangeCopy::copyByKernel([[maybe_unused]] std::uint64_t offset, [[maybe_unused]] std::uint64_t length) {
  std::uint64_t copied = 0;
#ifdef __linux__
  // The kernel writes past the stream, so bytes still buffered in it would otherwise land after
  // the copied range.
  if (std::fflush(out_) != 0) return 0;
  auto from = static_cast<off_t>(offset);
  while (copied < length) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length - copied, std::uint64_t{1} << 30));
    // With no output offset given, the descriptor's own position is used and moved on, so the next
    // write follows the copied bytes.
    const ssize_t done = ::copy_file_range(inFd_, &from, ::fileno(out_), nullptr, want, 0);
    if (done <= 0) {
      // The system cannot (another file system, an old kernel): the buffer
      // copies from here on.
      if (done < 0 && errno != EINTR) kernel_ = false;
      // A result of 0 leaves kernel_ set: only the rest of this range goes to the buffer, and
      // later ranges try the kernel again. An interrupted call is repeated.
      if (done == 0 || !kernel_) break;
      continue;
    }
    copied += static_cast<std::uint64_t>(done);
  }
#endif
  return copied;
}

bool RangeCopy::patch([[maybe_unused]] std::uint64_t offset, [[maybe_unused]] const std::string& bytes) {
#ifdef __linux__
  if (outStart_ < 0) return false;
  const auto at = static_cast<off_t>(static_cast<std::uint64_t>(outStart_) + offset);
  // pwrite leaves the descriptor's position alone, so the next copy still goes to the end of the
  // run. A short write counts as a failure.
  return ::pwrite(::fileno(out_), bytes.data(), bytes.size(), at) == static_cast<ssize_t>(bytes.size());
#else
  return false;
#endif
}

bool RangeCopy::skip([[maybe_unused]] std::uint64_t length) {
#ifdef __linux__
  return ::lseek(::fileno(out_), static_cast<off_t>(length), SEEK_CUR) >= 0;
#else
  return false;
#endif
}

bool RangeCopy::copyByBuffer(std::uint64_t offset, std::uint64_t length) {
  // Allocated on first use and kept for later ranges; where the kernel copies everything it is
  // never needed.
  if (buffer_.empty()) buffer_.resize(kBuffer);
  if (!in_.seek(offset)) return false;
  for (std::uint64_t left = length; left > 0;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_.size()));
    const std::size_t got = in_.read(buffer_.data(), want);
    // A short read fails the copy before anything of that chunk is written, as the plan's later
    // offsets count on the full length.
    if (got != want || std::fwrite(buffer_.data(), 1, got, out_) != got) return false;
    left -= got;
  }
  return true;
}

namespace {
// The end of the run of copies that begins at pieces[first] (a copy, to be
// written at output offset at): the index past its last copy, the new bytes
// within it noted in patches. A copy that held holds ends the run.
std::size_t runEnd(const std::vector<FixPiece>& pieces, std::size_t first, std::uint64_t at, const HeldRange& held,
                   std::vector<std::size_t>& patches) {
  std::size_t last = first;
  std::uint64_t inputEnd = pieces[first].offset + pieces[first].length;
  at += pieces[first].length;
  while (last + 2 < pieces.size()) {
    const FixPiece& bytes = pieces[last + 1];
    const FixPiece& next = pieces[last + 2];
    // The input bytes skipped must be as many as the new bytes. After a copy of 100..200 and 8 new
    // bytes, a copy from 208 joins the run, while one from 210 ends it.
    if (bytes.bytes.empty() || !next.bytes.empty() || next.offset != inputEnd + bytes.bytes.size()) break;
    if (held.holds(next, at + bytes.bytes.size())) break;
    at += bytes.bytes.size() + next.length;
    patches.push_back(last + 1);
    inputEnd = next.offset + next.length;
    last += 2;
  }
  return last + 1;
}
}  // namespace

bool carryOutPlan(const FixPlan& plan, const char* path, FileReader& in, std::FILE* out, const HeldRange& held) {
  // Large pieces, written unbuffered.
  std::setvbuf(out, nullptr, _IONBF, 0);
  RangeCopy ranges(path, in, out);
  const std::vector<FixPiece>& pieces = plan.pieces;
  std::uint64_t written = 0;
  std::uint64_t skipping = 0;  // bytes of pieces held, passed over at once before the next write
  std::vector<std::size_t> patches;
  for (std::size_t k = 0; k < pieces.size();) {
    const FixPiece& piece = pieces[k];
    if (held.holds(piece, written)) {
      skipping += piece.size();
      written += piece.size();
      ++k;
      continue;
    }
    // Neighbouring held pieces are passed over with one seek. Held pieces at the very end need
    // none, since no write follows them.
    if (skipping > 0 && !ranges.skip(std::exchange(skipping, 0))) return false;
    if (!piece.bytes.empty()) {
      if (std::fwrite(piece.bytes.data(), 1, piece.bytes.size(), out) != piece.bytes.size()) return false;
      written += piece.bytes.size();
      ++k;
      continue;
    }
    patches.clear();
    const std::size_t end = ranges.patches() ? runEnd(pieces, k, written, held, patches) : k + 1;
    const FixPiece& last = pieces[end - 1];
    // Spans the gaps too: the input's old bytes there are copied as placeholders, and as each gap
    // is as long as its new bytes, length is also the run's size in the output.
    const std::uint64_t length = last.offset + last.length - piece.offset;
    if (!ranges.copy(piece.offset, length)) return false;
    // Only after the copy, which would overwrite them. With written 50 and a run starting at input
    // offset 100, new bytes that follow a copy ending at 200 go to 50 + (200 - 100) = 150.
    for (const std::size_t p : patches)
      if (!ranges.patch(written + (pieces[p - 1].offset + pieces[p - 1].length - piece.offset), pieces[p].bytes))
        return false;
    written += length;
    k = end;
  }
  return std::fflush(out) == 0 && std::ferror(out) == 0;
}

}  // namespace tarvok
