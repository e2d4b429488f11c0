// A forward-only byte source over a file, a pipe or a block of memory, with
// its own buffer so that single bytes cost no call and skips need no reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/tarvok_file_reader.h"

namespace tarvok {

// Told the bytes that a reader has passed, in order, each once: for a
// caller that must see data the reader itself passes over (a checksum).
class Tap {
 public:
  virtual ~Tap() = default;
  // n bytes from offset on. An offset past the end of the previous run
  // means that the bytes between were passed over without being read.
  virtual void passed(std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) = 0;
};

class Input {
 public:
  // How many bytes taken, with get() or take(), can always be put back with
  // unread(): an element's ID and size fields.
  static constexpr unsigned kMaxUnread = 16;

  // The largest read from a file: it keeps the system calls few and the
  // buffer's memory small.
  static constexpr std::size_t kLargestRead = std::size_t{256} << 10;

  // How far peek() reads on into the buffer, which keeps what it looks at
  // until it is taken. A stream can look no farther; a file reads farther
  // bytes aside.
  static constexpr std::uint64_t kLookAhead = std::uint64_t{16} << 20;

  // Reads the given bytes, which must outlive the Input. Its length is known.
  Input(const std::uint8_t* data, std::size_t size);
  // Opens the path in binary mode. isOpen() is false when the path cannot be
  // opened, names a directory, or its first read fails. Positions and lengths
  // are 64-bit on every platform. Reads start small after every seek and
  // grow to largestRead while the reading is sequential; where each read is
  // costly whatever its size (a browser's file), a larger one pays.
  explicit Input(const char* path, std::size_t largestRead = kLargestRead);
  // Reads the source, which the input owns from now on; isOpen() is false
  // when its first read fails.
  explicit Input(std::unique_ptr<Source> source, std::size_t largestRead = kLargestRead);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  bool isOpen() const { return open_; }
  // True for regular files and memory, whose length is taken at the start and
  // bounds all reading. False for pipes and other streams, read to their end.
  bool hasLength() const { return hasLength_; }
  std::uint64_t length() const { return length_; }
  // Bytes delivered so far, counted from the start of the source.
  std::uint64_t position() const { return position_; }

  // Limits: the position at which the input ends for everything read until
  // the limit is popped. get(), read(), skip() and atEnd() treat the
  // current limit as the end of the source. Limits nest: a limit past the
  // current one leaves the current one in force.
  void pushLimit(std::uint64_t end) {
    limits_.push_back(limit_);
    if (end < limit_) {
      limit_ = end;
      clip();
    }
  }
  void popLimit() {
    limit_ = limits_.back();
    limits_.pop_back();
    clip();
  }
  // Bytes before the current limit, or before the end of a source whose
  // length is known; very many for a stream without a limit.
  std::uint64_t remaining() const { return limit_ - position_; }
  // The position of the current limit, or of the end of a source whose
  // length is known; very far for a stream without a limit.
  std::uint64_t limit() const { return limit_; }

  // The next byte, or -1 at the end of the source.
  int get() {
    if (pos_ == end_ && !refill()) return -1;
    ++position_;
    return buffer_[pos_++];
  }
  // True when no byte is left.
  bool atEnd() { return pos_ == end_ && !refill(); }
  // The bytes at the position that the buffer holds before the end or the
  // limit, to be taken with take(): a reader of short fields then needs no
  // call per byte.
  const std::uint8_t* buffered() const { return buffer_ + pos_; }
  std::size_t bufferedCount() const { return end_ - pos_; }
  // Takes n <= bufferedCount() bytes, as get() would.
  void take(std::size_t n) {
    pos_ += n;
    position_ += n;
  }
  // Copies up to n bytes; returns how many the source had.
  std::uint64_t read(std::uint8_t* destination, std::uint64_t n);
  // Passes over up to n bytes without reading them where the source can seek;
  // returns how many were passed over (fewer only at the end of the source).
  std::uint64_t skip(std::uint64_t n);
  // Puts back the last n bytes (n <= kMaxUnread) taken with get() or take()
  // since the last skip.
  void unread(unsigned n) {
    pos_ -= n;
    position_ -= n;
  }

  // Looking ahead, for a search that checks what follows a place before it
  // stops there. Copies up to n bytes that lie ahead bytes past the
  // position, stopping at the limit and at the source's end, and takes
  // none. Returns how many; -1 when they lie beyond what a stream can look
  // ahead to (kLookAhead).
  long long peek(std::uint64_t ahead, std::uint8_t* destination, std::size_t n);
  // Whether a byte lies ahead bytes past the position, before the limit and
  // the source's end (false beyond what a stream can look ahead to).
  bool reaches(std::uint64_t ahead);
  // A tap, told the bytes passed as the buffer lets go of them, and when
  // syncTap() is called; null for none. With everyByte, skips read their
  // bytes rather than seek over them, so that the tap sees every byte.
  void setTap(Tap* tap, bool everyByte) {
    syncTap();
    tap_ = tap;
    tapEveryByte_ = everyByte;
    tapped_ = position_;
  }
  // Whether skips read their bytes for the tap rather than seek, from now
  // on; may be called from the tap's own passed().
  void setTapEveryByte(bool everyByte) { tapEveryByte_ = everyByte; }
  // Tells the tap the bytes passed since it was last told.
  void syncTap();

  // Delivers again the last n bytes taken, which ran up to the limit or the
  // source's end. bytes is a copy of them that stays valid until they are
  // taken again: a text read whole from a stream can be read again without
  // the stream.
  void replay(const std::uint8_t* bytes, std::size_t n);

 private:
  bool refill();
  std::uint64_t seekForward(std::uint64_t n);
  std::size_t readAside(std::uint64_t at, std::uint8_t* destination, std::size_t n);
  void bufferAhead(std::size_t want);
  void makeRoom(std::size_t want);
  void endReplay();
  // Ends the buffer's readable bytes at the limit.
  void clip() { end_ = pos_ + static_cast<std::size_t>(std::min<std::uint64_t>(filled_ - pos_, remaining())); }

  void start(std::unique_ptr<Source> source);

  std::unique_ptr<Source> source_;  // null for memory
  std::unique_ptr<std::uint8_t[]> storage_;
  std::size_t capacity_ = 0;  // of storage_
  const std::uint8_t* buffer_ = nullptr;
  std::size_t pos_ = 0;           // next byte in buffer_
  std::size_t end_ = 0;           // end of the bytes of buffer_ before the limit
  std::size_t filled_ = 0;        // end of the valid bytes in buffer_
  std::size_t chunk_ = 0;         // size of the next read; grows while reading runs on
  std::size_t largestChunk_ = 0;  // to which it grows
  std::uint64_t position_ = 0;
  std::uint64_t length_ = 0;
  std::uint64_t limit_ = ~std::uint64_t{0};  // the length, for a file or memory
  std::vector<std::uint64_t> limits_;        // the limits that the current one hides
  bool open_ = false;
  bool hasLength_ = false;
  bool ended_ = false;
  // While bytes are replayed, buffer_ is their copy and the buffer's own
  // state waits here.
  struct Buffer {
    const std::uint8_t* bytes;
    std::size_t pos, end, filled;
  };
  Buffer waiting_{};
  bool replaying_ = false;
  Tap* tap_ = nullptr;
  bool tapEveryByte_ = false;
  std::uint64_t tapped_ = 0;  // the tap has been told the bytes before this offset
};

}  // namespace tarvok
