// Memory running out while a file is read: whichever allocation fails, the
// reader throws std::bad_alloc having released everything it had made, and
// the same input then reads whole. This program replaces the global
// operator new to fail on demand and to count the blocks alive. (Texts come
// from malloc; the sanitizer build's leak checker sees those.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>

#include "codec/tarvok_input.h"
#include "test_utils/capture.h"
#include "tree/tarvok_master.h"

namespace {
long allocations = 0;  // since the program started
long alive = 0;        // blocks not yet deleted
long failAt = 0;       // the allocation to fail, counted by allocations; 0 for none
}  // namespace

void* operator new(std::size_t size) {
  if (++allocations == failAt) throw std::bad_alloc();
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  ++alive;
  return block;
}
void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  --alive;
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace tarvok {
namespace {

// One reading of bytes with its nth allocation failing: whether memory ran
// out, and the blocks alive before and after.
struct Attempt {
  bool ranOut = false;
  long aliveBefore = 0;
  long aliveAfter = 0;
};

Attempt readFailingAt(const test::Bytes& bytes, long nth) {
  std::FILE* sink = std::tmpfile();
  Input input(bytes.data(), bytes.size());
  Attempt attempt;
  attempt.aliveBefore = alive;
  failAt = allocations + nth;
  try {
    const Master root(input, "t", sink);
  } catch (const std::bad_alloc&) {
    attempt.ranOut = true;
  }
  failAt = 0;
  attempt.aliveAfter = alive;
  std::fclose(sink);
  return attempt;
}

class MemoryRunsOut : public ::testing::TestWithParam<const char*> {};

TEST_P(MemoryRunsOut, AtEveryAllocationEverythingIsReleased) {
  const std::string text = test::readFile(std::string(TARVOK_TEST_DATA) + "/" + GetParam());
  ASSERT_FALSE(text.empty());
  const test::Bytes bytes(text.begin(), text.end());
  long failures = 0;
  for (long nth = 1;; ++nth) {
    const Attempt attempt = readFailingAt(bytes, nth);
    ASSERT_EQ(attempt.aliveAfter, attempt.aliveBefore) << "allocation " << nth;
    if (!attempt.ranOut) break;
    ++failures;
  }
  EXPECT_GT(failures, 2);
  // Nothing is left behind that changes the next reading.
  const std::string path = std::string(TARVOK_TEST_DATA) + "/" + GetParam();
  EXPECT_EQ(test::dump(bytes, std::filesystem::path(path).filename().string().c_str()), test::readFile(path + ".dump"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MemoryRunsOut,
                         ::testing::Values("real/full.mkv", "real/recorder.webm", "damaged/vp9-opus.garbage.webm",
                                           "real/subtitles.mks"));

}  // namespace
}  // namespace tarvok
