// Copies the Clusters early, on a thread, where the system lets the kernel
// copy between files.
#include "app/tarvok_early_copy.h"

#include <algorithm>
#include <system_error>

#ifdef __linux__
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tarvok {

namespace {
// The copy goes on in steps of this many bytes behind the pass.
constexpr std::uint64_t kStep = std::uint64_t{16} << 20;
}  // namespace

EarlyCopy::EarlyCopy([[maybe_unused]] const char* in, [[maybe_unused]] std::FILE* out) {
#ifdef __linux__
  struct stat outStat {};
  if (out == nullptr || ::fstat(::fileno(out), &outStat) != 0 || !S_ISREG(outStat.st_mode) || outStat.st_size != 0)
    return;
  inFd_ = ::open(in, O_RDONLY | O_CLOEXEC);
  if (inFd_ >= 0) outFd_ = ::fileno(out);
#endif
}

EarlyCopy::~EarlyCopy() {
  if (thread_.joinable()) {
    wake(0, true);
    thread_.join();
  }
#ifdef __linux__
  if (inFd_ >= 0) ::close(inFd_);
#endif
}

void EarlyCopy::begin(std::uint64_t from, std::uint64_t outAt) {
  if (begun_ || outFd_ < 0) return;
  begun_ = true;
  from_ = from;
  outAt_ = outAt;
  target_ = copied_ = notified_ = from;
  try {
    thread_ = std::thread(&EarlyCopy::run, this);
  } catch (const std::system_error&) {
    // No thread: the plan is carried out whole.
  }
}

void EarlyCopy::reach(std::uint64_t to) {
  if (thread_.joinable() && to >= notified_ + kStep) wake(to, false);
}

void EarlyCopy::wake(std::uint64_t to, bool stop) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    target_ = std::max(target_, to);
    stop_ = stop_ || stop;
  }
  notified_ = std::max(notified_, to);
  wake_.notify_one();
}

void EarlyCopy::run() {
#ifdef __linux__
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || target_ > copied_; });
    if (target_ <= copied_) return;  // stopped, all copied
    const std::uint64_t at = copied_, to = target_;
    lock.unlock();
    auto in = static_cast<off_t>(at);
    auto out = static_cast<off_t>(outAt_ + (at - from_));
    std::uint64_t done = 0;
    while (done < to - at) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(to - at - done, std::uint64_t{1} << 30));
      const ssize_t got = ::copy_file_range(inFd_, &in, outFd_, &out, want, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // the input ends, or the system cannot
      done += static_cast<std::uint64_t>(got);
    }
    lock.lock();
    copied_ = at + done;
    if (done < to - at) return;  // what was copied is held; the plan writes the rest
  }
#endif
}

HeldRange EarlyCopy::finish(const FixPlan& plan) {
  if (!thread_.joinable()) return {};
  // The end of the last piece that the copy would hold, were it copied.
  HeldRange whole{from_, ~std::uint64_t{0}, outAt_};
  std::uint64_t at = 0, end = from_;
  for (const FixPiece& piece : plan.pieces) {
    if (whole.holds(piece, at)) end = std::max(end, piece.offset + piece.length);
    at += piece.size();
  }
  wake(end, true);
  thread_.join();
  const std::lock_guard<std::mutex> lock(mutex_);
  return {from_, copied_, outAt_};
}

bool EarlyCopy::trim([[maybe_unused]] std::uint64_t size) {
#ifdef __linux__
  struct stat outStat {};
  if (!begun_) return true;
  if (::fstat(outFd_, &outStat) != 0) return false;
  return static_cast<std::uint64_t>(outStat.st_size) <= size || ::ftruncate(outFd_, static_cast<off_t>(size)) == 0;
#else
  return true;
#endif
}

}  // namespace tarvok
