// Golden dumps: every file under the fixtures folder that has a ".dump"
// beside it is dumped by the program and compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_utils/run.h"

namespace tarvok {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> fixtures(bool wholeOnly) { return test::fixturesWith(TARVOK_TEST_DATA, ".dump", wholeOnly); }

class Golden : public ::testing::TestWithParam<fs::path> {};

TEST_P(Golden, DumpMatchesByteForByte) {
  const fs::path& media = GetParam();
  ASSERT_TRUE(fs::exists(media)) << media;
  const test::Run run = test::runTarvok(media.parent_path().string(), {media.filename().string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, test::readFile(media.string() + ".dump")) << media;
}

// Through a pipe a whole file gives the same dump but for the path line. (A
// cut file does not: the end of a stream is the normal end of its top level.)
class GoldenPipe : public ::testing::TestWithParam<fs::path> {};

TEST_P(GoldenPipe, SameDumpButThePath) {
  TARVOK_SKIP_WITHOUT_POSIX_SHELL();
  const fs::path& media = GetParam();
  const std::string name = media.filename().string();
  const test::Run run = test::runShell(media.parent_path().string(), "cat '" + name + "' | $TARVOK /dev/stdin");
  std::string expected = test::readFile(media.string() + ".dump");
  const std::string pathLine = "[" + name + "]\n";
  expected.replace(expected.find(pathLine), pathLine.size(), "[/dev/stdin]\n");
  EXPECT_EQ(run.out, expected) << media;
}

std::string testName(const ::testing::TestParamInfo<fs::path>& info) {
  return test::fixtureName(TARVOK_TEST_DATA, info.param);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Golden, ::testing::ValuesIn(fixtures(false)), testName);
INSTANTIATE_TEST_SUITE_P(WholeFixtures, GoldenPipe, ::testing::ValuesIn(fixtures(true)), testName);

// A folder without fixtures (a wrong path, a checkout without its data)
// fails rather than pass on no dump at all.
TEST(GoldenFixtures, ThereAreSome) {
  EXPECT_GE(fixtures(false).size(), 20u) << TARVOK_TEST_DATA;
  EXPECT_FALSE(fixtures(true).empty());
}

}  // namespace
}  // namespace tarvok
