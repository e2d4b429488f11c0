// Buffered reading, skipping and end detection for Input.
#include "codec/tarvok_input.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace tarvok {

namespace {
// Reads start small after every seek, so that hopping over large blocks reads
// little more than their headers, and double while the reading is sequential.
constexpr std::size_t kFirstChunk = 4096;

bool isDirectory(const char* path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::path(path), error);
}
}  // namespace

Input::Input(const std::uint8_t* data, std::size_t size)
    : buffer_(data),
      end_(size),
      filled_(size),
      length_(size),
      limit_(size),
      open_(true),
      hasLength_(true),
      ended_(true) {
  limits_.reserve(16);
}

Input::Input(const char* path, std::size_t largestRead) : largestChunk_(std::max(largestRead, kFirstChunk)) {
  if (isDirectory(path)) return;
  file_ = std::make_unique<FileReader>();
  if (!file_->open(path)) return;
  hasLength_ = file_->measure(length_);
  if (hasLength_) limit_ = length_;
  limits_.reserve(16);
  // Uninitialised: a page of the buffer costs memory only once a read fills it.
  storage_.reset(new std::uint8_t[kMaxUnread + largestChunk_]);
  buffer_ = storage_.get();
  chunk_ = kFirstChunk;
  refill();
  open_ = !file_->failed();
}

Input::~Input() = default;

bool Input::refill() {
  if (ended_ || position_ >= limit_) return false;
  // Keep the last bytes taken, so that unread() works across a refill.
  const std::size_t keep = std::min<std::size_t>(pos_, kMaxUnread);
  std::memmove(storage_.get(), buffer_ + pos_ - keep, keep);
  std::size_t want = chunk_;
  if (hasLength_) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, length_ - position_));
  const std::size_t got = want == 0 ? 0 : file_->read(storage_.get() + keep, want);
  pos_ = keep;
  filled_ = keep + got;
  clip();
  chunk_ = std::min(chunk_ * 2, largestChunk_);
  if (got == 0) ended_ = true;
  return got != 0;
}

std::uint64_t Input::read(std::uint8_t* destination, std::uint64_t n) {
  std::uint64_t done = 0;
  while (done < n && !atEnd()) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, end_ - pos_));
    std::memcpy(destination + done, buffer_ + pos_, take);
    pos_ += take;
    position_ += take;
    done += take;
  }
  return done;
}

// The buffer ends at the limit, and refills and seeks stop there.
std::uint64_t Input::skip(std::uint64_t n) {
  std::uint64_t done = 0;
  for (;;) {
    const std::uint64_t take = std::min<std::uint64_t>(n - done, end_ - pos_);
    pos_ += static_cast<std::size_t>(take);
    position_ += take;
    done += take;
    if (done == n) return done;
    // A jump past the next read seeks; a shorter one reads on, so that the
    // many small blocks of a Cluster keep the reading sequential and its
    // reads large. A stream cannot seek: its bytes are read and dropped.
    if (hasLength_ && file_ != nullptr && n - done > chunk_) return done + seekForward(n - done);
    if (!refill()) return done;
  }
}

// Moves the file n bytes on, never past its length or the limit; the buffer
// is empty here.
std::uint64_t Input::seekForward(std::uint64_t n) {
  const std::uint64_t step = std::min({n, length_ - position_, remaining()});
  if (step == 0) return 0;
  if (!file_->seek(position_ + step)) {
    ended_ = true;
    return 0;
  }
  position_ += step;
  pos_ = end_ = filled_ = 0;
  chunk_ = kFirstChunk;
  return step;
}

}  // namespace tarvok
