// Damaged files: a container's declared end bounds its children, reading
// goes on at each child's declared end, and a Segment picks reading up again
// at the next top-level element after damage. Each case is read from memory
// and through a pipe.
#include <gtest/gtest.h>

#include "test_utils/capture.h"

namespace tarvok {
namespace {

using test::Bytes;
using test::header;
using test::join;
using test::kOverrun;

const Bytes kSegment = {0x18, 0x53, 0x80, 0x67};
const Bytes kCluster = {0x1F, 0x43, 0xB6, 0x75};
const Bytes kUnknown5 = {0x0F, 0xFF, 0xFF, 0xFF, 0xFF};  // unknown size, 5 bytes
const Bytes kVoid = {0xEC, 0x80};                        // an empty Void: where the root reads on

// A Cluster of 3 bytes holding Timecode time.
Bytes cluster(std::uint8_t time) { return join({kCluster, {0x83, 0xE7, 0x81, time}}); }
// The same of unknown size.
Bytes clusterOfUnknownSize(std::uint8_t time) { return join({kCluster, kUnknown5, {0xE7, 0x81, time}}); }

std::string lines(const char* name, const char* type, const std::string& value) {
  return header(name, type) + value + "\n";
}
std::string clusterLines(int time) {
  return lines("Cluster", "master", "") + lines("Timecode", "uint", std::to_string(time)) + "\n";
}
const std::string kTree = "[t.webm]\n\n";
const std::string kVoidLine = lines("Void", "binary", "...x1");

struct Case {
  const char* name;
  Bytes bytes;
  std::string expected;
  std::string piped = "";  // the dump through a pipe where it differs
};

// What each case shows is worked out in its comment, byte offsets counted
// from the start of the file.
const Case kCases[] = {
    // EBML ends at 10; the DocType claims 4 bytes but 2 lie inside.
    {"TextKeepsTheBytesBeforeItsContainersEnd",
     join({{0x1A, 0x45, 0xDF, 0xA3, 0x85, 0x42, 0x82, 0x84, 0x77, 0x65}, kVoid}),
     kOverrun + kTree + lines("EBML", "master", "") + lines("DocType", "string", "\"we\"") + "\n" + kVoidLine},
    // The Cluster ends at 11, inside the second Timecode's 2 bytes.
    {"NumberCutByItsContainersEndHasAllBitsSet", join({kCluster, {0x86, 0xE7, 0x81, 0x00, 0xE7, 0x82, 0x05}, kVoid}),
     kOverrun + kTree + lines("Cluster", "master", "") + lines("Timecode", "uint", "0") +
         lines("Timecode", "uint", "18446744073709551615") + "\n" + kVoidLine},
    // The block is cut at the Cluster's end (10); the root reads on there,
    // where 81 is an ID and 00 begins a size field.
    {"BlockIsCutAtItsContainersEnd",
     join({kCluster, {0x85, 0xE7, 0x81, 0x00, 0xA3, 0x84, 0x81, 0x00, 0x00, 0x80, 0xE7, 0x81, 0x05}}),
     kOverrun + kOverrun + kTree + lines("Cluster", "master", "") + lines("Timecode", "uint", "0") +
         lines("SimpleBlock", "binary", "...x1") + "\n"},
    // The unknown element's declared size is printed; it is passed over to
    // the Cluster's end only.
    {"UnknownElementIsPassedOverToItsContainersEnd", join({kCluster, {0x84, 0x4A, 0xBC, 0x83, 0x01}, kVoid}),
     "unknown element fonud in <Cluster>\nignore(3 bytes).[vint] <2> 0x4ABC\n" + kOverrun + kTree +
         lines("Cluster", "master", "") + "\n" + kVoidLine},
    // The Segment ends at 13, inside the Cluster's 10 bytes: the Cluster
    // reports its cut, the Segment the Cluster's overrun, and the root reads
    // the rest of the Cluster's claim as two Voids.
    {"NestedContainerReportsOnceForItself",
     join({kSegment, {0x88}, kCluster, {0x8A, 0xE7, 0x81, 0x00}, kVoid, {0xEC, 0x83, 0x00, 0x00, 0x00}}),
     kOverrun + kOverrun + kTree + lines("Segment", "master", "") + clusterLines(0) + "\n" +
         lines("Void", "binary", "...x2")},
    // A Cluster of unknown size in a Segment of 12 bytes ends silently at
    // the Segment's end (17); the Void after it is the root's.
    {"ChildOfUnknownSizeEndsAtItsContainersEnd", join({kSegment, {0x8C}, clusterOfUnknownSize(0), kVoid}),
     kTree + lines("Segment", "master", "") + clusterLines(0) + "\n" + kVoidLine},
    // A size field, and an ID, cut by the Cluster's end (9).
    {"SizeFieldCutByItsContainersEnd", join({kCluster, {0x84, 0xE7, 0x81, 0x00, 0xA3}, kVoid}),
     kOverrun + kTree + clusterLines(0) + kVoidLine},
    {"IdCutByItsContainersEnd", join({kCluster, {0x84, 0xE7, 0x81, 0x00, 0x1A}, kVoid}),
     kOverrun + kTree + clusterLines(0) + kVoidLine},
    // Segment to 20, Cluster to 30, BlockGroup to 28, Block to 26: the
    // Segment's end is the limit of all three. The BlockGroup and the
    // Cluster report their cut, the Segment the Cluster's overrun; the root
    // reads on at 20.
    {"LimitsNest",
     join({kSegment,
           {0x8F},
           kCluster,
           {0x94, 0xA0, 0x90, 0xA1, 0x8C, 0x81, 0x00, 0x00, 0x80, 0x00, 0x00},
           {0xEC, 0x88},
           Bytes(8, 0x00)}),
     kOverrun + kOverrun + kOverrun + kTree + lines("Segment", "master", "") + lines("Cluster", "master", "") +
         lines("BlockGroup", "master", "") + lines("Block", "binary", "...x1") + "\n\n\n" + kVoidLine},
    // A zero byte stops the first Cluster; the Segment reads on at that
    // Cluster's declared end and finds the second whole.
    {"ZeroByteInANestedContainerOfKnownSize",
     join({kSegment, {0x93}, kCluster, {0x86, 0xE7, 0x81, 0x00, 0x00, 0xFF, 0xFF}, cluster(1)}),
     kOverrun + kTree + lines("Segment", "master", "") + clusterLines(0) + clusterLines(1) + "\n"},
    // A zero byte stops a Cluster of unknown size; the Segment reads on just
    // after it, where the next zero byte is the Segment's own damage.
    {"ZeroBytesInANestedContainerOfUnknownSize",
     join({kSegment, kUnknown5, clusterOfUnknownSize(0), Bytes(4, 0x00), clusterOfUnknownSize(1)}),
     kOverrun + kOverrun + kTree + lines("Segment", "master", "") + clusterLines(0) + clusterLines(1) + "\n"},
    {"ZeroHoleBetweenClustersOfASegmentOfKnownSize", join({kSegment, {0xA4}, cluster(0), Bytes(20, 0x00), cluster(1)}),
     kOverrun + kTree + lines("Segment", "master", "") + clusterLines(0) + clusterLines(1) + "\n"},
    {"ZeroHoleBetweenClustersOfASegmentOfUnknownSize",
     join({kSegment, kUnknown5, cluster(0), Bytes(20, 0x00), cluster(1)}),
     kOverrun + kTree + lines("Segment", "master", "") + clusterLines(0) + clusterLines(1) + "\n"},
    // 4A BC claims 31 bytes where the Segment has 11 left: no unknown
    // element is printed, and the search finds the Cluster within its claim.
    {"UnknownElementRunningPastTheSegment", join({kSegment, {0x93}, cluster(0), {0x4A, 0xBC, 0x9F}, cluster(1)}),
     kOverrun + kTree + lines("Segment", "master", "") + clusterLines(0) + clusterLines(1) + "\n"},
    // 4A 1F is an ID and 43 B6 a size of 950: the search starts at the ID's
    // second byte, where a Cluster's ID begins.
    {"SearchIncludesTheDamagedChildsOwnFields", join({kSegment, {0x86, 0x4A}, kCluster, {0x80}}),
     kOverrun + kTree + lines("Segment", "master", "") + lines("Cluster", "master", "") + "\n\n"},
    // No ID after the damage: a Segment that fits in the file reads on at
    // its end; one cut short by the file's end reports again at the end (and
    // the file's root, which has budget left, too; a stream's root ends at
    // its end); one of unknown size ends silently.
    {"NoTopLevelIdInASegmentThatFits", join({kSegment, {0x8C}, cluster(0), Bytes(4, 0x00), kVoid}),
     kOverrun + kTree + lines("Segment", "master", "") + clusterLines(0) + "\n" + kVoidLine},
    {"NoTopLevelIdInASegmentCutShort", join({kSegment, {0xA0}, cluster(0), Bytes(4, 0x00)}),
     kOverrun + kOverrun + kOverrun + kTree + lines("Segment", "master", "") + clusterLines(0) + "\n",
     kOverrun + kOverrun + kTree + lines("Segment", "master", "") + clusterLines(0) + "\n"},
    {"NoTopLevelIdInASegmentOfUnknownSize", join({kSegment, kUnknown5, cluster(0), Bytes(4, 0x00)}),
     kOverrun + kTree + lines("Segment", "master", "") + clusterLines(0) + "\n"},
    // The search finds an EBML header, which ends the Segment of unknown
    // size before its size is read; the zero size byte is the root's damage.
    {"EbmlHeaderFoundEndsASegmentOfUnknownSize",
     join({kSegment, kUnknown5, cluster(0), {0x00, 0x1A, 0x45, 0xDF, 0xA3, 0x00}}),
     kOverrun + kOverrun + kTree + lines("Segment", "master", "") + clusterLines(0) + "\n"},
    // The root does not search: a zero byte stops the file.
    {"ZeroByteAtTheRootStopsTheFile", join({cluster(0), {0x00}, cluster(1)}), kOverrun + kTree + clusterLines(0)},
};

class Damage : public ::testing::TestWithParam<Case> {};

TEST_P(Damage, DumpShowsWhatIsIntact) {
  const Case& c = GetParam();
  EXPECT_EQ(test::dump(c.bytes), c.expected);
#ifndef _WIN32
  EXPECT_EQ(test::dumpThroughPipe(c.bytes), c.piped.empty() ? c.expected : c.piped) << "through a pipe";
#endif
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, Damage, ::testing::ValuesIn(kCases), caseName);

}  // namespace
}  // namespace tarvok
