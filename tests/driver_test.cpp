// The whole command: framing over several paths, paths that are odd or
// missing, streams, and the exit status.
#include <gtest/gtest.h>

#include "test_utils/run.h"

namespace tarvok {
namespace {

using test::Bytes;
using test::join;
using test::runTarvok;

const Bytes kGood = {0x1A, 0x45, 0xDF, 0xA3, 0x84, 0x42, 0x86, 0x81, 0x01,               // EBML { EBMLVersion 1 }
                     0x1F, 0x43, 0xB6, 0x75, 0x86, 0xA3, 0x84, 0x81, 0x00, 0x00, 0x80};  // Cluster { SimpleBlock }
const Bytes kDiagnosed = {0x4A, 0xBC, 0x80, 0xEC, 0x80};  // an unknown element, then a Void
const std::string kGoodTree =
    "\n"
    "                            EBML(  master):\n"
    "                     EBMLVersion(    uint):1\n"
    "\n"
    "                         Cluster(  master):\n"
    "                     SimpleBlock(  binary):...x1\n"
    "\n";

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("a.mkv", kGood);
    dir_.write("b.webm", kDiagnosed);
    dir_.write("empty.webm", {});
  }
  test::Run run(const std::vector<std::string>& arguments) const { return runTarvok(dir_.path(), arguments); }
  test::Run shell(const std::string& command) const { return test::runShell(dir_.path(), command); }
  test::ScratchDir dir_;
};

TEST_F(Driver, NoArgumentsPrintsNothing) {
  const test::Run result = run({});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 0);
}

TEST_F(Driver, FramesEachFileAndSkipsMissingOnes) {
  const test::Run result = run({"a.mkv", "gone.mkv", "b.webm", "empty.webm"});
  EXPECT_EQ(result.out, "[a.mkv]\n" + kGoodTree +
                            "unknown element fonud in <b.webm>\n"
                            "ignore(0 bytes).[vint] <2> 0x4ABC\n"
                            "[b.webm]\n\n"
                            "                            Void(  binary):...x1\n");
  EXPECT_EQ(result.status, 0);
}

TEST_F(Driver, SamePathTwiceIsDumpedTwice) {
  EXPECT_EQ(run({"a.mkv", "a.mkv"}).out, "[a.mkv]\n" + kGoodTree + "[a.mkv]\n" + kGoodTree);
}

TEST_F(Driver, PathsArePrintedAsTheyCame) {
  dir_.write("50%d%s.mkv", kGood);
  dir_.write("-v", kGood);
  EXPECT_EQ(run({"50%d%s.mkv"}).out, "[50%d%s.mkv]\n" + kGoodTree);
  EXPECT_EQ(run({"-v", "--help"}).out, "[-v]\n" + kGoodTree);
  EXPECT_EQ(run({"./a.mkv"}).out, "[./a.mkv]\n" + kGoodTree);
  EXPECT_EQ(run({dir_.path() + "/a.mkv"}).out, "[" + dir_.path() + "/a.mkv]\n" + kGoodTree);
}

TEST_F(Driver, NonAsciiPathOpensAndPrintsAsUtf8) {
  const std::string name =
      "\xC3\x9Cn\xC3\xAF"
      "c\xC3\xB6"
      "d\xC3\xA9.webm";  // Ünïcödé.webm in UTF-8
  dir_.write(name, kGood);
  EXPECT_EQ(run({name}).out, "[" + name + "]\n" + kGoodTree);
}

TEST_F(Driver, DirectoriesAndUnreadablePathsPrintNothing) {
  const test::Run result = run({".", "/tmp", "/proc/self/mem", "a.mkv"});
  EXPECT_EQ(result.out, "[a.mkv]\n" + kGoodTree);
  EXPECT_EQ(result.status, 0);
}

TEST_F(Driver, StreamGivesTheSameTreeAsTheFile) {
  TARVOK_SKIP_WITHOUT_POSIX_SHELL();
  EXPECT_EQ(shell("$TARVOK /dev/stdin < a.mkv").out, "[/dev/stdin]\n" + kGoodTree);
  EXPECT_EQ(shell("$TARVOK /dev/stdin < empty.webm").out, "");
  const test::Run piped = shell("cat a.mkv | $TARVOK /dev/stdin");
  EXPECT_EQ(piped.out, "[/dev/stdin]\n" + kGoodTree);
}

TEST_F(Driver, StreamEndsWithoutReportAndSkipsByReading) {
  TARVOK_SKIP_WITHOUT_POSIX_SHELL();
  // A Cluster cut short in a pipe is a report, as in a file.
  dir_.write("cut.mkv", {0x1F, 0x43, 0xB6, 0x75, 0x8A, 0xA3, 0x84, 0x81, 0x00, 0x00, 0x80});
  EXPECT_EQ(shell("$TARVOK /dev/stdin < cut.mkv").out,
            "[report] tarvok_master.cpp(     113)\n[report] tarvok_master.cpp(     113)\n[/dev/stdin]\n\n"
            "                         Cluster(  master):\n"
            "                     SimpleBlock(  binary):...x1\n\n");
  // Through a pipe the root has no length: its end is no report.
  const std::string piped = shell("cat cut.mkv | $TARVOK /dev/stdin").out;
  EXPECT_EQ(piped,
            "[report] tarvok_master.cpp(     113)\n[/dev/stdin]\n\n"
            "                         Cluster(  master):\n"
            "                     SimpleBlock(  binary):...x1\n\n");
  // An unknown element is passed over by reading, then the next one is found.
  dir_.write("skip.mkv", join({{0x4A, 0xBC, 0x43, 0x00}, Bytes(0x300, 0x55), kGood}));
  EXPECT_EQ(shell("cat skip.mkv | $TARVOK /dev/stdin").out,
            "unknown element fonud in </dev/stdin>\nignore(768 bytes).[vint] <2> 0x4ABC\n[/dev/stdin]\n" + kGoodTree);
}

TEST_F(Driver, OutputThatCannotBeWrittenFailsTheRun) {
  TARVOK_SKIP_WITHOUT_POSIX_SHELL();
  const test::Run result = shell("$TARVOK a.mkv > /dev/full 2>/dev/null; echo $?");
  EXPECT_EQ(result.out, "1\n");
}

// 4,000,000 empty BlockGroups in one Cluster: 8 MB whose tree needs some
// 64 MB, more than the 32 MiB of address space the run is given.
Bytes manyMasters() {
  constexpr std::uint64_t kCount = 4000000;
  Bytes bytes = {0x1F, 0x43, 0xB6, 0x75, 0x01};
  for (int shift = 48; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>((2 * kCount) >> shift));
  for (std::uint64_t i = 0; i < kCount; ++i) bytes.insert(bytes.end(), {0xA0, 0x80});
  return bytes;
}

TEST_F(Driver, MemoryRunningOutSkipsThatFileAndFailsTheRun) {
  TARVOK_SKIP_WITHOUT_POSIX_SHELL();
  if (test::kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than the test allows";
  if (test::kEmulated) GTEST_SKIP() << "qemu-user needs more address space than the test allows";
  dir_.write("large.mkv", join({{0x1A, 0x45, 0xDF, 0xA3, 0x80, 0x4A, 0xBC, 0x80}, manyMasters()}));
  const test::Run result = shell("(ulimit -v 32768; $TARVOK a.mkv large.mkv a.mkv 2> err.txt; echo \"status $?\")");
  // The large file's diagnostics stay, its tree is left out, the next file
  // is dumped, and the run fails.
  EXPECT_EQ(result.out, "[a.mkv]\n" + kGoodTree +
                            "unknown element fonud in <large.mkv>\n"
                            "ignore(0 bytes).[vint] <2> 0x4ABC\n"
                            "[a.mkv]\n" +
                            kGoodTree + "status 1\n");
  EXPECT_EQ(test::readFile(dir_.path() + "/err.txt"),
            "tarvok: large.mkv: memory ran out while reading it; its tree is not printed\n");
}

}  // namespace
}  // namespace tarvok
