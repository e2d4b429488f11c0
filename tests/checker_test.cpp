// The library's findings of inputs in memory: one finding per piece of
// damage, with its kind, place and resume; which CRC-32s are verified, and
// that a caller who does not ask for them reads no more than the dump.
#include <gtest/gtest.h>

#include "check/tarvok_check_input.h"
#include "codec/tarvok_crc32.h"
#include "test_utils/capture.h"

namespace tarvok {
namespace {

using test::Bytes;
using test::join;

const Bytes kMuxingApp = {0x4D, 0x80, 0x81, 0x61};  // MuxingApp "a"

// A CRC-32 element (BF, 4 bytes) holding crc little-endian.
Bytes crcElement(std::uint32_t crc) {
  return {0xBF,
          0x84,
          static_cast<std::uint8_t>(crc),
          static_cast<std::uint8_t>(crc >> 8),
          static_cast<std::uint8_t>(crc >> 16),
          static_cast<std::uint8_t>(crc >> 24)};
}
const std::uint32_t kRightCrc = crc32(0, kMuxingApp.data(), kMuxingApp.size());

// Info { children } of the given declared size.
Bytes info(const Bytes& children, std::uint8_t size) { return join({{0x15, 0x49, 0xA9, 0x66, size}, children}); }
Bytes info(const Bytes& children) { return info(children, static_cast<std::uint8_t>(0x80 + children.size())); }

// An EBML header { DocType "webm" } before each case's bytes, so that the
// file is EBML; offsets below count from the case's first byte.
const Bytes kEbmlHeader = {0x1A, 0x45, 0xDF, 0xA3, 0x87, 0x42, 0x82, 0x84, 0x77, 0x65, 0x62, 0x6D};

// "kind@offset>resume " for each finding of damage or of a CRC-32 (the
// cases stand where the format's rules put nothing: those are not looked
// at here), offsets from the case's first byte. A lost start's case is
// read as it is (lostStart).
std::string findingsOf(const Bytes& bytes, bool crc, bool lostStart = false) {
  const Bytes header = lostStart ? Bytes() : kEbmlHeader;
  const Bytes file = join({header, bytes});
  Input input(file.data(), file.size());
  const auto found = checkInput(input, "t.mkv", crc);
  if (!found) return "memory ran out";
  std::string text;
  for (const Finding& finding : *found) {
    if (!isDamage(finding.kind) && finding.kind != FindingKind::kCrc) continue;
    text += std::string(kindName(finding.kind)) + "@" + std::to_string(finding.offset - header.size());
    if (finding.resume()) text += '>' + std::to_string(*finding.resume() - header.size());
    text += " ";
  }
  return text;
}

const Bytes kUnknownSizeSegment = {0x18, 0x53, 0x80, 0x67, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const Bytes kEmptyCluster = {0x1F, 0x43, 0xB6, 0x75, 0x80};
const Bytes kVoid = {0xEC, 0x80};

struct DamageCase {
  const char* name;
  Bytes bytes;
  std::string errors;
  bool lostStart = false;  // the case is a file whose start is lost: no header before it
};

const DamageCase kDamageCases[] = {
    // A Cluster of 4 bytes whose last child's head its end cuts, at 8.
    {"CutShortAtTheFilesEnd", {0x1F, 0x43, 0xB6, 0x75, 0x84, 0xE7, 0x81, 0x00, 0xA3}, "cut@8 "},
    // The same with a Void after it: the Cluster ends before the file.
    {"CutShortInTheMiddle", join({{0x1F, 0x43, 0xB6, 0x75, 0x84, 0xE7, 0x81, 0x00, 0xA3}, kVoid}), "overrun@8 "},
    // A zero byte at 12 in a Segment, and a Cluster at 13.
    {"ZeroByte", join({kUnknownSizeSegment, {0x00}, kEmptyCluster}), "zeros@12>13 "},
    // A 1-byte ID at 5 directly in a Segment of 8 bytes, and a Cluster at 8.
    {"StrayId", join({{0x18, 0x53, 0x80, 0x67, 0x88, 0xE7, 0x81, 0x00}, kEmptyCluster}), "stray-id@5>8 "},
    // An unknown 1C123456 at 5 in a Segment that ends with the file claims
    // 31; a Cluster at 10.
    {"UnknownPastEnd", join({{0x18, 0x53, 0x80, 0x67, 0x8A, 0x1C, 0x12, 0x34, 0x56, 0x9F}, kEmptyCluster}),
     "overrun@5>10 "},
    // A Segment of 5 bytes holding a Cluster at 5 that claims 10: one
    // overrun, the Cluster's own report and the Segment's of it; also where
    // the Segment ends at the file's end, since the file holds it whole.
    {"ChildPastEndInTheMiddle", join({{0x18, 0x53, 0x80, 0x67, 0x85, 0x1F, 0x43, 0xB6, 0x75, 0x8A}, kVoid}),
     "overrun@5 "},
    {"ChildPastEndAtTheFilesEnd", {0x18, 0x53, 0x80, 0x67, 0x85, 0x1F, 0x43, 0xB6, 0x75, 0x8A}, "overrun@5 "},
    // The same Segment claiming 9 bytes, of which the file holds 5: the
    // file's end cuts it, and so the Cluster: a cut.
    {"ChildPastEndInASegmentTheFileCuts", {0x18, 0x53, 0x80, 0x67, 0x89, 0x1F, 0x43, 0xB6, 0x75, 0x8A}, "cut@5 "},
    // A SimpleBlock at 5 that claims 15 in a Cluster of 4 that ends where
    // the file does: the file holds the Cluster whole, and the block
    // overruns it.
    {"LeafPastItsClusterAtTheFilesEnd", {0x1F, 0x43, 0xB6, 0x75, 0x84, 0xA3, 0x8F, 0x81, 0x00}, "overrun@5 "},
    // The same Cluster claiming 8 bytes, of which the file holds 4: the
    // file's end cuts it, and the block in it.
    {"LeafInAClusterTheFileCuts", {0x1F, 0x43, 0xB6, 0x75, 0x88, 0xA3, 0x8F, 0x81, 0x00}, "cut@5 "},
    // A SimpleBlock at 5 that claims 15 in a Cluster of 8, and one at 7.
    {"LeafPastEnd", {0x1F, 0x43, 0xB6, 0x75, 0x88, 0xA3, 0x8F, 0xA3, 0x84, 0x81, 0x00, 0x00, 0x80}, "overrun@5>7 "},
    // In a Cluster of unknown size (to the file's end), a TrackNumber at 12
    // where block payload was read as elements; a SimpleBlock at 15.
    {"OutOfPlaceInALiveCluster",
     {0x1F, 0x43, 0xB6, 0x75, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xE7, 0x81,
      0x00, 0xD7, 0x81, 0x01, 0xA3, 0x84, 0x81, 0x00, 0x00, 0x80},
     "stray-id@12>15 "},
    // A file's first 6 bytes lost: an unknown ID claiming all, then a
    // Segment at 6 whose first child is an Info.
    {"LostStart",
     {0x4A, 0xBC, 0x01, 0xFF, 0x00, 0x00, 0x18, 0x53, 0x80, 0x67, 0x85, 0x15, 0x49, 0xA9, 0x66, 0x80},
     "lost-start@0>6 ",
     true},
    // The same, with a Segment of unknown size whose Cluster, at 23, the
    // file's end cuts.
    {"LostStartAndACutEnd",
     join({{0x4A, 0xBC, 0x01, 0xFF, 0x00, 0x00},
           kUnknownSizeSegment,
           {0x15, 0x49, 0xA9, 0x66, 0x80},
           {0x1F, 0x43, 0xB6, 0x75, 0x88, 0xE7, 0x81, 0x00}}),
     "lost-start@0>6 cut@23 ", true},
    // A file's first bytes lost to zeros: the zero byte's finding resumes.
    {"LostStartToZeros",
     {0x00, 0x00, 0x00, 0x18, 0x53, 0x80, 0x67, 0x85, 0x15, 0x49, 0xA9, 0x66, 0x80},
     "zeros@0>3 ",
     true},
};

class DamageFindingsOf : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamageFindingsOf, OneFindingPerDamage) {
  EXPECT_EQ(findingsOf(GetParam().bytes, true, GetParam().lostStart), GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamageFindingsOf, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& c) { return std::string(c.param.name); });

struct CrcCase {
  const char* name;
  Bytes bytes;
  std::string found;
};

const CrcCase kCrcCases[] = {
    {"RightCrcIsNoFinding", info(join({crcElement(kRightCrc), kMuxingApp})), ""},
    {"WrongCrcIsAFindingAtItsMaster", info(join({crcElement(kRightCrc ^ 1), kMuxingApp})), "crc@0 "},
    {"ACrcThatIsNotFirstIsNotVerified", info(join({kMuxingApp, crcElement(kRightCrc ^ 1)})), ""},
    // A CRC-32 of 3 bytes is no CRC-32 to verify.
    {"ACrcOfThreeBytesIsNotVerified", info(join({{0xBF, 0x83, 0x00, 0x00, 0x00}, kMuxingApp})), ""},
    // The Info claims 12 bytes where 10 follow: the file ends inside it, and
    // its data is not whole in the file.
    {"AMasterCutShortIsNotVerified", info(join({crcElement(kRightCrc ^ 1), kMuxingApp}), 0x8C), "cut@0 "},
    // An Info with only its CRC-32: that of no bytes, 0.
    {"NoDataHasTheCrcOfNothing", info(crcElement(0)), ""},
    {"NoDataAndAnotherCrc", info(crcElement(1)), "crc@0 "},
};

class CrcFindings : public ::testing::TestWithParam<CrcCase> {};

TEST_P(CrcFindings, AsTheRulesSay) { EXPECT_EQ(findingsOf(GetParam().bytes, true), GetParam().found); }

TEST_P(CrcFindings, NotAskedForNoneAreVerified) {
  std::string expected = GetParam().found;
  if (expected == "crc@0 ") expected.clear();
  EXPECT_EQ(findingsOf(GetParam().bytes, false), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CrcFindings, ::testing::ValuesIn(kCrcCases),
                         [](const ::testing::TestParamInfo<CrcCase>& c) { return std::string(c.param.name); });

// A Cluster of 2,050 bytes: Timecode 0 and a SimpleBlock of 2,044. Without
// CRC-32s asked for, the block's data is passed over (the tap sees only
// what the reader reads), and the findings are the same.
TEST(Checker, CrcOrNotTheSameFindingsOfAFileWithoutCrc) {
  const Bytes cluster = join(
      {{0x1F, 0x43, 0xB6, 0x75, 0x48, 0x02, 0xE7, 0x81, 0x00, 0xA3, 0x47, 0xFC, 0x81, 0, 0, 0x80}, Bytes(2040, 0x55)});
  EXPECT_EQ(findingsOf(cluster, true), findingsOf(cluster, false));
  EXPECT_EQ(findingsOf(cluster, true), "");
}

}  // namespace
}  // namespace tarvok
