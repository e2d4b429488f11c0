// The search after damage (findReadingPoint), and rule 8's test of what
// cannot stand in a Cluster of unknown size (outOfPlaceInCluster), each on
// bytes written inline.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "codec/tarvok_dictionary.h"
#include "codec/tarvok_element_head.h"
#include "codec/tarvok_input.h"
#include "test_utils/capture.h"
#include "tree/tarvok_recovery.h"

namespace tarvok {
namespace {

using test::Bytes;
using test::join;

const Bytes kCluster = {0x1F, 0x43, 0xB6, 0x75};
// A SimpleBlock of 4 data bytes: track 1, time 0, keyframe.
const Bytes kBlock = {0xA3, 0x84, 0x81, 0x00, 0x00, 0x80};
const Bytes kVoid = {0xEC, 0x80};

struct SearchCase {
  const char* name;
  Bytes bytes;
  std::optional<std::uint64_t> found;  // where reading goes on; none when nothing is found
  int declaredTrack = 0;               // a TrackNumber read before (0: none)
};

const SearchCase kSearches[] = {
    // A Cluster's ID after two bytes of noise.
    {"TopLevelId", join({{0x00, 0x11}, kCluster, {0x80}}), 2},
    // Its last byte lies past the limit.
    {"TopLevelIdCutByTheLimit", {0x00, 0x1F, 0x43, 0xB6}, std::nullopt},
    // A block, then another.
    {"TwoBlocks", join({{0x00}, kBlock, kBlock}), 1},
    // A block that ends at the limit exactly.
    {"ABlockEndingAtTheLimit", join({{0x55}, kBlock}), 1},
    // A block, then a Void.
    {"ABlockThenAVoid", join({{0x55}, kBlock, kVoid}), 1},
    // A block, then a byte that begins nothing.
    {"ABlockThenNoise", join({{0x55}, kBlock, {0x77, 0x00}}), std::nullopt},
    // A block of 3 data bytes: too short for a block's head.
    {"ABlockTooShort", {0x55, 0xA3, 0x83, 0x81, 0x00, 0x00}, std::nullopt},
    // Track 2's block where only track 1 was declared.
    {"ABlockOfAnUndeclaredTrack", {0x55, 0xA3, 0x84, 0x82, 0x00, 0x00, 0x80}, std::nullopt, 1},
    // The same block where track 2 was declared.
    {"ABlockOfADeclaredTrack", {0x55, 0xA3, 0x84, 0x82, 0x00, 0x00, 0x80}, 1, 2},
    // Track 2's block, then track 1's, where only track 1 was declared: the second.
    {"TheBlockOfTheDeclaredTrack", join({{0x55}, {0xA3, 0x84, 0x82, 0x00, 0x00, 0x80}, kBlock}), 7, 1},
    // A block whose size runs past the limit, then a Cluster's ID.
    {"ABlockPastTheLimitThenACluster", join({{0xA3, 0x9F, 0x81, 0x00, 0x00, 0x80}, kCluster, {0x80}}), 6},
};

class Search : public ::testing::TestWithParam<SearchCase> {};

TEST_P(Search, FindsTheFirstPlaceToReadOn) {
  const SearchCase& c = GetParam();
  Input input(c.bytes.data(), c.bytes.size());
  TrackNumbers tracks;
  if (c.declaredTrack != 0) tracks.add(static_cast<std::uint64_t>(c.declaredTrack));
  const bool found = findReadingPoint(input, tracks);
  EXPECT_EQ(found, c.found.has_value());
  if (c.found) {
    EXPECT_EQ(input.position(), *c.found);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Search, ::testing::ValuesIn(kSearches),
                         [](const ::testing::TestParamInfo<SearchCase>& c) { return std::string(c.param.name); });

struct PlaceCase {
  const char* name;
  Bytes bytes;       // the element's head, then what follows it
  std::size_t head;  // bytes of the head
  Damage expected;
};

// Each head in a Cluster of unknown size whose children end with the bytes.
const PlaceCase kPlaces[] = {
    // A SimpleBlock: a Cluster's child.
    {"ABlockStands", kBlock, 2, Damage::kNone},
    // A TrackNumber: known, but no Cluster's child.
    {"AKnownElementOutOfPlace", {0xD7, 0x81, 0x01}, 2, Damage::kOutOfPlace},
    // An unknown element of unknown size: left to the rules for unknown elements.
    {"AnUnknownElementOfUnknownSize", {0x4A, 0xBC, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 10, Damage::kNone},
    // An unknown element that claims past the limit.
    {"AnUnknownElementPastTheLimit", {0x4A, 0xBC, 0x85, 0x00, 0x00}, 3, Damage::kOutOfPlace},
    // One that ends at the limit exactly.
    {"AnUnknownElementEndingAtTheLimit", {0x4A, 0xBC, 0x82, 0x00, 0x00}, 3, Damage::kNone},
    // One that ends where a block begins.
    {"AnUnknownElementEndingAtABlock", join({{0x4A, 0xBC, 0x81, 0x00}, kBlock}), 3, Damage::kNone},
    // One that ends where noise begins.
    {"AnUnknownElementEndingInNoise", {0x4A, 0xBC, 0x81, 0x00, 0x77, 0x00, 0x00}, 3, Damage::kOutOfPlace},
};

class OutOfPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(OutOfPlace, JudgesTheHeadJustRead) {
  const PlaceCase& c = GetParam();
  Input input(c.bytes.data(), c.bytes.size());
  ElementHead head;
  ASSERT_EQ(head.readId(input), ElementHead::Field::kWhole);
  ASSERT_EQ(head.readSize(input), ElementHead::Field::kWhole);
  ASSERT_EQ(input.position(), c.head);
  const std::uint64_t id = head.id.value(false);
  const bool sizeUnknown = head.size.isUnknownSize();
  EXPECT_EQ(outOfPlaceInCluster(input, id, Dictionary::instance().findById(id), sizeUnknown,
                                sizeUnknown ? 0 : head.size.sizeValue(), c.bytes.size()),
            c.expected);
  EXPECT_EQ(input.position(), c.head) << "the test only looks ahead";
}

INSTANTIATE_TEST_SUITE_P(Cases, OutOfPlace, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<PlaceCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace tarvok
