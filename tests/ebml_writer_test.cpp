// The fix's EBML writer: IDs, size fields, numbers, floats and CRC-32s as
// bytes.
#include <gtest/gtest.h>

#include <string>

#include "codec/tarvok_element_table.h"
#include "fix/tarvok_ebml_writer.h"

namespace tarvok {
namespace {

std::string bytes(std::initializer_list<unsigned char> list) { return std::string(list.begin(), list.end()); }

TEST(EbmlWriter, IdsKeepTheirLengthMarker) {
  EXPECT_EQ(ebml::id(kEBMLId), bytes({0x1A, 0x45, 0xDF, 0xA3}));
  EXPECT_EQ(ebml::id(kSeekHeadId), bytes({0x11, 0x4D, 0x9B, 0x74}));
  EXPECT_EQ(ebml::id(kDocTypeVersionId), bytes({0x42, 0x87}));
  EXPECT_EQ(ebml::id(kVoidId), bytes({0xEC}));
}

TEST(EbmlWriter, SizesAreShortestButNeverAllOnes) {
  const struct {
    std::uint64_t size;
    int length;
    std::string expected;
  } cases[] = {
      {0, 0, bytes({0x80})},
      {126, 0, bytes({0xFE})},
      {127, 0, bytes({0x40, 0x7F})},  // 0xFF would be the unknown size
      {16382, 0, bytes({0x7F, 0xFE})},
      {16383, 0, bytes({0x20, 0x3F, 0xFF})},
      {5, 8, bytes({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05})},   // a width asked for
      {0x0123456789AB, 0, bytes({0x05, 0x23, 0x45, 0x67, 0x89, 0xAB})},  // 42 bits hold it
  };
  for (const auto& c : cases) EXPECT_EQ(ebml::size(c.size, c.length), c.expected) << c.size << " in " << c.length;
}

TEST(EbmlWriter, NumbersTakeTheirFewestBytesOrTheWidthAsked) {
  EXPECT_EQ(ebml::uinteger(kDocTypeVersionId, 4), bytes({0x42, 0x87, 0x81, 0x04}));
  EXPECT_EQ(ebml::uinteger(kDocTypeVersionId, 0), bytes({0x42, 0x87, 0x81, 0x00}));
  EXPECT_EQ(ebml::uinteger(kCueTimeId, 0x1234), bytes({0xB3, 0x82, 0x12, 0x34}));
  EXPECT_EQ(ebml::uinteger(kCueTimeId, 7, 8), bytes({0xB3, 0x88, 0, 0, 0, 0, 0, 0, 0, 0x07}));
  // 1.5 as a double: 3FF8000000000000.
  EXPECT_EQ(ebml::float64(kDurationId, 1.5), bytes({0x44, 0x89, 0x88, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}));
}

TEST(EbmlWriter, ElementsAndCrc32s) {
  EXPECT_EQ(ebml::element(kDocTypeId, "webm"), bytes({0x42, 0x82, 0x84, 'w', 'e', 'b', 'm'}));
  EXPECT_EQ(ebml::element(kVoidId, ""), bytes({0xEC, 0x80}));
  // The CRC-32 of "123456789" is CBF43926, stored little-endian.
  EXPECT_EQ(ebml::crc32Of("123456789"), bytes({0xBF, 0x84, 0x26, 0x39, 0xF4, 0xCB}));
}

}  // namespace
}  // namespace tarvok
