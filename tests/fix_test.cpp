// tarvok-fix as a user runs it: on every fixture, a copy that tarvok-check
// finds sound and seekable, with exactly the intact blocks of the input,
// byte for byte, the same again when fixed twice; exit statuses; pipes;
// and failures that write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "codec/tarvok_element_table.h"
#include "codec/tarvok_input.h"
#include "codec/tarvok_output.h"
#include "test_utils/run.h"
#include "tree/tarvok_listen.h"
#include "tree/tarvok_places.h"

namespace tarvok {
namespace {

namespace fs = std::filesystem;

// The bytes of each block (SimpleBlock, BlockGroup) that stands whole in a
// Cluster, in file order: what the dump shows intact there; but for a block
// whose track number names no declared track (its field no number, or a
// number no TrackEntry has), which the fix leaves out.
class Blocks : public Places {
 public:
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  void element(const Path&, const ElementHead&, const Definition* definition, const LeafData& data) override {
    if (definition == nullptr) return;
    if (definition->id == kTrackNumberId && data.number) tracks_.insert(*data.number);
    if ((definition->id == kSimpleBlockId || definition->id == kBlockId) && data.lead)
      track_ = data.lead->empty() ? 0 : static_cast<std::uint8_t>((*data.lead)[0]);
    if (definition->id == kBlockGroupId) track_ = 0;
  }
  void elementEnd(const Path& path, const ElementEnd& ended) override {
    const bool block = ended.id == kSimpleBlockId || ended.id == kBlockGroupId;
    const bool declared = tracks_.empty() || (track_ > 0x80 && tracks_.count(track_ & 0x7Fu) != 0);
    if (block && path.container().id == kClusterId && ended.whole() && ended.claimEnd != kNoEnd && declared)
      spans.emplace_back(ended.offset, ended.end);
  }
  void damage(const DamageReport&) override {}
  void report(std::uint64_t, int) override {}
  bool wantsLeads() const override { return true; }

 private:
  std::set<std::uint64_t> tracks_;
  std::uint8_t track_ = 0;  // the first byte of the last block's track field
};

std::vector<std::string> blocksOf(const std::string& path) {
  const std::string bytes = test::readFile(path);
  Input input(path.c_str());
  Output nowhere(nullptr);
  Blocks blocks;
  listen(input, "f", nowhere, blocks);
  std::vector<std::string> found;
  for (const auto& [from, to] : blocks.spans)
    found.push_back(bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
  return found;
}

std::vector<fs::path> fixtures() {
  std::vector<fs::path> found;
  for (const fs::path& media : test::fixturesWith(TARVOK_TEST_DATA, ".dump", false))
    if (media.string().find(".cut-header.") == std::string::npos) found.push_back(media);
  return found;
}

class FixFixture : public ::testing::TestWithParam<fs::path> {};

TEST_P(FixFixture, SoundSeekableWithEveryIntactBlockAndTheSameTwice) {
  const fs::path& media = GetParam();
  const test::ScratchDir dir;
  const std::string fixed = dir.path() + "/fixed" + media.extension().string();
  const test::Run run = test::runFix(media.parent_path().string(), {media.filename().string(), fixed});
  const bool damaged =
      test::readFile(media.string() + ".dump").find("[report] tarvok_master.cpp(     113)") != std::string::npos;
  EXPECT_EQ(run.status, damaged ? 1 : 0) << run.out;
  ASSERT_TRUE(fs::exists(fixed)) << run.out;
  // Every intact block of the input, byte for byte, in order.
  const std::vector<std::string> blocks = blocksOf(fixed);
  EXPECT_EQ(blocks, blocksOf(media.string()));
  // Sound: no error but a CRC-32 that did not match before; seekable.
  const std::string findings = test::runCheck(dir.path(), {fixed}).out;
  for (std::size_t at = 0; (at = findings.find(": error: ", at)) != std::string::npos; ++at)
    EXPECT_EQ(findings.substr(at, 14), ": error: crc: ") << findings;
  if (!blocks.empty()) {
    for (const char* note : {": note: unknown-size: ", ": note: no-cues: ", ": note: no-duration: "})
      EXPECT_EQ(findings.find(note), std::string::npos) << findings;
  }
  // Fixed again: the same bytes, nothing lost.
  const std::string again = dir.path() + "/again" + media.extension().string();
  EXPECT_EQ(test::runFix(dir.path(), {fixed, again}).status, 0);
  EXPECT_EQ(test::readFile(again), test::readFile(fixed));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixFixture, ::testing::ValuesIn(fixtures()),
                         [](const ::testing::TestParamInfo<fs::path>& param) {
                           return test::fixtureName(TARVOK_TEST_DATA, param.param);
                         });

const std::string kReal = TARVOK_TEST_DATA "/real";

// The hostile inputs that the fuzzer found in the fix: a copy, never a
// crash, and a copy that fixes again without damage. (Their copies are not
// yet the same when fixed twice: their mutated tracks and blocks time the
// output otherwise.)
TEST(Fix, HostileInputsFixOrFailCleanly) {
  const test::ScratchDir dir;
  for (const char* name : {"fix-ebml-children-elsewhere-1.mkv", "fix-ebml-children-elsewhere-2.mkv",
                           "fix-duration-out-of-range-1.mkv", "fix-duration-out-of-range-2.mkv"}) {
    const std::string fixed = dir.path() + "/" + name;
    const test::Run run = test::runFix(TARVOK_TEST_DATA "/hostile", {name, fixed});
    EXPECT_TRUE(run.status == 0 || run.status == 1) << name << ": " << run.out;
    const std::string again = fixed + ".again.mkv";
    EXPECT_EQ(test::runFix(dir.path(), {fixed, again}).status, 0) << name;
  }
}

// What it says of a live recording, in words and as JSON.
TEST(Fix, SaysWhatItChanged) {
  const test::ScratchDir dir;
  const test::Run run = test::runFix(kReal, {"browser-vp8-opus.webm", dir.path() + "/out.webm"});
  EXPECT_EQ(run.out,
            "sizes set for the Segment and 4 Clusters\n"
            "Duration 0:02.046 added\n"
            "Cues written for 1 keyframe\n"
            "SeekHead written for 3 elements\n");
  const test::Run json = test::runFix(kReal, {"--json", "browser-vp8-opus.webm", dir.path() + "/json.webm"});
  EXPECT_EQ(json.out.substr(0, json.out.find('\n') + 1),
            "{\"kind\":\"sizes\",\"message\":\"sizes set for the Segment and 4 Clusters\"}\n");
}

// Failures write nothing and leave the input as it was.
TEST(Fix, FailuresWriteNothing) {
  const test::ScratchDir dir;
  dir.write("text.mkv", test::Bytes{'h', 'e', 'l', 'l', 'o'});
  const std::string live = test::readFile(kReal + "/live.webm");
  dir.write("live.webm", test::Bytes(live.begin(), live.end()));
  struct Case {
    std::vector<std::string> arguments;
    const char* output;  // must not exist afterwards ("" for none)
  };
  const Case cases[] = {
      {{"missing.webm", "out.webm"}, "out.webm"},
      {{"text.mkv", "out.mkv"}, "out.mkv"},
      {{"live.webm", "live.webm"}, ""},
      {{"live.webm", "no-such-folder/out.webm"}, "no-such-folder/out.webm"},
      {{"-", "-"}, ""},
      {{"live.webm"}, ""},
      {{"--bogus", "live.webm", "out.webm"}, "out.webm"},
  };
  for (const Case& c : cases) {
    const test::Run run = test::runFix(dir.path(), c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments.front() << ": " << run.out;
    if (*c.output != '\0') {
      EXPECT_FALSE(fs::exists(dir.path() + "/" + c.output)) << c.output;
    }
  }
  EXPECT_EQ(test::readFile(dir.path() + "/live.webm"), live);
  for (const auto& entry : fs::directory_iterator(dir.path()))  // no temporary file is left
    EXPECT_EQ(entry.path().filename().string().rfind(".tarvok-fix", 0), std::string::npos) << entry.path();
}

// Through a pipe on either side: the same bytes as from file to file.
TEST(Fix, PipesGiveTheSameBytes) {
  TARVOK_SKIP_WITHOUT_POSIX_SHELL();
  const test::ScratchDir dir;
  ASSERT_EQ(test::runFix(kReal, {"gst-live.webm", dir.path() + "/file.webm"}).status, 0);
  const std::string file = test::readFile(dir.path() + "/file.webm");
  test::runShell(kReal, "cat gst-live.webm | $TARVOK_FIX - '" + dir.path() + "/in-pipe.webm' 2> /dev/null");
  EXPECT_EQ(test::readFile(dir.path() + "/in-pipe.webm"), file);
  const test::Run out = test::runShell(kReal, "$TARVOK_FIX gst-live.webm - 2> /dev/null");
  EXPECT_EQ(out.out, file);
  EXPECT_EQ(out.status, 0);
}

}  // namespace
}  // namespace tarvok
