// tarvok-fix as a user runs it: on every fixture, a copy that tarvok-check
// finds sound and seekable, with exactly the intact blocks of the input,
// byte for byte, the same again when fixed twice; exit statuses; pipes;
// and failures that write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "codec/tarvok_element_table.h"
#include "codec/tarvok_format.h"
#include "codec/tarvok_input.h"
#include "codec/tarvok_output.h"
#include "fix/tarvok_ebml_writer.h"
#include "test_utils/run.h"
#include "tree/tarvok_listen.h"
#include "tree/tarvok_places.h"

namespace tarvok {
namespace {

namespace fs = std::filesystem;

// The bytes of each block (SimpleBlock, or a BlockGroup's Block) that
// stands whole in a Cluster, in file order: what the dump shows intact
// there; but for a block whose track number names no declared track (its
// field no number, or a number no TrackEntry has), which the fix leaves
// out. Apart: the BlockGroups that stand whole in a Cluster.
class Blocks : public Places {
 public:
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans, groups;
  void element(const Path&, const ElementHead&, const Definition* definition, const LeafData& data) override {
    if (definition == nullptr) return;
    if (definition->id == kTrackNumberId && data.number) tracks_.insert(*data.number);
    if ((definition->id == kSimpleBlockId || definition->id == kBlockId) && data.lead)
      track_ = data.lead->empty() ? 0 : static_cast<std::uint8_t>((*data.lead)[0]);
    if (definition->id == kBlockGroupId) track_ = 0;
    if (definition->id == kClusterId) {
      timed_ = false;
      clusterSpans_ = spans.size();
      clusterGroups_ = groups.size();
    }
  }
  void elementEnd(const Path& path, const ElementEnd& ended) override {
    // A Cluster's blocks count where it holds a Timecode: without one their
    // times are not known.
    if (ended.id == kClusterId && !timed_) {
      spans.resize(clusterSpans_);
      groups.resize(clusterGroups_);
    }
    const bool inCluster = path.container().id == kClusterId;
    if (inCluster && ended.id == kTimecodeId) timed_ = true;
    const bool declared = tracks_.empty() || (track_ > 0x80 && tracks_.count(track_ & 0x7Fu) != 0);
    if (!ended.whole() || ended.claimEnd == kNoEnd || !declared) return;
    const int level = path.level();
    const bool inGroup = level >= 2 && path.container().id == kBlockGroupId && path.at(level - 1).id == kClusterId;
    if ((inCluster && ended.id == kSimpleBlockId) || (inGroup && ended.id == kBlockId))
      spans.emplace_back(ended.offset, ended.end);
    if (inCluster && ended.id == kBlockGroupId) groups.emplace_back(ended.offset, ended.end);
  }
  void damage(const DamageReport&) override {}
  void report(std::uint64_t, int) override {}
  bool wantsLeads() const override { return true; }

 private:
  std::set<std::uint64_t> tracks_;
  std::uint8_t track_ = 0;                            // the first byte of the last block's track field
  bool timed_ = true;                                 // the Cluster being read holds a Timecode
  std::size_t clusterSpans_ = 0, clusterGroups_ = 0;  // where its blocks begin in spans and groups
};

struct BlockBytes {
  std::vector<std::string> blocks, groups;
};
BlockBytes blocksOf(const std::string& path) {
  const std::string bytes = test::readFile(path);
  Input input(path.c_str());
  Output nowhere(nullptr);
  Blocks blocks;
  listen(input, "f", nowhere, blocks);
  BlockBytes found;
  const auto take = [&bytes](std::uint64_t from, std::uint64_t to) {
    return bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  };
  for (const auto& [from, to] : blocks.spans) found.blocks.push_back(take(from, to));
  for (const auto& [from, to] : blocks.groups) found.groups.push_back(take(from, to));
  return found;
}

// Whether every item of part stands in whole, in the same order.
bool within(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  auto at = whole.begin();
  for (const std::string& item : part)
    if ((at = std::find(at, whole.end(), item)) == whole.end()) return false;
  return true;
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
  const BlockBytes input = blocksOf(media.string());
  const std::vector<std::string>& intact = input.blocks;
  if (intact.empty()) {
    // Nothing a copy could play: nothing written.
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.out.find(": nothing written"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(fixed));
    return;
  }
  // Damaged: damage the dump reports, or a CRC-32 that does not match,
  // which the fix says and keeps.
  const bool crcFails = test::readFile(media.string() + ".check").find(": error: crc: ") != std::string::npos;
  const bool damaged =
      crcFails ||
      test::readFile(media.string() + ".dump").find("[report] tarvok_master.cpp(     113)") != std::string::npos;
  EXPECT_EQ(run.status, damaged ? 1 : 0) << run.out;
  EXPECT_EQ(run.out.find("does not match: its bytes changed, and are copied as they were") != std::string::npos,
            crcFails)
      << run.out;
  ASSERT_TRUE(fs::exists(fixed)) << run.out;
  // Every intact block of the input, byte for byte, in order; every whole
  // BlockGroup too, where damage reached none of its children.
  const BlockBytes output = blocksOf(fixed);
  const std::vector<std::string>& blocks = output.blocks;
  EXPECT_EQ(blocks, intact);
  EXPECT_TRUE(within(input.groups, output.groups));
  // Sound: no error but a CRC-32 that did not match before; seekable.
  const std::string findings = test::runCheck(dir.path(), {fixed}).out;
  for (std::size_t at = 0; (at = findings.find(": error: ", at)) != std::string::npos; ++at)
    EXPECT_EQ(findings.substr(at, 14), ": error: crc: ") << findings;
  if (!blocks.empty()) {
    for (const char* note : {": note: unknown-size: ", ": note: no-cues: ", ": note: no-duration: "})
      EXPECT_EQ(findings.find(note), std::string::npos) << findings;
  }
  // Fixed again: the same bytes, nothing lost (a CRC-32 that did not match
  // still does not, unless damage in its Cluster had it left out).
  const std::string again = dir.path() + "/again" + media.extension().string();
  EXPECT_EQ(test::runFix(dir.path(), {fixed, again}).status,
            findings.find(": error: crc: ") != std::string::npos ? 1 : 0);
  EXPECT_EQ(test::readFile(again), test::readFile(fixed));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixFixture, ::testing::ValuesIn(fixtures()),
                         [](const ::testing::TestParamInfo<fs::path>& param) {
                           return test::fixtureName(TARVOK_TEST_DATA, param.param);
                         });

const std::string kReal = TARVOK_TEST_DATA "/real";

// The hostile inputs that the fuzzer found in the fix: a copy, never a
// crash, and a copy that fixes again without damage to the same bytes (one
// of them holds a second file's EBML header and Segment after an empty
// Cluster of unknown size, whose Cluster the fix once wrote empty).
TEST(Fix, HostileInputsFixOrFailCleanly) {
  const test::ScratchDir dir;
  for (const char* name : {"fix-ebml-children-elsewhere-1.mkv", "fix-ebml-children-elsewhere-2.mkv",
                           "fix-duration-out-of-range-1.mkv", "fix-duration-out-of-range-2.mkv"}) {
    const std::string fixed = dir.path() + "/" + name;
    const test::Run run = test::runFix(TARVOK_TEST_DATA "/hostile", {name, fixed});
    EXPECT_TRUE(run.status == 0 || run.status == 1) << name << ": " << run.out;
    const std::string again = fixed + ".again.mkv";
    EXPECT_EQ(test::runFix(dir.path(), {fixed, again}).status, 0) << name;
    EXPECT_EQ(test::readFile(again), test::readFile(fixed)) << name;
  }
}

// A cut ffmpeg recording keeps per-track DURATION tags of the whole one:
// where the fix sets a shorter Duration, it leaves them out (and the Tags
// keep the ENCODER tags). In the whole file, whose Duration the fix sets a
// frame longer, they stay: they state its content's length.
TEST(Fix, StatisticsTagsThatStateTheOldLengthAreLeftOut) {
  const test::ScratchDir dir;
  const std::string out = dir.path() + "/cut.webm";
  const test::Run cut = test::runFix(kReal, {"vp9-opus.cut-middle.webm", out});
  EXPECT_NE(cut.out.find("left out 2 tags of statistics"), std::string::npos) << cut.out;
  const std::string dump = test::runTarvok(dir.path(), {out}).out;
  EXPECT_EQ(dump.find("\"DURATION\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"ENCODER\""), std::string::npos) << dump;
  const std::string whole = dir.path() + "/whole.webm";
  const test::Run kept = test::runFix(kReal, {"vp9-opus.webm", whole});
  EXPECT_EQ(kept.out.find("tags of statistics"), std::string::npos) << kept.out;
  EXPECT_NE(test::runTarvok(dir.path(), {whole}).out.find("\"DURATION\""), std::string::npos);
}

// A Cluster that ends whole but holds what cannot stay (a second Timecode,
// a SliceDuration, which stands only in a block's Slices, and a block of a
// track no TrackEntry declares) is rebuilt from the rest: a sound copy
// with its two sound blocks, damage said, exit 1.
TEST(Fix, AClusterWithMisfitsIsRebuiltFromItsSoundChildren) {
  const test::ScratchDir dir;
  const std::string live = test::readFile(kReal + "/live.webm");
  // Blocks of 9 data bytes: the fix reads the lead of a block over 8.
  const test::Bytes block1 = {0xA3, 0x89, 0x81, 0x00, 0x00, 0x80, 1, 1, 1, 1, 1};  // track 1, a keyframe
  const test::Bytes block3 = {0xA3, 0x89, 0x83, 0x00, 0x01, 0x80, 3, 3, 3, 3, 3};  // track 3
  const test::Bytes later1 = {0xA3, 0x89, 0x81, 0x00, 0x02, 0x00, 2, 2, 2, 2, 2};
  const test::Bytes cluster = test::join({{0x1F, 0x43, 0xB6, 0x75, 0x80 | 42},  // 42 data bytes
                                          {0xE7, 0x81, 0x00},                   // Timecode 0
                                          block1,
                                          {0xE7, 0x81, 0x05},  // a second Timecode
                                          block3,
                                          {0xCF, 0x81, 0x01},  // SliceDuration
                                          later1});
  ASSERT_EQ(cluster.size(), 5u + 42u);
  dir.write("misfits.webm", test::join({test::Bytes(live.begin(), live.begin() + 516), cluster}));
  const test::Run run = test::runFix(dir.path(), {"misfits.webm", "out.webm"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("dropped"), std::string::npos) << run.out;
  const std::string out = dir.path() + "/out.webm";
  const std::vector<std::string> blocks = blocksOf(out).blocks;
  EXPECT_EQ(blocks, (std::vector<std::string>{std::string(block1.begin(), block1.end()),
                                              std::string(later1.begin(), later1.end())}));
  EXPECT_EQ(test::runCheck(dir.path(), {out}).out.find(": error: "), std::string::npos)
      << test::runCheck(dir.path(), {out}).out;
}

// A live recording whose Segment size field begins with a zeroed byte: the
// dump reads on at the SeekHead, at the top level, and shows every block.
// The fix writes them all in a new Segment, sound, and says so; exit 1.
TEST(Fix, ASegmentWhoseHeadIsLostIsBuiltAnew) {
  const test::ScratchDir dir;
  std::string live = test::readFile(kReal + "/live.webm");
  const std::size_t segment = live.find("\x18\x53\x80\x67");
  ASSERT_NE(segment, std::string::npos);
  live[segment + 4] = '\0';
  dir.write("lost-head.webm", test::Bytes(live.begin(), live.end()));
  const test::Run run = test::runFix(dir.path(), {"lost-head.webm", "out.webm"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("a new Segment written around what stood after its lost head"), std::string::npos) << run.out;
  const std::string out = dir.path() + "/out.webm";
  EXPECT_EQ(blocksOf(out).blocks, blocksOf(kReal + "/live.webm").blocks);
  EXPECT_FALSE(blocksOf(out).blocks.empty());
  const std::string findings = test::runCheck(dir.path(), {out}).out;
  EXPECT_EQ(findings.find(": error: "), std::string::npos) << findings;
}

// A Cluster of one track's blocks, each of blockBytes bytes, 1 ms apart,
// its CRC-32 first.
std::string clusterWithCrc(std::uint64_t timecode, int blocks, std::size_t blockBytes) {
  std::string body = ebml::uinteger(kTimecodeId, timecode);
  for (int i = 0; i < blocks; ++i) {
    std::string data{'\x81', '\x00', static_cast<char>(i), '\x80'};  // track 1, time i, keyframe
    data += std::string(blockBytes, static_cast<char>('a' + i % 26));
    body += ebml::element(kSimpleBlockId, data);
  }
  return ebml::element(kClusterId, ebml::crc32Of(body) + body);
}

// Every failed CRC-32 of a Cluster is said, in the order the Clusters end,
// whether the Cluster is small or large (over a megabyte, whose CRC-32 the
// fix verifies apart from its reading), and the exit status is 1.
TEST(Fix, SaysEachFailedCrcOfSmallAndLargeClusters) {
  const std::string small = clusterWithCrc(1000, 3, 100);
  const std::string large = clusterWithCrc(0, 24, 64 * 1024);
  ASSERT_GT(large.size(), std::size_t{1} << 20);
  const std::string header = ebml::element(kEBMLId, ebml::element(kDocTypeId, "matroska"));
  const std::string info = ebml::element(kInfoId, ebml::uinteger(kTimecodeScaleId, 1000000));
  const std::string entry = ebml::uinteger(kTrackNumberId, 1) + ebml::uinteger(kTrackUIDId, 1) +
                            ebml::uinteger(kTrackTypeId, 1) + ebml::element(kCodecIDId, "V_TEST");
  const std::string tracks = ebml::element(kTracksId, ebml::element(kTrackEntryId, entry));
  const std::string data = info + tracks + large + small;
  const std::string file = header + ebml::element(kSegmentId, data);
  const std::size_t largeAt = file.size() - small.size() - large.size();
  const std::size_t smallAt = file.size() - small.size();
  const auto said = [](std::size_t offset) { return "the CRC-32 of the Cluster at " + formatCount(offset) + " ("; };
  struct Case {
    const char* name;
    std::vector<std::size_t> flips;   // bytes turned over, each in a block's payload
    std::vector<std::size_t> failed;  // the Clusters said, in this order
  };
  const Case cases[] = {
      {"sound", {}, {}},
      {"the large one", {largeAt + 5000}, {largeAt}},
      {"the small one", {file.size() - 10}, {smallAt}},
      {"both", {file.size() - 10, smallAt - 10}, {largeAt, smallAt}},
  };
  const test::ScratchDir dir;
  for (const Case& c : cases) {
    std::string bytes = file;
    for (const std::size_t at : c.flips) bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
    dir.write("in.mkv", test::Bytes(bytes.begin(), bytes.end()));
    const test::Run run = test::runFix(dir.path(), {"in.mkv", "out.mkv"});
    EXPECT_EQ(run.status, c.failed.empty() ? 0 : 1) << c.name << ": " << run.out;
    std::size_t from = 0;
    for (const std::size_t offset : c.failed) {
      from = run.out.find(said(offset), from);
      EXPECT_NE(from, std::string::npos) << c.name << ": " << run.out;
    }
    const auto count = [&run](const std::string& words) {
      std::size_t n = 0;
      for (std::size_t at = 0; (at = run.out.find(words, at)) != std::string::npos; ++at) ++n;
      return n;
    };
    EXPECT_EQ(count("does not match"), c.failed.size()) << c.name << ": " << run.out;
    // The copy keeps every block, and its CRC-32s as they were.
    EXPECT_EQ(blocksOf(dir.path() + "/out.mkv").blocks.size(), std::size_t{27}) << c.name;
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
  // The live recording up to its first Cluster: Tracks, no block.
  dir.write("no-block.webm", test::Bytes(live.begin(), live.begin() + 516));
  // An EBML header whose size claims the whole file: the Segment, Tracks
  // and all, stands inside it.
  const std::size_t segment = live.find("\x18\x53\x80\x67");
  test::Bytes swallowing = {0x1A, 0x45, 0xDF, 0xA3, 0x01, 0, 0, 0, 0, 0, 0, 0};
  for (std::size_t k = 0; k < 4; ++k) swallowing[11 - k] = static_cast<std::uint8_t>(live.size() >> (8 * k));
  swallowing.insert(swallowing.end(), live.begin() + 5, live.begin() + static_cast<std::ptrdiff_t>(segment));
  swallowing.insert(swallowing.end(), live.begin() + static_cast<std::ptrdiff_t>(segment), live.end());
  dir.write("swallowed.webm", swallowing);
  // A Cluster with a block, and no Tracks.
  dir.write("no-tracks.webm", test::Bytes{0x1A, 0x45, 0xDF, 0xA3, 0x84, 0x42, 0x82, 0x81, 0x77,  // EBML: DocType
                                          0x18, 0x53, 0x80, 0x67, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0x1F, 0x43, 0xB6, 0x75, 0x89, 0xE7, 0x81, 0x00,  // Cluster: Timecode 0
                                          0xA3, 0x84, 0x81, 0x00, 0x00, 0x80});                  // a SimpleBlock
  struct Case {
    std::vector<std::string> arguments;
    const char* output;      // must not exist afterwards ("" for none)
    const char* words = "";  // the message holds them
  };
  const Case cases[] = {
      {{"missing.webm", "out.webm"}, "out.webm"},
      {{"text.mkv", "out.mkv"}, "out.mkv", "not EBML"},
      {{"no-block.webm", "out.webm"}, "out.webm", "no block of a declared track could be read: nothing written"},
      {{"no-tracks.webm", "out.webm"}, "out.webm", "no Tracks could be read"},
      {{"swallowed.webm", "out.webm"}, "out.webm", "no Tracks could be read"},
      {{"live.webm", "live.webm"}, ""},
      {{"live.webm", "no-such-folder/out.webm"}, "no-such-folder/out.webm"},
      {{"-", "-"}, ""},
      {{"live.webm"}, ""},
      {{"--bogus", "live.webm", "out.webm"}, "out.webm"},
  };
  for (const Case& c : cases) {
    const test::Run run = test::runFix(dir.path(), c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments.front() << ": " << run.out;
    EXPECT_NE(run.out.find(c.words), std::string::npos) << run.out;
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

// The Clusters of a file are copied into OUT while the file is still read,
// to where they will stand if what goes before them turns out as it was
// when the first Cluster began; the plan decides. Through standard output,
// the copy is written in order. Over 40 MiB, so that the early copy goes in
// several steps behind the reading, and its new size fields written over
// it as each Cluster ends: the same bytes and words both ways, whether the
// early copy holds all of the Clusters (a live recording), none (the Tracks
// after the first Cluster: the front grows, and the size fields written
// early stand where the plan puts other bytes), or more than the plan keeps
// (Clusters without a Timecode at the end, left out), with Tags after the
// Clusters, and where a Cluster midway loses its Position (the copy holds
// the Clusters before it alone).
TEST(Fix, ClustersCopiedWhileTheFileIsReadGiveTheSameBytes) {
  TARVOK_SKIP_WITHOUT_POSIX_SHELL();
  const std::string unknown = "\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF";
  const auto liveCluster = [&unknown](std::uint64_t timecode, bool timed, bool position) {
    std::string body = timed ? ebml::uinteger(kTimecodeId, timecode) : std::string();
    if (position) body += ebml::uinteger(kPositionId, 0);
    for (int i = 0; i < 16; ++i) {
      std::string block{'\x81', '\x00', static_cast<char>(i), '\x80'};  // track 1, time i, keyframe
      block.append(64 * 1024, static_cast<char>('a' + i));
      body += ebml::element(kSimpleBlockId, block);
    }
    return ebml::id(kClusterId) + unknown + body;
  };
  const std::string header = ebml::element(kEBMLId, ebml::element(kDocTypeId, "webm"));
  const std::string info =
      ebml::element(kInfoId, ebml::uinteger(kTimecodeScaleId, 1000000) + ebml::element(kMuxingAppId, "m") +
                                 ebml::element(kWritingAppId, "w"));
  const std::string tracks = ebml::element(
      kTracksId,
      ebml::element(kTrackEntryId, ebml::uinteger(kTrackNumberId, 1) + ebml::uinteger(kTrackUIDId, 1) +
                                       ebml::uinteger(kTrackTypeId, 1) + ebml::element(kCodecIDId, "V_VP8")));
  const std::string tags = ebml::element(
      kTagsId, ebml::element(kTagId, ebml::element(kTargetsId, "") +
                                         ebml::element(kSimpleTagId, ebml::element(kTagNameId, "TITLE") +
                                                                         ebml::element(kTagStringId, "t"))));
  struct Case {
    const char* name;
    bool tracksAfterFirst, untimedTail, tagsAfter, positionMidway;
  };
  const Case cases[] = {{"live", false, false, false, false},
                        {"tracks after the first Cluster", true, false, false, false},
                        {"untimed Clusters at the end", false, true, false, false},
                        {"Tags after the Clusters", false, false, true, false},
                        {"a Position midway, left out", false, false, false, true}};
  const test::ScratchDir dir;
  for (const Case& c : cases) {
    std::string data = info + (c.tracksAfterFirst ? "" : tracks);
    for (int k = 0; k < 40; ++k) {
      data += liveCluster(static_cast<std::uint64_t>(k) * 16, !(c.untimedTail && k >= 20), c.positionMidway && k == 20);
      if (k == 0 && c.tracksAfterFirst) data += tracks;
    }
    if (c.tagsAfter) data += tags;
    const std::string file = header + ebml::id(kSegmentId) + unknown + data;
    dir.write("in.webm", test::Bytes(file.begin(), file.end()));
    const test::Run intoFile = test::runFix(dir.path(), {"in.webm", "out.webm"});
    const test::Run intoPipe = test::runShell(dir.path(), "$TARVOK_FIX in.webm - 2> words");
    EXPECT_EQ(intoFile.status, intoPipe.status) << c.name;
    EXPECT_EQ(intoFile.out, test::readFile(dir.path() + "/words")) << c.name;
    const std::string fixed = test::readFile(dir.path() + "/out.webm");
    EXPECT_EQ(fixed.size(), intoPipe.out.size()) << c.name;
    EXPECT_TRUE(fixed == intoPipe.out) << c.name;
    EXPECT_EQ(blocksOf(dir.path() + "/out.webm").blocks.size(), c.untimedTail ? 320u : 640u) << c.name;
    const std::string findings = test::runCheck(dir.path(), {"out.webm"}).out;
    EXPECT_EQ(findings.find(": error: "), std::string::npos) << c.name << ": " << findings;
  }
}

// Standard output into a regular file that already holds bytes, opened to
// append or standing after them: the copy's rewritten size fields land in
// the copy, not at the file's start, and nothing else moves.
TEST(Fix, StandardOutputIntoAFileThatHoldsBytes) {
  TARVOK_SKIP_WITHOUT_POSIX_SHELL();
  const test::ScratchDir dir;
  ASSERT_EQ(test::runFix(kReal, {"browser-vp8-opus.webm", dir.path() + "/file.webm"}).status, 0);
  const std::string file = test::readFile(dir.path() + "/file.webm");
  const std::string appended = dir.path() + "/appended", after = dir.path() + "/after";
  test::runShell(kReal, "printf head > '" + appended + "' && $TARVOK_FIX browser-vp8-opus.webm - >> '" + appended +
                            "' 2> /dev/null");
  test::runShell(kReal, "{ printf head; $TARVOK_FIX browser-vp8-opus.webm -; } > '" + after + "' 2> /dev/null");
  EXPECT_EQ(test::readFile(appended), "head" + file);
  EXPECT_EQ(test::readFile(after), "head" + file);
}

}  // namespace
}  // namespace tarvok
