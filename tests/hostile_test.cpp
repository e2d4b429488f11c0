// Hostile inputs: each must end with status 0 and the dump below (exactly,
// where it is short). Single-byte mutations of valid files run in-process,
// where the sanitizer build checks every read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/tarvok_dump.h"
#include "codec/tarvok_input.h"
#include "codec/tarvok_output.h"
#include "test_utils/run.h"
#include "tree/tarvok_master.h"

namespace tarvok {
namespace {

using test::Bytes;
using test::header;
using test::kOverrun;
using test::kTooDeep;

test::Run dumpHostile(const std::string& name) {
  const test::Run run = test::runTarvok(TARVOK_HOSTILE_DIR, {name});
  EXPECT_EQ(run.status, 0) << name;
  return run;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string deepTree(const std::string& name) {
  std::string lines;
  for (int i = 0; i < Master::kMaxDepth; ++i) lines += header("BlockGroup", "master") + "\n";
  return kTooDeep + "[" + name + "]\n\n" + lines + std::string(Master::kMaxDepth, '\n');
}

TEST(Hostile, DeepNestingStopsAtTheBound) {
  EXPECT_EQ(dumpHostile("deep-known-200k.mkv").out, deepTree("deep-known-200k.mkv"));
  EXPECT_EQ(dumpHostile("deep-unknown-200k.mkv").out, deepTree("deep-unknown-200k.mkv"));
}

TEST(Hostile, HalfAMillionEmptyMasters) {
  const std::string out = dumpHostile("empty-masters-500k.mkv").out;
  const std::string block = header("BlockGroup", "master") + "\n\n";
  const std::string head = "[empty-masters-500k.mkv]\n\n";
  EXPECT_EQ(out.size(), head.size() + 500000 * block.size());
  EXPECT_EQ(out.substr(0, head.size() + block.size()), head + block);
}

TEST(Hostile, TwoMillionEmptyBlocksFoldIntoOneLine) {
  EXPECT_EQ(dumpHostile("empty-blocks-2m.mkv").out, "[empty-blocks-2m.mkv]\n\n" + header("Cluster", "master") + "\n" +
                                                        header("SimpleBlock", "binary") + "...x2000000\n\n");
}

TEST(Hostile, ChildrenOfAlternatingKinds) {
  // Consecutive blocks of two kinds fold into one line named after the first.
  EXPECT_EQ(dumpHostile("alternating-blocks-1mib.mkv").out,
            "[alternating-blocks-1mib.mkv]\n\n" + header("Void", "binary") + "...x524288\n");
  const std::string out = dumpHostile("alternating-sizes-1mb.mkv").out;
  const std::string pair = header("Void", "binary") + "...x1\n" + header("EBMLVersion", "uint") + "1\n";
  const std::string head = "[alternating-sizes-1mb.mkv]\n\n";
  EXPECT_EQ(out.size(), head.size() + 174763 * pair.size());
  EXPECT_EQ(out.substr(0, head.size() + 2 * pair.size()), head + pair + pair);
  EXPECT_EQ(out.substr(out.size() - pair.size()), pair);
}

TEST(Hostile, ZeroFilledFileEndsAtOnce) { EXPECT_EQ(dumpHostile("zeros-64mib.mkv").out, kOverrun); }

TEST(Hostile, DamagedSegmentsAreSearchedOnceThrough) {
  // 64 MiB of zeros: one search to the end.
  EXPECT_EQ(dumpHostile("segment-zeros-64mib.mkv").out,
            kOverrun + "[segment-zeros-64mib.mkv]\n\n" + header("Segment", "master") + "\n\n");
  // A million Cluster IDs, each followed by a zero size byte: each is found
  // by the search that follows the last, and reported.
  const std::string out = dumpHostile("segment-damaged-ids-1m.mkv").out;
  const std::string tree = "[segment-damaged-ids-1m.mkv]\n\n" + header("Segment", "master") + "\n\n";
  EXPECT_EQ(out.size(), 1000000 * kOverrun.size() + tree.size());
  EXPECT_EQ(count(out, kOverrun), 1000000u);
  EXPECT_EQ(out.substr(out.size() - tree.size()), tree);
}

TEST(Hostile, SearchesInAClusterLookAtEachCandidateOnce) {
  // Two million candidates for a block chain, each failing at its last
  // step, near, 1 to 4 MiB on, and 10 to 40 MiB on (past what the input
  // buffers): the search passes them all and finds nothing.
  for (const char* name : {"cluster-would-be-chains-16mib.mkv", "cluster-far-candidates-64mib.mkv",
                           "cluster-farther-candidates-64mib.mkv"}) {
    EXPECT_EQ(dumpHostile(name).out, kOverrun + "[" + name + "]\n\n" + header("Cluster", "master") + "\n\n") << name;
  }
  // 64 MiB of random bytes in a Cluster: the searches find few places to
  // read on (22 KB of dump today); a reader that read on in the noise every
  // few bytes would print many megabytes.
  const std::string random = dumpHostile("cluster-random-64mib.mkv").out;
  EXPECT_LE(random.size(), std::size_t{1} << 20);
  // A BlockGroup that runs past its Cluster has read its data as its
  // children: there is no search after it. Each holds the next.
  const std::string groups = dumpHostile("cluster-overclaiming-blockgroups.mkv").out;
  EXPECT_EQ(groups.substr(0, kTooDeep.size()), kTooDeep);
  EXPECT_EQ(count(groups, kOverrun), 255u);
  EXPECT_EQ(count(groups, header("BlockGroup", "master")), 255u);
}

TEST(Hostile, AMillionUnknownIdsAreEachReported) {
  const std::string out = dumpHostile("unknown-ids-1m.mkv").out;
  const std::string pair = "unknown element fonud in <unknown-ids-1m.mkv>\nignore(0 bytes).[vint] <1> 0xFE\n";
  EXPECT_EQ(out.size(), 1000000 * pair.size());
  EXPECT_EQ(out.substr(0, pair.size()), pair);
}

TEST(Hostile, RandomBytesEndCleanly) {
  // Not EBML: a report and a few unknown elements (1.3 KB today), not a
  // line for every few bytes.
  const std::string out = dumpHostile("random-4mib.mkv").out;
  EXPECT_LE(out.size(), std::size_t{64} << 10);
}

TEST(Hostile, HugeDeclaredStringHoldsWhatTheFileHas) {
  EXPECT_EQ(dumpHostile("string-256mb-in-8-bytes.mkv").out,
            kOverrun + "[string-256mb-in-8-bytes.mkv]\n\n" + header("DocType", "string") + "\"ab\"\n");
}

TEST(Hostile, SizesNearTwoToTheFiftySixAtEveryLevel) {
  const std::string out = dumpHostile("sizes-near-2-56.mkv").out;
  // The bound, then one overrun for each of the 255 levels above it and the root.
  EXPECT_EQ(out.substr(0, kTooDeep.size()), kTooDeep);
  EXPECT_EQ(count(out, kOverrun), 256u);
  EXPECT_EQ(count(out, header("BlockGroup", "master")), 256u);
}

TEST(Hostile, SizesThatWouldWrapAreCountedInSixtyFourBits) {
  EXPECT_EQ(dumpHostile("wrapping-sizes.mkv").out, kOverrun + "[wrapping-sizes.mkv]\n\n" + header("EBML", "master") +
                                                       "\n\n" + header("Void", "binary") + "...x1\n");
}

TEST(Hostile, BlockAndLacingHeadersOfFF) {
  const std::string out = dumpHostile("ff-block-headers.mkv").out;
  const std::string ff = "ignore(127 bytes).[vint] <1> 0xFF\n";
  EXPECT_EQ(out.substr(0, 35 + ff.size() + kOverrun.size()), "unknown element fonud in <Cluster>\n" + ff + kOverrun);
  // The Cluster's last unknown element is passed over only to the Cluster's
  // end; the root reads the 1,000 bytes after it as 8 elements of FF.
  EXPECT_EQ(count(out, "unknown element fonud in <ff-block-headers.mkv>\n" + ff), 8u);
  EXPECT_NE(out.find(header("Block", "binary") + "...x1\n\n\n"), std::string::npos);
  const std::string allFF = dumpHostile("all-ff-1mib.mkv").out;
  // 8128 whole elements of 129 bytes, then one that overruns the file.
  EXPECT_EQ(count(allFF, ff), (1u << 20) / 129 + 1);
  EXPECT_EQ(allFF.substr(allFF.size() - kOverrun.size()), kOverrun);
}

TEST(Hostile, DirectoryIsNoInput) { EXPECT_EQ(dumpHostile(".").out, ""); }

bool allDigits(const std::string& text, std::size_t from = 0) {
  return text.size() > from && text.find_first_not_of("0123456789", from) == std::string::npos;
}
bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// Whether value is what a dump prints for an element of type.
bool valueFits(const std::string& type, const std::string& value) {
  if (type == "master") return value.empty();
  if (type == "binary") return startsWith(value, "...x") && allDigits(value, 4) && value[4] != '0';
  if (type == "uint" || type == "date") return allDigits(value);
  if (type == "int") return allDigits(value, value.compare(0, 1, "-") == 0 ? 1 : 0);
  if (type == "float") {
    const std::string magnitude = value.substr(value.compare(0, 1, "-") == 0 ? 1 : 0);
    const std::size_t point = magnitude.find('.');
    return magnitude == "nan" || magnitude == "inf" ||
           (point != std::string::npos && point > 0 && magnitude.size() == point + 7 &&
            allDigits(magnitude.substr(0, point)) && allDigits(magnitude, point + 1));
  }
  return startsWith(value, "\"");  // string, utf8: its end may lie on a later line
}

// Whether line is one that a dump prints: an element's (the name right-
// aligned in 32 columns, the type in 8 between parentheses, a colon, a value
// that fits the type), a diagnostic, or an empty line. A string's value may
// hold line ends of its own: continues says that line may be one.
bool dumpLine(const std::string& line, bool continues) {
  if (line.empty() || line == "[mutant]") return true;
  if (startsWith(line, "unknown element fonud in <") && line.back() == '>') return true;
  if (startsWith(line, "ignore(")) {
    const std::size_t bytes = line.find(" bytes).[vint] <");
    return bytes != std::string::npos && allDigits(line.substr(7, bytes - 7)) && line.size() > bytes + 22 &&
           line[bytes + 16] >= '1' && line[bytes + 16] <= '8' && line.compare(bytes + 17, 4, "> 0x") == 0;
  }
  for (const char* code : {"     113", "     256", "      97"})
    if (line == std::string("[report] tarvok_master.cpp(") + code + ")") return true;
  if (line.size() >= 43 && line[31] != ' ' && line[32] == '(' && line.compare(41, 2, "):") == 0) {
    const std::size_t typeAt = line.find_first_not_of(' ', 33);
    const std::string type = line.substr(typeAt, 41 - typeAt);
    for (const char* known : {"master", "uint", "int", "float", "date", "string", "utf8", "binary"})
      if (type == known) return valueFits(type, line.substr(43));
    return false;
  }
  return continues;
}

// Checks that every line of a dump is a dump's line, a string's value going
// on over line ends aside.
void expectDumpShape(const std::string& dump, const std::string& what) {
  ASSERT_TRUE(dump.empty() || dump.back() == '\n') << what;
  bool continues = false;
  std::size_t at = 0;
  for (std::size_t end; (end = dump.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = dump.substr(at, end - at);
    ASSERT_TRUE(dumpLine(line, continues)) << what << ": the line \"" << line << "\"";
    const bool element = line.size() >= 43 && line[32] == '(' && line.compare(41, 2, "):") == 0;
    const bool text = element && (line.compare(35, 6, "string") == 0 || line.compare(37, 4, "utf8") == 0);
    continues = text || (continues && !element);
  }
}

// The dump of bytes as a file named "mutant", made in-process: its
// diagnostics, then its path and tree where it has one.
std::string dumpInProcess(const Bytes& bytes, std::FILE* scratch) {
  std::rewind(scratch);
  {
    Input input(bytes.data(), bytes.size());
    Output output(scratch);
    EXPECT_TRUE(dumpInput(input, "mutant", output));
  }
  std::fflush(scratch);
  const long size = std::ftell(scratch);
  std::string out(static_cast<std::size_t>(size), '\0');
  std::rewind(scratch);
  const std::size_t got = std::fread(out.data(), 1, out.size(), scratch);
  out.resize(got);
  std::rewind(scratch);
  return out;
}

// Dumps every single-byte mutation of bytes in-process, and checks each
// dump's shape; one in 997 of them is also dumped by the program, which must
// end with status 0 and print the same.
void mutate(const Bytes& original, std::initializer_list<int> values, bool everyValue) {
  std::FILE* scratch = std::tmpfile();
  ASSERT_NE(scratch, nullptr);
  const test::ScratchDir dir;
  Bytes bytes = original;
  std::size_t dumps = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto dump = [&](int value) {
      bytes[at] = static_cast<std::uint8_t>(value);
      const std::string what = "byte " + std::to_string(at) + " as " + std::to_string(value);
      const std::string out = dumpInProcess(bytes, scratch);
      expectDumpShape(out, what);
      if (dumps++ % 997 != 0 || ::testing::Test::HasFailure()) return;
      dir.write("mutant", bytes);
      const test::Run run = test::runTarvok(dir.path(), {"mutant"});
      EXPECT_EQ(run.status, 0) << what;
      EXPECT_EQ(run.out, out) << what;
    };
    if (everyValue) {
      for (int value = 0; value < 256; ++value) dump(value);
    } else {
      for (int value : values) dump(value);
      dump(original[at] ^ 0x80);
    }
    bytes[at] = original[at];
    if (::testing::Test::HasFailure()) break;
  }
  std::fclose(scratch);
}

TEST(Hostile, EverySingleByteMutationOfSmallValidFiles) {
  const Bytes worked = {0x1A, 0x45, 0xDF, 0xA3, 0x8F, 0x42, 0x86, 0x81, 0x01, 0x42, 0xF7, 0x81, 0x01, 0x42, 0x82, 0x84,
                        0x77, 0x65, 0x62, 0x6D, 0x1F, 0x43, 0xB6, 0x75, 0x95, 0xE7, 0x81, 0x00, 0xA3, 0x84, 0x81, 0x00,
                        0x00, 0x80, 0xA3, 0x84, 0x81, 0x00, 0x00, 0x80, 0xA3, 0x84, 0x81, 0x00, 0x00, 0x80};
  mutate(worked, {}, true);
  for (const char* name : {"live.webm", "subtitles.mks"}) {
    const std::string text = test::readFile(std::string(TARVOK_TEST_DATA) + "/real/" + name);
    const Bytes real(text.begin(), text.end());
    ASSERT_FALSE(real.empty()) << name;
    mutate(real, {0x00, 0x01, 0x08, 0x80, 0xFF}, false);
  }
}

}  // namespace
}  // namespace tarvok
