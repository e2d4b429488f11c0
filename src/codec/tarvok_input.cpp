// Buffered reading, skipping and end detection for Input.
#include "codec/tarvok_input.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <ios>

namespace tarvok {

namespace {
// Reads start small after every seek, so that hopping over large blocks reads
// little more than their headers, and double while the reading is sequential.
constexpr std::size_t kFirstChunk = 4096;
// 256 KiB keeps the system calls few and the buffer's memory small.
constexpr std::size_t kLargestChunk = std::size_t{256} << 10;

// Files of many GiB are read on 32-bit systems too: the stream library's
// offsets must hold any file position whatever the size of long.
static_assert(sizeof(std::streamoff) >= 8, "file positions need 64 bits");

bool isDirectory(const char* path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::path(path), error);
}
}  // namespace

Input::Input(const std::uint8_t* data, std::size_t size)
    : buffer_(data), end_(size), length_(size), open_(true), hasLength_(true), ended_(true) {}

Input::Input(const char* path) {
  if (isDirectory(path)) return;
  file_ = std::make_unique<std::filebuf>();
  // The Input buffers on its own; a second buffer in the stream would only
  // copy. This must come before open() to take effect.
  file_->pubsetbuf(nullptr, 0);
  if (file_->open(path, std::ios::in | std::ios::binary) == nullptr) return;
  // A regular file can seek to its end; a pipe cannot, and has no length.
  const std::streampos end = file_->pubseekoff(0, std::ios::end, std::ios::in);
  if (end != std::streampos(std::streamoff(-1)) && file_->pubseekpos(0, std::ios::in) == std::streampos(0)) {
    hasLength_ = true;
    length_ = static_cast<std::uint64_t>(std::streamoff(end));
  }
  // Uninitialised: a page of the buffer costs memory only once a read fills it.
  storage_.reset(new std::uint8_t[kMaxUnread + kLargestChunk]);
  buffer_ = storage_.get();
  chunk_ = kFirstChunk;
  refill();
  open_ = !failed_;
}

Input::~Input() = default;

bool Input::refill() {
  if (ended_) return false;
  // Keep the last bytes taken, so that unread() works across a refill.
  const std::size_t keep = std::min<std::size_t>(pos_, kMaxUnread);
  std::memmove(storage_.get(), buffer_ + pos_ - keep, keep);
  std::size_t want = chunk_;
  if (hasLength_) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, length_ - position_));
  const std::size_t got = want == 0 ? 0 : readFile(keep, want);
  pos_ = keep;
  end_ = keep + got;
  chunk_ = std::min(chunk_ * 2, kLargestChunk);
  if (got == 0) ended_ = true;
  return got != 0;
}

// Reads up to want bytes into the storage at offset. A read error ends the
// input as its end would; some stream libraries throw for it, others do not.
std::size_t Input::readFile(std::size_t offset, std::size_t want) {
  try {
    const std::streamsize got =
        file_->sgetn(reinterpret_cast<char*>(storage_.get() + offset), static_cast<std::streamsize>(want));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  } catch (const std::ios_base::failure&) {
    failed_ = true;
    return 0;
  }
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

std::uint64_t Input::skip(std::uint64_t n) {
  const std::uint64_t buffered = end_ - pos_;
  if (n <= buffered) {
    pos_ += static_cast<std::size_t>(n);
    position_ += n;
    return n;
  }
  pos_ = end_;
  position_ += buffered;
  if (hasLength_ && file_ != nullptr) return buffered + seekForward(n - buffered);
  // A stream cannot seek: its bytes are read and dropped.
  std::uint64_t done = buffered;
  while (done < n && !atEnd()) {
    const std::uint64_t take = std::min<std::uint64_t>(n - done, end_ - pos_);
    pos_ += static_cast<std::size_t>(take);
    position_ += take;
    done += take;
  }
  return done;
}

// Moves the file n bytes on, never past its length; the buffer is empty here.
std::uint64_t Input::seekForward(std::uint64_t n) {
  const std::uint64_t step = std::min(n, length_ - position_);
  if (step == 0) return 0;
  const auto target = static_cast<std::streamoff>(position_ + step);
  if (file_->pubseekpos(target, std::ios::in) != std::streampos(target)) {
    ended_ = true;
    return 0;
  }
  position_ += step;
  pos_ = end_ = 0;
  chunk_ = kFirstChunk;
  return step;
}

}  // namespace tarvok
