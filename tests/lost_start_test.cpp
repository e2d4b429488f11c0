// A file whose first bytes were lost: while its top level has kept nothing,
// a zero byte where an ID or size begins, or an element that the dictionary
// lacks claiming more than the file holds, makes it look for a Segment
// within the first 64 KiB, and read on there. Files of other formats, and
// files without such a Segment, dump as they would without the look. Each
// case is read from memory and through a pipe.
#include <gtest/gtest.h>

#include "test_utils/dump_cases.h"

namespace tarvok {
namespace {

using test::Bytes;
using test::header;
using test::join;
using test::kOverrun;

const Bytes& kEbml = test::kWebmHeader;
const Bytes kAfterEbmlId(kEbml.begin() + 4, kEbml.end());  // its size field and data
using test::kSegmentId;
const Bytes& kInfo = test::kInfoMuxingAppA;
const Bytes kSegment = join({kSegmentId, {0x89}, kInfo});                 // Segment { Info }
const Bytes kCluster = {0x1F, 0x43, 0xB6, 0x75, 0x83, 0xE7, 0x81, 0x00};  // Cluster { Timecode 0 }

constexpr auto lines = test::line;
using test::kTree;
const std::string kSegmentLines = lines("Segment", "master", "") + test::kInfoMuxingAppALines + "\n";

using Case = test::DumpCase;

// What each case shows is worked out in its comment, byte offsets counted
// from the start of the file.
const Case kCases[] = {
    // The EBML header's ID zeroed: a zero byte at 0; the Segment at 12.
    {"FirstFourBytesZeroed", join({{0, 0, 0, 0}, kAfterEbmlId, kSegment}), kOverrun + kTree + kSegmentLines},
    // Its size byte zeroed: a zero byte where the size begins (4).
    {"SizeByteZeroed", join({{0x1A, 0x45, 0xDF, 0xA3, 0x00}, Bytes(kEbml.begin() + 5, kEbml.end()), kSegment}),
     kOverrun + kTree + kSegmentLines},
    // Its ID replaced: 4A BC, unknown, with an 8-byte size 01 FF 87 42 ...
    // claiming far more than the file's 38 bytes. No unknown-element lines.
    {"UnknownIdClaimingPastTheEnd", join({{0x4A, 0xBC, 0x01, 0xFF}, kAfterEbmlId, kSegment}),
     kOverrun + kTree + kSegmentLines},
    // A Segment of unknown size, read to the end of the file.
    {"SegmentOfUnknownSize",
     join({{0, 0, 0, 0}, kAfterEbmlId, kSegmentId, {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, kInfo}),
     kOverrun + kTree + kSegmentLines},
    // A Segment whose first child is a Void.
    {"SegmentBeginningWithAVoid", join({{0}, kSegmentId, {0x82, 0xEC, 0x80}}),
     kOverrun + kTree + lines("Segment", "master", "") + lines("Void", "binary", "...x1") + "\n"},
    // A zero byte at 0, zeros to 65,535, where the Segment's ID begins: the
    // last offset that is looked at.
    {"SegmentBeginningAtTheLastOffsetLookedAt", join({Bytes(65535, 0), kSegment}), kOverrun + kTree + kSegmentLines},
    // Once the Segment is found the file counts as EBML: after the Segment
    // (ending at 31) a zero byte makes the file search, and it finds the
    // Cluster at 33.
    {"ThenTheFileSearchesAsAnEbmlFile", join({{0, 0, 0, 0}, kAfterEbmlId, kSegment, {0, 0}, kCluster}),
     kOverrun + kOverrun + kTree + kSegmentLines + lines("Cluster", "master", "") + lines("Timecode", "uint", "0") +
         "\n"},
    // An unknown element that fits in the file is no damage: it is passed
    // over, and the Segment after it is read as usual.
    {"UnknownElementThatFitsIsPassedOver", join({{0x4A, 0xBC, 0x81, 0x00}, kSegment}),
     "unknown element fonud in <t.webm>\nignore(1 bytes).[vint] <2> 0x4ABC\n" + kTree + kSegmentLines},

    // Files that dump as they would without the look.
    // Text: "he" is an unknown 2-byte ID, "ll" a size of 11,372 bytes. A
    // stream's end is the normal end of its top level: no report there.
    {"Text",
     {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'},
     "unknown element fonud in <t.webm>\nignore(11372 bytes).[vint] <2> 0x6865\n" + kOverrun,
     "unknown element fonud in <t.webm>\nignore(11372 bytes).[vint] <2> 0x6865\n"},
    {"Zeros", Bytes(4096, 0), kOverrun},
    // The Segment's ID at 1 with a sound size (4), but EBMLVersion where its
    // first child should stand.
    {"SegmentIdWithoutASegmentsChild", join({{0}, kSegmentId, {0x84, 0x42, 0x86, 0x81, 0x01}}), kOverrun},
    // The Segment's ID at 1 with a size of 31 where 9 bytes follow.
    {"SegmentClaimingPastTheEnd", join({{0}, kSegmentId, {0x9F}, kInfo}), kOverrun},
    // The Segment's ID at 65,536, past the look.
    {"SegmentPastTheLook", join({Bytes(65536, 0), kSegment}), kOverrun},
    // A Void kept first: the file has kept an element, and is not EBML.
    {"AnElementKeptFirst", join({{0xEC, 0x80, 0x00}, kSegment}), kOverrun + kTree + lines("Void", "binary", "...x1")},
};

class LostStart : public ::testing::TestWithParam<Case> {};

TEST_P(LostStart, DumpShowsTheSegment) { test::expectDumps(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, LostStart, ::testing::ValuesIn(kCases), test::dumpCaseName);

}  // namespace
}  // namespace tarvok
