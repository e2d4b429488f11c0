// Copies the Clusters early, on a thread, where the system lets the kernel
// copy between files.
#include "app/tarvok_early_copy.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "fix/tarvok_fix_layout.h"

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
  // Leaving here keeps outFd_ at -1, on which begin() returns, so no thread starts and the later
  // calls have nothing to do.
  if (out == nullptr || ::fstat(::fileno(out), &outStat) != 0 || !S_ISREG(outStat.st_mode) || outStat.st_size != 0)
    return;
  inFd_ = ::open(in, O_RDONLY | O_CLOEXEC);
  // Set only once the input is open, so outFd_ alone tells that both are there. It is borrowed
  // from out, hence the destructor closes inFd_ alone.
  if (inFd_ >= 0) outFd_ = ::fileno(out);
#endif
}

EarlyCopy::~EarlyCopy() {
  if (thread_.joinable()) {
    // A target of 0 moves nothing back, since wake() keeps the larger one; run() still copies what
    // it was already handed before it stops.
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
  // With notified_ at 0, reach() at 10 MiB wakes nothing and at 17 MiB hands over all 17; a
  // remainder under one step waits for finish().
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

void EarlyCopy::clusterEnded(const FixFacts::Cluster& cluster) {
  if (!thread_.joinable() || !inPlace_) return;
  FixPlan pieces;
  layOutCluster(cluster, pieces);
  std::uint64_t at = cluster.offset;
  std::deque<Patch> patches;
  for (const FixPiece& piece : pieces.pieces) {
    // A copied piece has to land at its own input offset. For a Cluster at 1000..5000, 12 new
    // bytes and a copy from 1012 to the end fit; 13 new bytes before that copy would shift it, and
    // inPlace_ then stays false for the Clusters that follow.
    if (piece.bytes.empty() && piece.offset != at) inPlace_ = false;
    if (!piece.bytes.empty()) patches.push_back({at, piece.bytes});
    at += piece.size();
  }
  inPlace_ = inPlace_ && at == cluster.end;
  if (!inPlace_) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  for (Patch& patch : patches) waiting_.push_back(std::move(patch));
}

bool EarlyCopy::writePatches() {
#ifdef __linux__
  std::deque<Patch> ready;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // New bytes written before the copy has passed their end would be overwritten by it. Looking
    // at the front alone is enough because waiting_ is in offset order.
    while (!waiting_.empty() && waiting_.front().at + waiting_.front().bytes.size() <= copied_) {
      ready.push_back(std::move(waiting_.front()));
      waiting_.pop_front();
    }
  }
  std::map<std::uint64_t, std::string> written;
  for (Patch& patch : ready) {
    const std::uint64_t out = outAt_ + (patch.at - from_);
    if (::pwrite(outFd_, patch.bytes.data(), patch.bytes.size(), static_cast<off_t>(out)) !=
        static_cast<ssize_t>(patch.bytes.size()))
      return false;
    written.emplace(out, std::move(patch.bytes));
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  patched_.merge(written);
#endif
  return true;
}

void EarlyCopy::run() {
#ifdef __linux__
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || target_ > copied_; });
    if (target_ <= copied_) break;  // stopped, all copied
    const std::uint64_t at = copied_, to = target_;
    // Unlocked while the kernel copies, so that the pass can hand over targets and new bytes
    // meanwhile.
    lock.unlock();
    auto in = static_cast<off_t>(at);
    auto out = static_cast<off_t>(outAt_ + (at - from_));
    std::uint64_t done = 0;
    while (done < to - at) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(to - at - done, std::uint64_t{1} << 30));
      // Both offsets are passed by pointer, so the descriptors' own positions stay put:
      // carryOutPlan() later starts writing from the output's position.
      const ssize_t got = ::copy_file_range(inFd_, &in, outFd_, &out, want, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // the input ends, or the system cannot
      done += static_cast<std::uint64_t>(got);
    }
    lock.lock();
    copied_ = at + done;
    if (done < to - at) break;  // what was copied is held; the plan writes the rest
    lock.unlock();
    const bool patched = writePatches();
    lock.lock();
    if (!patched) return;
  }
  // writePatches() locks mutex_ itself, so it must be released first. The last call takes the new
  // bytes that were queued or passed since the previous one.
  lock.unlock();
  writePatches();
#endif
}

HeldRange EarlyCopy::finish(const FixPlan& plan) {
  if (!thread_.joinable()) return {};
  // The end of the last piece that the copy would hold, were it copied.
  const HeldRange whole{from_, ~std::uint64_t{0}, outAt_, {}};
  std::uint64_t at = 0, end = from_;
  for (const FixPiece& piece : plan.pieces) {
    // With from_ 1000 and outAt_ 400, a copy of 1000..6000 planned at 400 raises end to 6000;
    // planned at 410 it does not line up and leaves end alone.
    if (whole.holds(piece, at)) end = std::max(end, piece.offset + piece.length);
    at += piece.size();
  }
  wake(end, true);
  thread_.join();
  const std::lock_guard<std::mutex> lock(mutex_);
  return {from_, copied_, outAt_, std::move(patched_)};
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
