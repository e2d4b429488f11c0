// The buffered input over real files: reads, skips past the buffer, the end
// of the file, putting bytes back across a refill, looking ahead and
// reading bytes again, and paths that cannot be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/tarvok_input.h"
#include "test_utils/run.h"

namespace tarvok {
namespace {

using test::Bytes;

// A temporary file whose byte at offset i is i * 7 mod 251.
class TempFile {
 public:
  explicit TempFile(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(byteAt(i));
    dir_.write("input.bin", bytes);
    path_ = dir_.path() + "/input.bin";
  }
  const char* path() const { return path_.c_str(); }
  static int byteAt(std::uint64_t offset) { return static_cast<int>(offset * 7 % 251); }

 private:
  test::ScratchDir dir_;
  std::string path_;
};

TEST(Input, ReadsAFileByteByByteAcrossRefills) {
  const TempFile file(3 * 1024 * 1024 + 17);
  Input input(file.path());
  ASSERT_TRUE(input.isOpen());
  ASSERT_TRUE(input.hasLength());
  EXPECT_EQ(input.length(), 3u * 1024 * 1024 + 17);
  for (std::uint64_t i = 0; i < input.length(); ++i) ASSERT_EQ(input.get(), TempFile::byteAt(i)) << i;
  EXPECT_TRUE(input.atEnd());
  EXPECT_EQ(input.get(), -1);
  EXPECT_EQ(input.position(), input.length());
}

TEST(Input, SkipsWithinAndBeyondTheBufferAndStopsAtTheEnd) {
  const TempFile file(5 * 1024 * 1024);
  Input input(file.path());
  EXPECT_EQ(input.skip(10), 10u);
  EXPECT_EQ(input.get(), TempFile::byteAt(10));
  EXPECT_EQ(input.skip(2 * 1024 * 1024), 2u * 1024 * 1024);
  EXPECT_EQ(input.get(), TempFile::byteAt(11 + 2 * 1024 * 1024));
  std::vector<std::uint8_t> bytes(100);
  EXPECT_EQ(input.read(bytes.data(), bytes.size()), 100u);
  EXPECT_EQ(bytes[99], TempFile::byteAt(111 + 2 * 1024 * 1024));
  const std::uint64_t left = input.length() - input.position();
  EXPECT_EQ(input.skip(1ull << 40), left);
  EXPECT_EQ(input.position(), input.length());
  EXPECT_EQ(input.skip(5), 0u);
  EXPECT_EQ(input.read(bytes.data(), 5), 0u);
}

TEST(Input, PutsBackBytesTakenAcrossARefill) {
  const TempFile file(64 * 1024);
  Input input(file.path());
  // The first read takes 4096 bytes: take the last 3 of them and 5 beyond.
  input.skip(4093);
  for (int i = 0; i < 8; ++i) input.get();
  input.unread(8);
  EXPECT_EQ(input.position(), 4093u);
  for (std::uint64_t i = 4093; i < 4101; ++i) EXPECT_EQ(input.get(), TempFile::byteAt(i));
}

// Looks at bytes ahead of the position in every way a search does, without
// taking any, then checks that reading goes on unchanged.
void lookAhead(Input& input) {
  std::uint8_t bytes[4];
  // In the buffer, read on into it, and past what the buffer holds.
  for (const std::uint64_t ahead : {std::uint64_t{3}, std::uint64_t{300000}, std::uint64_t{12} << 20}) {
    ASSERT_EQ(input.peek(ahead, bytes, sizeof bytes), 4) << ahead;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bytes[i], TempFile::byteAt(10 + ahead + static_cast<unsigned>(i))) << ahead;
    EXPECT_TRUE(input.reaches(ahead));
  }
  EXPECT_EQ(input.position(), 10u);
  // Bytes cut by a limit, and none past it.
  input.pushLimit(20);
  EXPECT_EQ(input.peek(8, bytes, sizeof bytes), 2);
  EXPECT_EQ(input.peek(10, bytes, sizeof bytes), 0);
  EXPECT_TRUE(input.reaches(9));
  EXPECT_FALSE(input.reaches(10));
  input.popLimit();
  for (std::uint64_t i = 10; i < 20000; ++i) ASSERT_EQ(input.get(), TempFile::byteAt(i)) << i;
}

TEST(Input, LooksAheadInAFileWithoutTakingBytes) {
  const TempFile file(20 << 20);
  Input input(file.path());
  input.skip(10);
  lookAhead(input);
  // Farther than the input buffers: read aside.
  std::uint8_t byte = 0;
  EXPECT_EQ(input.peek((18 << 20) - 20000, &byte, 1), 1);
  EXPECT_EQ(byte, TempFile::byteAt(18 << 20));
  EXPECT_EQ(input.get(), TempFile::byteAt(20000));
}

#ifndef _WIN32
TEST(Input, LooksAheadInAStreamAsFarAsItMay) {
  const TempFile file(20 << 20);
  // A stream from a pipe, from the byte after the first 10.
  std::FILE* pipe = popen(("tail -c +11 '" + std::string(file.path()) + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  Input input(("/dev/fd/" + std::to_string(fileno(pipe))).c_str());
  ASSERT_FALSE(input.hasLength());
  // The stream's positions count from its start; the file's bytes from 10.
  std::uint8_t bytes[4];
  ASSERT_EQ(input.peek(300000, bytes, sizeof bytes), 4);
  EXPECT_EQ(bytes[0], TempFile::byteAt(300010));
  EXPECT_EQ(input.peek(Input::kLookAhead, bytes, 1), -1);
  EXPECT_FALSE(input.reaches(Input::kLookAhead));
  EXPECT_TRUE(input.reaches(Input::kLookAhead - 1));
  for (std::uint64_t i = 0; i < 400000; ++i) ASSERT_EQ(input.get(), TempFile::byteAt(10 + i)) << i;
  // The stream's end, seen ahead.
  input.skip((20 << 20) - 400010 - 3);
  EXPECT_EQ(input.peek(0, bytes, sizeof bytes), 3);
  EXPECT_EQ(input.peek(3, bytes, sizeof bytes), 0);
  EXPECT_FALSE(input.reaches(3));
  pclose(pipe);
}
#endif

TEST(Input, ReplaysBytesTakenUpToTheLimit) {
  const TempFile file(1 << 20);
  for (const bool fromCopy : {false, true}) {
    Input input(file.path());
    input.skip(1000);
    input.pushLimit(1000 + 600000);  // past what one read holds
    std::vector<std::uint8_t> taken(600000);
    ASSERT_EQ(input.read(taken.data(), taken.size()), taken.size());
    EXPECT_TRUE(input.atEnd());
    // From the buffer where it still holds them; here from the copy.
    if (fromCopy) {
      input.replay(taken.data(), taken.size());
    } else {
      input.replay(taken.data() + taken.size() - 100, 100);
    }
    const std::uint64_t from = fromCopy ? 1000 : 1000 + 600000 - 100;
    EXPECT_EQ(input.position(), from);
    std::uint8_t ahead = 0;
    EXPECT_EQ(input.peek(5, &ahead, 1), 1);
    EXPECT_EQ(ahead, TempFile::byteAt(from + 5));
    for (std::uint64_t i = from; i < 1000 + 600000; ++i) ASSERT_EQ(input.get(), TempFile::byteAt(i)) << i;
    EXPECT_TRUE(input.atEnd());
    input.popLimit();
    EXPECT_EQ(input.get(), TempFile::byteAt(1000 + 600000));
  }
}

TEST(Input, DirectoriesAndMissingPathsAreNotOpen) {
  EXPECT_FALSE(Input(std::filesystem::temp_directory_path().string().c_str()).isOpen());
  EXPECT_FALSE(Input("/nonexistent/tarvok/file").isOpen());
}

TEST(Input, EmptyFileIsOpenAndAtItsEnd) {
  const TempFile file(0);
  Input input(file.path());
  EXPECT_TRUE(input.isOpen());
  EXPECT_TRUE(input.atEnd());
}

}  // namespace
}  // namespace tarvok
