// Damaged files: a container's declared end bounds its children, reading
// goes on at each child's declared end, a Segment picks reading up again at
// the next top-level element after damage (a zero byte, a short ID, an
// unknown element running past its end), and so does a file once it has an
// EBML header. Each case is read from memory and through a pipe.
#include <gtest/gtest.h>

#include "test_utils/dump_cases.h"

namespace tarvok {
namespace {

using test::Bytes;
using test::header;
using test::join;
using test::kOverrun;

const Bytes& kSegment = test::kSegmentId;
const Bytes& kCluster = test::kClusterId;
const Bytes kUnknown5 = {0x0F, 0xFF, 0xFF, 0xFF, 0xFF};                      // unknown size, 5 bytes
const Bytes kVoid = {0xEC, 0x80};                                            // an empty Void: where the root reads on
const Bytes kEbml = {0x1A, 0x45, 0xDF, 0xA3, 0x84, 0x42, 0x86, 0x81, 0x01};  // EBML { EBMLVersion 1 }
const Bytes& kInfo = test::kInfoMuxingAppA;
const Bytes kTracks = {0x16, 0x54, 0xAE, 0x6B, 0x82, 0xAE, 0x80};  // Tracks { TrackEntry {} }

// A Cluster of 3 bytes holding Timecode time.
Bytes cluster(std::uint8_t time) { return join({kCluster, {0x83, 0xE7, 0x81, time}}); }
// The same of unknown size.
Bytes clusterOfUnknownSize(std::uint8_t time) { return join({kCluster, kUnknown5, {0xE7, 0x81, time}}); }

constexpr auto lines = test::line;
std::string clusterLines(int time) {
  return lines("Cluster", "master", "") + lines("Timecode", "uint", std::to_string(time)) + "\n";
}
using test::kTree;
const std::string kVoidLine = lines("Void", "binary", "...x1");
const std::string kEbmlLines = lines("EBML", "master", "") + lines("EBMLVersion", "uint", "1") + "\n";
const std::string& kInfoLines = test::kInfoMuxingAppALines;
const std::string kTracksLines = lines("Tracks", "master", "") + lines("TrackEntry", "master", "") + "\n\n";
const std::string kSegmentLine = lines("Segment", "master", "");

// A WebM with one track, as the worked examples of searching in a Cluster.
const Bytes& kWebm = test::kWebmHeader;
const Bytes kOneTrack = {0x16, 0x54, 0xAE, 0x6B, 0x88, 0xAE, 0x86,  // Tracks { TrackEntry {
                         0xD7, 0x81, 0x01, 0x83, 0x81, 0x01};       //   TrackNumber 1, TrackType 1 } }
const std::string& kWebmLines = test::kWebmHeaderLines;
const std::string kOneTrackLines = lines("Tracks", "master", "") + lines("TrackEntry", "master", "") +
                                   lines("TrackNumber", "uint", "1") + lines("TrackType", "uint", "1") + "\n\n";
// A SimpleBlock of 6 bytes of the given track field.
Bytes block(std::uint8_t track) { return {0xA3, 0x86, track, 0x00, 0x00, 0x80, 0x61, 0x62}; }
// The file of the worked examples around clusterBytes, with the Segment's size.
Bytes oneTrackFile(const Bytes& clusterBytes) {
  return join({kWebm,
               kSegment,
               {static_cast<std::uint8_t>(0x80 + kOneTrack.size() + clusterBytes.size())},
               kOneTrack,
               clusterBytes});
}
// A Cluster of known size around body (at most 126 bytes).
Bytes clusterOf(const Bytes& body) { return join({kCluster, {static_cast<std::uint8_t>(0x80 + body.size())}, body}); }
// The lines of a Cluster with Timecode 0 and a run of blocks.
std::string clusterWithBlocks(int blocks) {
  return lines("Cluster", "master", "") + lines("Timecode", "uint", "0") +
         lines("SimpleBlock", "binary", "...x" + std::to_string(blocks)) + "\n";
}

using Case = test::DumpCase;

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
    // A zero byte in a Cluster of unknown size: it searches, and the next
    // Cluster's ID, found, ends it.
    {"ZeroBytesInANestedContainerOfUnknownSize",
     join({kSegment, kUnknown5, clusterOfUnknownSize(0), Bytes(4, 0x00), clusterOfUnknownSize(1)}),
     kOverrun + kTree + lines("Segment", "master", "") + clusterLines(0) + clusterLines(1) + "\n"},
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
    // A file without an EBML header does not search: a zero byte stops it.
    {"ZeroByteAtTheRootStopsTheFile", join({cluster(0), {0x00}, cluster(1)}), kOverrun + kTree + clusterLines(0)},
    // Nor is a file of another format searched: an MP4's first bytes.
    {"Mp4IsNotSearched",
     {0x00, 0x00, 0x00, 0x18, 0x66, 0x74, 0x79, 0x70, 0x69, 0x73, 0x6F, 0x6D, 0x1F, 0x43, 0xB6, 0x75, 0x80},
     kOverrun},

    // Short IDs in a Segment. The whole file of the worked example: 9F 82 AB
    // CD (Channels) and E7 81 05 (Timecode) stand in the Segment after Info.
    // The search starts at 82 and finds the Cluster at 37.
    {"ShortIdsInASegmentArePassedOver",
     {0x1a, 0x45, 0xdf, 0xa3, 0x87, 0x42, 0x82, 0x84, 0x77, 0x65, 0x62, 0x6d, 0x18, 0x53, 0x80, 0x67, 0xa5, 0x15,
      0x49, 0xa9, 0x66, 0x87, 0x2a, 0xd7, 0xb1, 0x83, 0x0f, 0x42, 0x40, 0x9f, 0x82, 0xab, 0xcd, 0xe7, 0x81, 0x05,
      0x1f, 0x43, 0xb6, 0x75, 0x8d, 0xe7, 0x81, 0x09, 0xa3, 0x88, 0x81, 0x00, 0x00, 0x80, 0x61, 0x62, 0x63, 0x64},
     kOverrun + kTree + lines("EBML", "master", "") + lines("DocType", "string", "\"webm\"") + "\n" + kSegmentLine +
         lines("Info", "master", "") + lines("TimecodeScale", "uint", "1000000") + "\n" +
         lines("Cluster", "master", "") + lines("Timecode", "uint", "9") + lines("SimpleBlock", "binary", "...x1") +
         "\n\n"},
    // A Cluster's ID whose first byte 1F became 3F: 3F 43 B6 is a 3-byte ID
    // and 75 83 a size of 13,699 bytes, which a Segment of unknown size would
    // pass over, losing the next Cluster.
    {"ClusterIdWithAChangedFirstByte",
     join({kEbml, kSegment, kUnknown5, cluster(0), {0x3F, 0x43, 0xB6, 0x75, 0x83, 0xE7, 0x81, 0x01}, cluster(2)}),
     kOverrun + kTree + kEbmlLines + kSegmentLine + clusterLines(0) + clusterLines(2) + "\n"},
    // The first Cluster's size grew by 14 bytes: it reads the second
    // Cluster's head and first block as its own and reports their overrun.
    // The Segment reads on at the grown end, inside that block, at 91 81 05
    // (ChapterTimeStart); FD 84 (ReferenceVirtual) would swallow the third
    // Cluster's ID.
    {"ClusterSizeThatGrew",
     join({kEbml,
           kSegment,
           {0xA9},
           kCluster,
           {0x97, 0xE7, 0x81, 0x00, 0xA3, 0x84, 0x81, 0x00, 0x00, 0x80},
           kCluster,
           {0x8E, 0xE7, 0x81, 0x01, 0xA3, 0x89, 0x81, 0x00, 0x00, 0x80, 0x91, 0x81, 0x05, 0xFD, 0x84},
           cluster(2)}),
     kOverrun + kOverrun + kTree + kEbmlLines + kSegmentLine + lines("Cluster", "master", "") +
         lines("Timecode", "uint", "0") + lines("SimpleBlock", "binary", "...x1") + lines("Cluster", "master", "") +
         lines("Timecode", "uint", "1") + lines("SimpleBlock", "binary", "...x1") + "\n\n" + clusterLines(2) + "\n"},
    // Blocks, Void and CRC-32 may stand in a Segment, and an unknown element
    // with a 4-byte ID that fits is passed over with its lines.
    {"BlocksVoidCrcAndLongUnknownIdsStandInASegment",
     join({kSegment,
           {0x98, 0xA3, 0x82, 0x81, 0x00, 0xA0, 0x80, 0xEC, 0x80, 0xBF, 0x80, 0x1D, 0x00, 0x00, 0x01, 0x81, 0x00},
           cluster(1)}),
     "unknown element fonud in <Segment>\nignore(1 bytes).[vint] <4> 0x1D000001\n" + kTree + kSegmentLine +
         lines("SimpleBlock", "binary", "...x1") + lines("BlockGroup", "master", "") + "\n" +
         lines("Void", "binary", "...x2") + clusterLines(1) + "\n"},

    // The file once it has an EBML header. The Segment's 8-byte size lost
    // its marker bit: 81 declares 1 byte, a zero, where the Segment finds
    // nothing. The file then meets the zeros of the old size field and finds
    // Info; Tracks and a Cluster follow at the top level.
    {"SegmentSizeThatShrankLeavesTheRestToTheFile",
     join({kEbml, kSegment, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1A}, kInfo, kTracks, cluster(0)}),
     kOverrun + kOverrun + kTree + kEbmlLines + kSegmentLine + "\n" + kInfoLines + kTracksLines + clusterLines(0)},
    // An unknown element claiming more than the file holds: the file
    // searches within the claim and finds a Cluster. A stream's end is not
    // known in advance: there the element is passed over to it.
    {"UnknownElementRunningPastTheFile", join({kEbml, {0x4A, 0xBC, 0x9F}, cluster(1)}),
     kOverrun + kTree + kEbmlLines + clusterLines(1),
     "unknown element fonud in <t.webm>\nignore(31 bytes).[vint] <2> 0x4ABC\n" + kTree + kEbmlLines},
    // An EBML header kept anywhere at the top, even one cut short by a zero
    // byte inside it.
    {"EbmlHeaderCutShortMakesTheFileSearch",
     join({cluster(0), {0x1A, 0x45, 0xDF, 0xA3, 0x86, 0x42, 0x86, 0x81, 0x00, 0x00, 0x00}, {0x00, 0xEC}, cluster(1)}),
     kOverrun + kOverrun + kTree + clusterLines(0) + lines("EBML", "master", "") + lines("EBMLVersion", "uint", "0") +
         "\n" + clusterLines(1)},
    // Short IDs are no damage at the top of a file: it may hold any element.
    {"TopLevelOfAnEbmlFileHoldsAnyElement",
     join({kEbml,
           {0xE7, 0x81, 0x05, 0xA3, 0x82, 0x81, 0x00, 0x86, 0x81, 0x61, 0x4A, 0xBC, 0x81, 0x00, 0x9F, 0x81, 0x02},
           kInfo}),
     "unknown element fonud in <t.webm>\nignore(1 bytes).[vint] <2> 0x4ABC\n" + kTree + kEbmlLines +
         lines("Timecode", "uint", "5") + lines("SimpleBlock", "binary", "...x1") +
         lines("CodecID", "string", "\"a\"") + lines("Channels", "uint", "2") + kInfoLines},
    // After the EBML header the search finds nothing: the file ends there.
    {"NothingFoundAfterTheEbmlHeader", join({kEbml, {0x00, 0x1F, 0x43, 0xB6}}), kOverrun + kTree + kEbmlLines},

    // Inside a Cluster. The first worked example: a zero-filled hole of 6
    // bytes after the first block. The search from the hole's second byte
    // finds the second block, followed by the third.
    {"HoleInACluster",
     {0x1a, 0x45, 0xdf, 0xa3, 0x87, 0x42, 0x82, 0x84, 0x77, 0x65, 0x62, 0x6d, 0x18, 0x53, 0x80, 0x67, 0xb3,
      0x16, 0x54, 0xae, 0x6b, 0x88, 0xae, 0x86, 0xd7, 0x81, 0x01, 0x83, 0x81, 0x01, 0x1f, 0x43, 0xb6, 0x75,
      0xa1, 0xe7, 0x81, 0x00, 0xa3, 0x86, 0x81, 0x00, 0x00, 0x80, 0x61, 0x62, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0xa3, 0x86, 0x81, 0x00, 0x28, 0x80, 0x61, 0x62, 0xa3, 0x86, 0x81, 0x00, 0x50, 0x80, 0x61, 0x62},
     kOverrun + kTree + kWebmLines + kSegmentLine + kOneTrackLines + clusterWithBlocks(3) + "\n"},
    // The second: the second block's size byte 86 became 96, 22 bytes where
    // 14 are left. It is cut, and the search from its data finds the third
    // block, which ends exactly at the Cluster's end.
    {"BlockSizeInAClusterThatGrew",
     {0x1a, 0x45, 0xdf, 0xa3, 0x87, 0x42, 0x82, 0x84, 0x77, 0x65, 0x62, 0x6d, 0x18, 0x53, 0x80, 0x67,
      0xad, 0x16, 0x54, 0xae, 0x6b, 0x88, 0xae, 0x86, 0xd7, 0x81, 0x01, 0x83, 0x81, 0x01, 0x1f, 0x43,
      0xb6, 0x75, 0x9b, 0xe7, 0x81, 0x00, 0xa3, 0x86, 0x81, 0x00, 0x00, 0x80, 0x61, 0x62, 0xa3, 0x96,
      0x81, 0x00, 0x28, 0x80, 0x61, 0x62, 0xa3, 0x86, 0x81, 0x00, 0x50, 0x80, 0x61, 0x62},
     kOverrun + kTree + kWebmLines + kSegmentLine + kOneTrackLines + clusterWithBlocks(3) + "\n"},
    // A block whose end lies past the Cluster's end is no chain: the search
    // finds nothing, the Cluster stops, and the Segment reads on at its end.
    {"BlockChainCutByTheLimit",
     oneTrackFile(
         join({clusterOf(join({{0xE7, 0x81, 0x00}, block(0x81), {0x00, 0xA3, 0x86, 0x81, 0x00, 0x28}})), cluster(1)})),
     kOverrun + kTree + kWebmLines + kSegmentLine + kOneTrackLines + clusterWithBlocks(1) + clusterLines(1) + "\n"},
    // The file has track 1: a block of track 2 is no chain, the next block is.
    {"BlockOfATrackTheFileLacks",
     oneTrackFile(clusterOf(join({{0xE7, 0x81, 0x00, 0x00}, block(0x82), block(0x81), block(0x81)}))),
     kOverrun + kTree + kWebmLines + kSegmentLine + kOneTrackLines + clusterWithBlocks(2) + "\n"},
    // TrackNumber 0 and 300 are not kept: with none kept, any track goes.
    {"TrackNumbersThatAreNotKept",
     join({kWebm,
           kSegment,
           {0xAC, 0x16, 0x54, 0xAE, 0x6B, 0x8E, 0xAE, 0x83, 0xD7, 0x81,
            0x00, 0xAE, 0x87, 0xD7, 0x82, 0x01, 0x2C, 0x83, 0x81, 0x01},
           clusterOf(join({{0xE7, 0x81, 0x00, 0x00}, block(0x85), block(0x85)}))}),
     kOverrun + kTree + kWebmLines + kSegmentLine + lines("Tracks", "master", "") + lines("TrackEntry", "master", "") +
         lines("TrackNumber", "uint", "0") + "\n" + lines("TrackEntry", "master", "") +
         lines("TrackNumber", "uint", "300") + lines("TrackType", "uint", "1") + "\n\n" + clusterWithBlocks(2) + "\n"},
    // A track number of two bytes (40 01) is no chain.
    {"TrackNumberOfTwoBytes",
     oneTrackFile(clusterOf(join({{0xE7, 0x81, 0x00, 0x00, 0xA3, 0x85, 0x40, 0x01, 0x00, 0x00, 0x80}, block(0x81)}))),
     kOverrun + kTree + kWebmLines + kSegmentLine + kOneTrackLines + clusterWithBlocks(1) + "\n"},
    // A top-level ID comes first, at the hole's end: inside a Cluster of
    // known size it is read as a child.
    {"TopLevelIdFoundBeforeAChain",
     oneTrackFile(clusterOf(join({{0xE7, 0x81, 0x00, 0x00, 0xFF, 0x1C, 0x53, 0xBB, 0x6B, 0x80}, block(0x81)}))),
     kOverrun + kTree + kWebmLines + kSegmentLine + kOneTrackLines + lines("Cluster", "master", "") +
         lines("Timecode", "uint", "0") + lines("Cues", "master", "") + "\n" + lines("SimpleBlock", "binary", "...x1") +
         "\n\n"},
    // A Timecode claiming 16 bytes where 8 are left reads as all bits set;
    // the search from its data finds the block there.
    {"SearchFromANumbersData", oneTrackFile(clusterOf(join({{0xE7, 0x90, 0x00}, block(0x81)}))),
     kOverrun + kTree + kWebmLines + kSegmentLine + kOneTrackLines + lines("Cluster", "master", "") +
         lines("Timecode", "uint", "18446744073709551615") + lines("SimpleBlock", "binary", "...x1") + "\n\n"},
    // An unknown element claiming more than its Cluster holds: its lines,
    // then the search from its data.
    {"SearchFromAnUnknownElementsData",
     oneTrackFile(clusterOf(join({{0xE7, 0x81, 0x00, 0x4A, 0xBC, 0x9F}, block(0x81)}))),
     "unknown element fonud in <Cluster>\nignore(31 bytes).[vint] <2> 0x4ABC\n" + kOverrun + kTree + kWebmLines +
         kSegmentLine + kOneTrackLines + clusterWithBlocks(1) + "\n"},
    // A text claiming more: it keeps the bytes up to the Cluster's end, and
    // the search reads them again.
    {"SearchFromATextsData",
     oneTrackFile(clusterOf(join({{0xE7, 0x81, 0x00, 0x86, 0x9F}, block(0x81), {0xEC, 0x81, 0x00}}))),
     kOverrun + kTree + kWebmLines + kSegmentLine + kOneTrackLines + lines("Cluster", "master", "") +
         lines("Timecode", "uint", "0") + lines("CodecID", "string", "\"\xA3\x86\x81\"") +
         lines("SimpleBlock", "binary", "...x2") + "\n\n"},
    // Rule 8: in a Cluster of unknown size, a TrackNumber (D7) stands where
    // block payload was read as elements: damage at its first byte; the
    // search finds the block after it.
    {"KnownIdOutOfPlaceInALiveCluster",
     oneTrackFile(join({kCluster, kUnknown5, {0xE7, 0x81, 0x00, 0xD7, 0x81, 0x01}, block(0x81)})),
     kOverrun + kTree + kWebmLines + kSegmentLine + kOneTrackLines + clusterWithBlocks(1) + "\n"},
    // The same with nothing to find after it: the Cluster ends at its limit.
    {"KnownIdOutOfPlaceAndNothingAfter",
     oneTrackFile(join({kCluster, kUnknown5, {0xE7, 0x81, 0x00, 0xD7, 0x81, 0x01, 0x61, 0x62, 0x63}})),
     kOverrun + kTree + kWebmLines + kSegmentLine + kOneTrackLines + lines("Cluster", "master", "") +
         lines("Timecode", "uint", "0") + "\n\n"},
    // A CRC-32, a Void and a block stand in a Cluster of unknown size.
    {"CrcAndVoidStandInALiveCluster",
     oneTrackFile(
         join({kCluster, kUnknown5, {0xBF, 0x84, 0, 0, 0, 0, 0xE7, 0x81, 0x00, 0xEC, 0x81, 0x00}, block(0x81)})),
     kTree + kWebmLines + kSegmentLine + kOneTrackLines + lines("Cluster", "master", "") +
         lines("CRC-32", "binary", "...x1") + lines("Timecode", "uint", "0") + lines("Void", "binary", "...x2") +
         "\n\n"},
    // An element tarvok does not know (4A BC) whose 2 bytes end where a block
    // begins: it keeps its lines, as a newer muxer's child would.
    {"UnknownEndingAtABlockInALiveCluster",
     oneTrackFile(join({kCluster, kUnknown5, {0xE7, 0x81, 0x00, 0x4A, 0xBC, 0x82, 0x61, 0x62}, block(0x81)})),
     "unknown element fonud in <Cluster>\nignore(2 bytes).[vint] <2> 0x4ABC\n" + kTree + kWebmLines + kSegmentLine +
         kOneTrackLines + clusterWithBlocks(1) + "\n"},
    // The same claiming 4 bytes: its end lands inside the block: damage.
    {"UnknownEndingInsideABlockInALiveCluster",
     oneTrackFile(join({kCluster, kUnknown5, {0xE7, 0x81, 0x00, 0x4A, 0xBC, 0x84, 0x61, 0x62}, block(0x81)})),
     kOverrun + kTree + kWebmLines + kSegmentLine + kOneTrackLines + clusterWithBlocks(1) + "\n"},
    // In a Cluster of known size the TrackNumber is read as it stands.
    {"KnownIdInAKnownSizeClusterIsRead",
     oneTrackFile(clusterOf(join({{0xE7, 0x81, 0x00, 0xD7, 0x81, 0x01}, block(0x81)}))),
     kTree + kWebmLines + kSegmentLine + kOneTrackLines + lines("Cluster", "master", "") +
         lines("Timecode", "uint", "0") + lines("TrackNumber", "uint", "1") + lines("SimpleBlock", "binary", "...x1") +
         "\n\n"},
};

class Damage : public ::testing::TestWithParam<Case> {};

TEST_P(Damage, DumpShowsWhatIsIntact) { test::expectDumps(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, Damage, ::testing::ValuesIn(kCases), test::dumpCaseName);

}  // namespace
}  // namespace tarvok
