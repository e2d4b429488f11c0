// After damage, reading goes on only at what is really there: a search
// takes a block chain only where its blocks are sound; an element the
// dictionary lacks, or a number of more than 8 bytes, whose data holds a
// Cluster's head gives way to that head; and in a Cluster of known size an
// element that cannot stand there, ending amiss, gives way to what a search
// finds. Each case beside its sound twin, read from memory and through a
// pipe.
#include <gtest/gtest.h>

#include "test_utils/dump_cases.h"

namespace tarvok {
namespace {

using test::Bytes;
using test::join;
using test::kOverrun;
using test::kTree;
constexpr auto lines = test::line;

const Bytes kOneTrack = {0x16, 0x54, 0xAE, 0x6B, 0x88, 0xAE, 0x86,  // Tracks { TrackEntry {
                         0xD7, 0x81, 0x01, 0x83, 0x81, 0x01};       //   TrackNumber 1, TrackType 1 } }
const Bytes kUnknown5 = {0x0F, 0xFF, 0xFF, 0xFF, 0xFF};             // an unknown size of 5 bytes
const std::string kStart = kTree + test::kWebmHeaderLines + lines("Segment", "master", "") +
                           lines("Tracks", "master", "") + lines("TrackEntry", "master", "") +
                           lines("TrackNumber", "uint", "1") + lines("TrackType", "uint", "1") + "\n\n";

// A WebM of one track (1) whose Segment, of known size, holds body after
// the Tracks.
Bytes oneTrackFile(const Bytes& body) {
  return join({test::kWebmHeader,
               test::kSegmentId,
               {static_cast<std::uint8_t>(0x80 + kOneTrack.size() + body.size())},
               kOneTrack,
               body});
}
// A Cluster of known size around body, and one of unknown size before it.
Bytes clusterOf(const Bytes& body) {
  return join({test::kClusterId, {static_cast<std::uint8_t>(0x80 + body.size())}, body});
}
Bytes liveCluster(const Bytes& body) { return join({test::kClusterId, kUnknown5, body}); }
// A SimpleBlock of track 1 and 6 bytes with the given flags.
Bytes block(std::uint8_t flags = 0x80) { return {0xA3, 0x86, 0x81, 0x00, 0x00, flags, 0x61, 0x62}; }
// A Block of track field track, in a BlockGroup of the children given.
Bytes groupBlock(std::uint8_t track = 0x81) { return {0xA1, 0x86, track, 0x00, 0x00, 0x00, 0x61, 0x62}; }
Bytes group(const Bytes& children) {
  return join({{0xA0, static_cast<std::uint8_t>(0x80 + children.size())}, children});
}
const Bytes kTimecode0 = {0xE7, 0x81, 0x00};
const Bytes kZero = {0x00};  // damage: the Cluster searches from the next byte
// The body of a second Cluster, at time 5.
const Bytes kSecondBody = join({{0xE7, 0x81, 0x05}, block(), block()});
// An element the dictionary lacks, 12 34 56 78, whose data is 3 bytes and
// then held.
Bytes strayHolding(const Bytes& held) {
  return join({{0x12, 0x34, 0x56, 0x78, static_cast<std::uint8_t>(0x80 + 3 + held.size()), 0x61, 0x62, 0x63}, held});
}
const Bytes kPosition40 = {0xA7, 0xA8};                 // Position, 40 bytes
const Bytes kReferenceTime = {0xCA, 0x82, 0x00, 0x05};  // ReferenceTimeCode 5

std::string clusterLine() { return lines("Cluster", "master", ""); }
std::string timecodeLine(int time) { return lines("Timecode", "uint", std::to_string(time)); }
std::string blocksLine(int blocks) { return lines("SimpleBlock", "binary", "...x" + std::to_string(blocks)); }
std::string groupLines(const std::string& children) {
  return lines("BlockGroup", "master", "") + children + lines("Block", "binary", "...x1") + "\n";
}

using Case = test::DumpCase;

const Case kCases[] = {
    // After a zero byte the Cluster searches. A SimpleBlock whose flags set
    // a reserved bit (0x10) is no block: the search passes it over, to the
    // block after it; with the keyframe bit (0x80) it is taken.
    {"SearchPassesOverASimpleBlockWithReservedFlags",
     oneTrackFile(clusterOf(join({kTimecode0, kZero, block(0x10), block()}))),
     kOverrun + kStart + clusterLine() + timecodeLine(0) + blocksLine(1) + "\n\n"},
    {"SearchTakesASimpleBlockWithTheKeyframeFlag", oneTrackFile(clusterOf(join({kTimecode0, kZero, block(), block()}))),
     kOverrun + kStart + clusterLine() + timecodeLine(0) + blocksLine(2) + "\n\n"},
    // A BlockGroup whose first child cannot stand in a BlockGroup (a
    // Timecode), or whose Block names a track no TrackEntry declares (2), is
    // no block; one whose BlockDuration comes before its Block, as
    // GStreamer writes it, is taken.
    {"SearchPassesOverABlockGroupOfAStrayChild",
     oneTrackFile(clusterOf(join({kTimecode0, kZero, group(join({kTimecode0, groupBlock()})), block()}))),
     kOverrun + kStart + clusterLine() + timecodeLine(0) + blocksLine(1) + "\n\n"},
    {"SearchPassesOverABlockGroupOfAnUndeclaredTrack",
     oneTrackFile(clusterOf(join({kTimecode0, kZero, group(groupBlock(0x82)), block()}))),
     kOverrun + kStart + clusterLine() + timecodeLine(0) + blocksLine(1) + "\n\n"},
    {"SearchTakesABlockGroupWithItsDurationFirst",
     oneTrackFile(clusterOf(join({kTimecode0, kZero, group(join({{0x9B, 0x81, 0x05}, groupBlock()})), block()}))),
     kOverrun + kStart + clusterLine() + timecodeLine(0) + groupLines(lines("BlockDuration", "uint", "5")) +
         blocksLine(1) + "\n\n"},
    // A block followed by a Cluster's ID whose size runs past the limit is
    // no chain: the search stops at that ID, which is read cut (reported by
    // itself, and by the Cluster it overruns). Where the
    // size ends within the limit, the block is taken.
    {"SearchPassesOverABlockBeforeATopLevelIdThatClaimsTooMuch",
     oneTrackFile(clusterOf(join({kTimecode0, kZero, block(), test::kClusterId, {0x9F}}))),
     kOverrun + kOverrun + kOverrun + kStart + clusterLine() + timecodeLine(0) + clusterLine() + "\n\n\n"},
    {"SearchTakesABlockBeforeASoundTopLevelId",
     oneTrackFile(clusterOf(join({kTimecode0, kZero, block(), test::kClusterId, {0x80}}))),
     kOverrun + kStart + clusterLine() + timecodeLine(0) + blocksLine(1) + clusterLine() + "\n\n\n"},
    // An element the dictionary lacks (12 34 56 78) in a Segment, whose
    // data holds a Cluster's head: damage at its first byte, and reading
    // goes on at the head; 4 blocks shown where 2 were.
    {"UnknownElementHoldingAClusterHeadGivesWayToIt",
     oneTrackFile(join({clusterOf(join({kTimecode0, block(), block()})), strayHolding(clusterOf(kSecondBody))})),
     kOverrun + kStart + clusterLine() + timecodeLine(0) + blocksLine(2) + "\n" + clusterLine() + timecodeLine(5) +
         blocksLine(2) + "\n\n"},
    // Without its Timecode, or with one of 9 bytes, the head is no head:
    // the unknown element is passed over as before.
    {"UnknownElementHoldingAClusterWithoutTimecodeIsPassedOver",
     oneTrackFile(
         join({clusterOf(join({kTimecode0, block(), block()})), strayHolding(clusterOf(join({block(), block()})))})),
     "unknown element fonud in <Segment>\nignore(24 bytes).[vint] <4> 0x12345678\n" + kStart + clusterLine() +
         timecodeLine(0) + blocksLine(2) + "\n\n"},
    {"UnknownElementHoldingAClusterWithALongTimecodeIsPassedOver",
     oneTrackFile(join({clusterOf(join({kTimecode0, block(), block()})),
                        strayHolding(clusterOf(join({{0xE7, 0x89, 0, 0, 0, 0, 0, 0, 0, 0, 5}, block(), block()})))})),
     "unknown element fonud in <Segment>\nignore(35 bytes).[vint] <4> 0x12345678\n" + kStart + clusterLine() +
         timecodeLine(0) + blocksLine(2) + "\n\n"},
    // A Position of 40 bytes in a Cluster of unknown size, whose data holds
    // a Cluster's head: that head ends the Cluster, and the next is read.
    {"LongPositionHoldingAClusterHeadGivesWayToIt",
     oneTrackFile(liveCluster(join({kTimecode0, block(), kPosition40, Bytes(16, 0x55), clusterOf(kSecondBody)}))),
     kOverrun + kStart + clusterLine() + timecodeLine(0) + blocksLine(1) + "\n" + clusterLine() + timecodeLine(5) +
         blocksLine(2) + "\n\n"},
    // In a Cluster of known size, a ReferenceTimeCode (CA) of 2 bytes that
    // ends inside an element the dictionary lacks, which covers the first
    // block: no sound head follows it, and a search from its second byte
    // finds that block: damage, 3 blocks shown where 2 were.
    {"ElementOutOfPlaceInAClusterGivesWayToTheBlockASearchFinds",
     oneTrackFile(clusterOf(join({kTimecode0, kReferenceTime, {0x4A, 0xBC, 0x88}, block(), block(), block()}))),
     kOverrun + kStart + clusterLine() + timecodeLine(0) + blocksLine(3) + "\n\n"},
    // Followed by a block, it ends at a sound head and stands.
    {"ElementOutOfPlaceInAClusterEndingAtASoundHeadStands",
     oneTrackFile(clusterOf(join({kTimecode0, kReferenceTime, block(), block(), block()}))),
     kStart + clusterLine() + timecodeLine(0) + lines("ReferenceTimeCode", "uint", "5") + blocksLine(3) + "\n\n"},
    // With nothing for a search to find after it, it stands.
    {"ElementOutOfPlaceInAClusterWithNothingAfterItStands",
     oneTrackFile(clusterOf(join({kTimecode0, kReferenceTime, {0x4A, 0xBC, 0x83, 0x61, 0x62, 0x63}}))),
     "unknown element fonud in <Cluster>\nignore(3 bytes).[vint] <2> 0x4ABC\n" + kStart + clusterLine() +
         timecodeLine(0) + lines("ReferenceTimeCode", "uint", "5") + "\n\n"},
};

class StrayData : public ::testing::TestWithParam<Case> {};

TEST_P(StrayData, DumpShowsWhatIsReallyThere) { test::expectDumps(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, StrayData, ::testing::ValuesIn(kCases), test::dumpCaseName);

}  // namespace
}  // namespace tarvok
