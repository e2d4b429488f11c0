// tarvok-check as a user runs it: the golden findings of every fixture
// (through a file and through a pipe), JSON, exit statuses, and that a
// file's dump has a 113 report exactly when it has a damage finding.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_utils/run.h"

namespace tarvok {
namespace {

namespace fs = std::filesystem;

// Runs the built programs on fixture files and compares what they print with golden text stored
// beside each medium. The parameterized suites take their cases from the disk through this
// function: a medium counts when it has a ".check" file, and wholeOnly narrows the set for the
// pipe suite. The later tests spell out their expected output here instead, for JSON, for a file
// cut on the spot and for a table of command lines. Tests share only constants, so they may run in
// any order.
std::vector<fs::path> fixtures(bool wholeOnly) { return test::fixturesWith(TARVOK_TEST_DATA, ".check", wholeOnly); }

// Matches the severity field with its punctuation, so a file with notes alone counts as having no
// error.
bool hasError(const std::string& findings) { return findings.find(": error: ") != std::string::npos; }

class GoldenCheck : public ::testing::TestWithParam<fs::path> {};

TEST_P(GoldenCheck, FindingsMatchLineForLine) {
  const fs::path& media = GetParam();
  // Runs inside the medium's folder with the bare file name, since findings repeat the path as it
  // was given and the golden text holds no folder.
  const test::Run run = test::runCheck(media.parent_path().string(), {media.filename().string()});
  const std::string expected = test::readFile(media.string() + ".check");
  EXPECT_EQ(run.out, expected) << media;
  // The status expected comes from the golden text, not from the output, so a wrong output cannot
  // excuse a wrong status.
  EXPECT_EQ(run.status, hasError(expected) ? 1 : 0);
}

// The dump reports 113 exactly where the reader met damage, and each damage
// is a finding of one of the five kinds: both programs run on the file.
TEST_P(GoldenCheck, DamageFindingsGoWithTheDumpsReports) {
  const fs::path& media = GetParam();
  const std::string folder = media.parent_path().string();
  const std::string name = media.filename().string();
  // The padding inside the parentheses is part of the match. Only presence counts here, not how
  // many reports there are.
  const bool reported =
      test::runTarvok(folder, {name}).out.find("[report] tarvok_master.cpp(     113)") != std::string::npos;
  const std::string findings = test::runCheck(folder, {name}).out;
  bool damaged = false;
  // A crc finding is an error too but is left out: it alone leaves damaged false, and the dump
  // must then have no 113 report. A new kind of damage has to be added to this list.
  for (const char* kind :
       {": error: zeros: ", ": error: stray-id: ", ": error: overrun: ", ": error: cut: ", ": error: lost-start: "})
    damaged = damaged || findings.find(kind) != std::string::npos;
  EXPECT_EQ(damaged, reported) << media;
}

// Through a pipe a whole file has the same findings, named "-".
class GoldenCheckPipe : public ::testing::TestWithParam<fs::path> {};

TEST_P(GoldenCheckPipe, SameFindingsButThePath) {
  TARVOK_SKIP_WITHOUT_POSIX_SHELL();
  const fs::path& media = GetParam();
  const std::string name = media.filename().string();
  const test::Run run = test::runShell(media.parent_path().string(), "cat '" + name + "' | $TARVOK_CHECK -");
  std::string expected = test::readFile(media.string() + ".check");
  // Stepping by 2 goes past the "-:" just written: "a.webm:36:" becomes "-:36:" and the search
  // goes on at "36:".
  for (std::size_t at = 0; (at = expected.find(name + ":", at)) != std::string::npos; at += 2)
    expected.replace(at, name.size() + 1, "-:");
  EXPECT_EQ(run.out, expected) << media;
}

// GoogleTest needs these names to be unique within a suite and made of letters, digits and
// underscores.
std::string testName(const ::testing::TestParamInfo<fs::path>& info) {
  return test::fixtureName(TARVOK_TEST_DATA, info.param);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenCheck, ::testing::ValuesIn(fixtures(false)), testName);
// Only whole files: a stream's end is not known in advance, so a cut file can read differently
// through a pipe.
INSTANTIATE_TEST_SUITE_P(WholeFixtures, GoldenCheckPipe, ::testing::ValuesIn(fixtures(true)), testName);

// The golden suites run whatever they find, so this floor catches a wrong or thinned-out data
// folder.
TEST(GoldenCheckFixtures, ThereAreSome) { EXPECT_GE(fixtures(false).size(), 20u) << TARVOK_TEST_DATA; }

const std::string kCheckData = TARVOK_TEST_DATA "/check";
const std::string kDamagedData = TARVOK_TEST_DATA "/damaged";

TEST(CheckJson, OneObjectPerFindingWithEveryField) {
  const test::Run run = test::runCheck(kCheckData, {"--json", "crc.flipped-payload.mkv"});
  // A crc error has a time but a null resume. The time is in seconds, 0.241 for the message's
  // 0:00.241.
  EXPECT_EQ(run.out,
            "{\"path\":\"crc.flipped-payload.mkv\",\"offset\":3321,\"kind\":\"crc\",\"severity\":\"error\","
            "\"time\":0.241,\"resume\":null,\"message\":\"Cluster at 0:00.241: its CRC-32 does not match: its "
            "blocks' bytes changed\"}\n");
  EXPECT_EQ(run.status, 1);
}

TEST(CheckJson, DamageHasItsResumeAndNotesHaveNoTime) {
  const test::Run run = test::runCheck(kDamagedData, {"--json", "live.header-id.webm"});
  // Bytes 0 to 35 are lost, so resume is 36, the first byte read again, and the three notes stand
  // at that same Segment.
  EXPECT_EQ(run.out,
            "{\"path\":\"live.header-id.webm\",\"offset\":0,\"kind\":\"lost-start\",\"severity\":\"error\","
            "\"time\":null,\"resume\":36,\"message\":\"the file's first 36 bytes are damaged; its Segment was found "
            "at 36\"}\n"
            "{\"path\":\"live.header-id.webm\",\"offset\":36,\"kind\":\"unknown-size\",\"severity\":\"note\","
            "\"time\":null,\"resume\":null,\"message\":\"the Segment is of unknown size, as a live recording's is: "
            "players cannot seek it\"}\n"
            "{\"path\":\"live.header-id.webm\",\"offset\":36,\"kind\":\"no-cues\",\"severity\":\"note\",\"time\":null,"
            "\"resume\":null,\"message\":\"the Segment has Clusters but no Cues: players cannot seek it quickly\"}\n"
            "{\"path\":\"live.header-id.webm\",\"offset\":36,\"kind\":\"no-duration\",\"severity\":\"note\","
            "\"time\":null,\"resume\":null,\"message\":\"the Segment's Info has no Duration: players cannot show its "
            "length\"}\n");
}

// A file whose first bytes are lost and whose end is cut: two findings, the
// damage at its start with where reading went on, and its end without.
TEST(CheckDamage, ALostStartAndACutEndAreTwoFindings) {
  const std::string whole = test::readFile(kDamagedData + "/live.header-id.webm");
  const test::ScratchDir dir;
  // Keeps bytes 0 to 2361. The cut is then found at 2356, while its message names the file's end,
  // 2,362.
  dir.write("hid-cut.webm", test::Bytes(whole.begin(), whole.begin() + 2362));
  const test::Run run = test::runCheck(dir.path(), {"hid-cut.webm"});
  EXPECT_EQ(run.out,
            "hid-cut.webm:0: error: lost-start: the file's first 36 bytes are damaged; its Segment was found at 36\n"
            "hid-cut.webm:36: note: unknown-size: the Segment is of unknown size, as a live recording's is: players "
            "cannot seek it\n"
            "hid-cut.webm:36: note: no-cues: the Segment has Clusters but no Cues: players cannot seek it quickly\n"
            "hid-cut.webm:36: note: no-duration: the Segment's Info has no Duration: players cannot show its length\n"
            "hid-cut.webm:2356: error: cut: the file ends inside a Cluster: it was cut short at 2,362, and what "
            "followed is lost\n");
  EXPECT_EQ(run.status, 1);
  // The dump's three reports: the start, and the Cluster and Segment that the end cuts.
  const std::string dump = test::runTarvok(dir.path(), {"hid-cut.webm"}).out;
  std::size_t reports = 0;
  // The step past each match is needed, or find would return the same place forever.
  for (std::size_t at = 0; (at = dump.find("[report] tarvok_master.cpp(     113)", at)) != std::string::npos; ++at)
    ++reports;
  EXPECT_EQ(reports, 3u);
}

struct StatusCase {
  const char* name;
  std::vector<std::string> arguments;
  // 0 without an error finding, 1 with one, 2 for a path that cannot be read or a wrong command
  // line; 2 also wins when other paths were checked.
  int status;
  const char* firstOut;  // what standard output begins with; empty: it is empty
};

const StatusCase kStatusCases[] = {
    {"NotesOnlyPass", {"live.webm"}, 0, "live.webm:36: note: unknown-size: "},
    {"NothingToSayPassesSilently", {"vp9-opus.webm"}, 0, ""},
    {"AnErrorFails", {"vp9-opus.cut-last.webm"}, 1, "vp9-opus.cut-last.webm:3479: error: cut: "},
    {"AnUnreadablePathFailsHarderButTheOthersAreChecked", {"missing.webm", "live.webm"}, 2, "live.webm:36: "},
    {"ADirectoryIsUnreadable", {"."}, 2, ""},
    {"NoPath", {}, 2, ""},
    {"AnUnknownOption", {"--verbose", "live.webm"}, 2, ""},
    {"JsonWithoutAPath", {"--json"}, 2, ""},
    {"APathAfterDoubleDash", {"--", "vp9-opus.webm"}, 0, ""},
};

class CheckStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(CheckStatus, ExitsAsDocumented) {
  const StatusCase& c = GetParam();
  const test::Run run = test::runCheck(TARVOK_TEST_DATA "/real", c.arguments);
  EXPECT_EQ(run.status, c.status);
  const std::string first = c.firstOut;
  // Empty needs its own branch: a prefix of length 0 equals "" whatever was printed, so the
  // comparison below would pass on any output.
  if (first.empty())
    EXPECT_EQ(run.out, "");
  else
    EXPECT_EQ(run.out.substr(0, first.size()), first);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckStatus, ::testing::ValuesIn(kStatusCases),
                         [](const ::testing::TestParamInfo<StatusCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace tarvok
