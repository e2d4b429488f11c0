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
  auto file = std::make_unique<FileReader>();
  if (!file->open(path)) return;
  start(std::move(file));
}

Input::Input(std::unique_ptr<Source> source, std::size_t largestRead)
    : largestChunk_(std::max(largestRead, kFirstChunk)) {
  start(std::move(source));
}

void Input::start(std::unique_ptr<Source> source) {
  source_ = std::move(source);
  hasLength_ = source_->measure(length_);
  if (hasLength_) limit_ = length_;
  limits_.reserve(16);
  // Uninitialised: a page of the buffer costs memory only once a read fills it.
  capacity_ = kMaxUnread + largestChunk_;
  storage_.reset(new std::uint8_t[capacity_]);
  buffer_ = storage_.get();
  chunk_ = kFirstChunk;
  refill();
  open_ = !source_->failed();
}

Input::~Input() = default;

bool Input::refill() {
  if (replaying_) {
    endReplay();
    if (pos_ != end_) return true;
  }
  if (ended_ || position_ >= limit_) return false;
  syncTap();
  // Keep the last bytes taken, so that unread() works across a refill.
  const std::size_t keep = std::min<std::size_t>(pos_, kMaxUnread);
  std::memmove(storage_.get(), buffer_ + pos_ - keep, keep);
  std::size_t want = chunk_;
  if (hasLength_) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, length_ - position_));
  const std::size_t got = want == 0 ? 0 : source_->read(storage_.get() + keep, want);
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
    if (replaying_) {
      endReplay();
      continue;
    }
    // A jump past the next read seeks; a shorter one reads on, so that the
    // many small blocks of a Cluster keep the reading sequential and its
    // reads large. A stream cannot seek: its bytes are read and dropped.
    if (hasLength_ && source_ != nullptr && n - done > chunk_ && !tapEveryByte_) return done + seekForward(n - done);
    if (!refill()) return done;
  }
}

// Moves the file n bytes on, never past its length or the limit; the buffer
// is empty here.
std::uint64_t Input::seekForward(std::uint64_t n) {
  const std::uint64_t step = std::min({n, length_ - position_, remaining()});
  if (step == 0) return 0;
  syncTap();
  if (!source_->seek(position_ + step)) {
    ended_ = true;
    return 0;
  }
  position_ += step;
  pos_ = end_ = filled_ = 0;
  chunk_ = kFirstChunk;
  return step;
}

long long Input::peek(std::uint64_t ahead, std::uint8_t* destination, std::size_t n) {
  if (ahead >= remaining()) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, remaining() - ahead));
  if (ahead + n > end_ - pos_ && source_ != nullptr && !replaying_) {
    // Past the buffer: read on into it, as far as the input may look ahead;
    // farther bytes of a file are read aside.
    if (ahead + n <= kLookAhead)
      bufferAhead(static_cast<std::size_t>(ahead + n));
    else if (hasLength_)
      return static_cast<long long>(readAside(position_ + ahead, destination, n));
    else
      return -1;
  }
  const std::size_t inBuffer = end_ - pos_;
  const std::size_t held = ahead < inBuffer ? std::min(n, inBuffer - static_cast<std::size_t>(ahead)) : 0;
  std::memcpy(destination, buffer_ + pos_ + ahead, held);
  return static_cast<long long>(held);
}

bool Input::reaches(std::uint64_t ahead) {
  if (ahead >= remaining()) return false;
  if (ahead < end_ - pos_ || (hasLength_ && !replaying_)) return true;  // within a known length
  if (replaying_ || ahead >= kLookAhead) return false;                  // a replay ends at the end
  bufferAhead(static_cast<std::size_t>(ahead + 1));
  return ahead < end_ - pos_;
}

// Reads n bytes at a position of a file without moving its reading: the
// next refill goes on where the buffer's bytes end.
std::size_t Input::readAside(std::uint64_t at, std::uint8_t* destination, std::size_t n) {
  const std::uint64_t resume = position_ + (filled_ - pos_);
  const std::size_t got = source_->seek(at) ? source_->read(destination, n) : 0;
  if (!source_->seek(resume)) ended_ = true;
  return got;
}

// Reads on until the buffer holds want bytes from the position, or all that
// the source has.
void Input::bufferAhead(std::size_t want) {
  while (filled_ - pos_ < want && !ended_) {
    if (filled_ == capacity_) makeRoom(want);
    const std::size_t got = source_->read(storage_.get() + filled_, capacity_ - filled_);
    if (got == 0) ended_ = true;
    filled_ += got;
  }
  clip();
}

// Makes room after the buffer's bytes for want bytes from the position. The
// bytes before the position, but those that unread() may put back, are
// dropped when they are at least as many as those kept; else the buffer
// doubles. Each byte is thus moved a bounded number of times, however far
// and often a search looks ahead.
void Input::makeRoom(std::size_t want) {
  syncTap();
  const std::size_t keep = std::min<std::size_t>(pos_, kMaxUnread);
  const std::size_t from = pos_ - keep;
  const std::size_t live = filled_ - from;
  const std::size_t needed = keep + want;
  if (from >= live && needed <= capacity_) {
    std::memmove(storage_.get(), storage_.get() + from, live);
  } else {
    const std::size_t grown = std::max(2 * capacity_, needed + largestChunk_);
    std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[grown]);
    std::memcpy(bigger.get(), storage_.get() + from, live);
    storage_ = std::move(bigger);
    capacity_ = grown;
  }
  buffer_ = storage_.get();
  pos_ -= from;
  filled_ -= from;
}

void Input::replay(const std::uint8_t* bytes, std::size_t n) {
  syncTap();
  if (n <= pos_ && !replaying_) {
    // Still in the buffer, as a block of memory always is.
    pos_ -= n;
    position_ -= n;
    clip();
    return;
  }
  waiting_ = {buffer_, pos_, end_, filled_};
  replaying_ = true;
  buffer_ = bytes;
  pos_ = 0;
  filled_ = n;
  position_ -= n;
  clip();
}

// The bytes from tapped_ to the position are still in the buffer: the
// buffer lets go of none before it calls this. While bytes are replayed the
// position stands before tapped_.
void Input::syncTap() {
  if (tap_ == nullptr || replaying_ || position_ <= tapped_) return;
  const std::uint64_t bufferStart = position_ - pos_;
  // A seek passed over the bytes between: the tap learns so by the offset.
  const std::uint64_t from = std::max(tapped_, bufferStart);
  if (from < position_) tap_->passed(from, buffer_ + (from - bufferStart), static_cast<std::size_t>(position_ - from));
  tapped_ = position_;
}

void Input::endReplay() {
  buffer_ = waiting_.bytes;
  pos_ = waiting_.pos;
  filled_ = waiting_.filled;
  replaying_ = false;
  clip();
}

}  // namespace tarvok
