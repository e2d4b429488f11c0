// Leaf elements: the values of every type as printed, data cut short by the
// end of the file, and the written sizes.
#include <gtest/gtest.h>

#include "codec/tarvok_dictionary.h"
#include "test_utils/capture.h"
#include "tree/tarvok_primitives.h"
#include "tree/tarvok_strings.h"

namespace tarvok {
namespace {

using test::Bytes;

// Callers read or pass on the result without a null check, so a name used in these tests must be
// one that the dictionary holds.
const Definition* entry(const char* name) { return Dictionary::instance().findByName(name); }

// Reads one leaf of the named element from data (of declared size, by
// default all of data) and returns its printed line.
std::string leafLine(const char* name, const Bytes& data, std::uint64_t size) {
  // The input ends where data ends, whatever size says. A size larger than data.size() therefore
  // plays the part of a file that stops in the middle of an element.
  Input input(data.data(), data.size());
  const Definition* definition = entry(name);
  return test::capture([&](std::FILE* file) {
    Output out(file);
    // The dictionary's type, not the test, picks the class: text and binary elements go through
    // Strings, everything else through Primitives. Each constructor takes the bytes from input,
    // and print then writes the line from what was kept.
    if (definition->type == STRING || definition->type == UTF8 || definition->type == BINARY) {
      Strings(definition, input, size).print(out);
    } else {
      Primitives(definition, input, size).print(out);
    }
  });
}

// One element to read and the whole line it must print. The name is padded on the left to 32
// columns and the type to 8, and the line carries no newline, because the comparison is exact.
struct LeafCase {
  const char* name;
  Bytes data;
  const char* line;
  // Signed, so that -1 stays distinct from a declared size of 0, which is a valid empty element.
  std::int64_t declared = -1;  // -1: the data's own length
};

class LeafValue : public ::testing::TestWithParam<LeafCase> {};

TEST_P(LeafValue, PrintsHeaderAndValue) {
  const LeafCase& c = GetParam();
  // The cast is reached only for sizes of 0 and up. With data {0x01} and declared 2, the leaf is
  // told of two bytes but finds one, which is the cut-short case.
  const std::uint64_t size = c.declared < 0 ? c.data.size() : static_cast<std::uint64_t>(c.declared);
  EXPECT_EQ(leafLine(c.name, c.data, size), c.line);
}

// Parentheses matter here: they make eight bytes of 0xFF, where braces would make the two bytes 8
// and 0xFF. The cases below read them as -1 for INT and as 18446744073709551615 for UINT and DATE,
// so a date prints unsigned.
const Bytes eightFF(8, 0xFF);

// INT data is sign-extended from its first byte: 0xDF is 223 - 256 = -33. FLOAT data is IEEE 754
// of four or eight bytes: 0x40A77 followed by zeros has the exponent 0x40A - 1023 = 11 and the
// fraction 1.46484375, giving 3000. A BINARY leaf prints its header alone; the "...xN" count comes
// from the container that holds it. All bits set is a NaN with its sign bit on, hence "-nan" for a
// Duration cut short.
INSTANTIATE_TEST_SUITE_P(
    Values, LeafValue,
    ::testing::Values(
        LeafCase{"EBMLVersion", {0x01}, "                     EBMLVersion(    uint):1"},
        LeafCase{"ReferenceBlock", {0xDF}, "                  ReferenceBlock(     int):-33"},
        LeafCase{"TrackOffset", {0xFF, 0x38}, "                     TrackOffset(     int):-200"},
        LeafCase{
            "SamplingFrequency", {0x47, 0x3B, 0x80, 0x00}, "               SamplingFrequency(   float):48000.000000"},
        LeafCase{
            "Duration", {0x40, 0xA7, 0x70, 0, 0, 0, 0, 0}, "                        Duration(   float):3000.000000"},
        LeafCase{"DateUTC",
                 {0x08, 0x51, 0xF4, 0xFE, 0xA8, 0x55, 0x00, 0x00},
                 "                         DateUTC(    date):599529600000000000"},
        LeafCase{"DocType", {0x77, 0x65, 0x62, 0x6D}, "                         DocType(  string):\"webm\""},
        LeafCase{"Title",
                 {0x48, 0x6F, 0x6C, 0x69, 0x64, 0x61, 0x79},
                 "                           Title(    utf8):\"Holiday\""},
        LeafCase{"SimpleBlock", {0x81, 0x00, 0x00, 0x80}, "                     SimpleBlock(  binary):"},
        // INT
        LeafCase{"ReferenceBlock", {0x7F}, "                  ReferenceBlock(     int):127"},
        LeafCase{"ReferenceBlock", {0x80, 0x00, 0x00}, "                  ReferenceBlock(     int):-8388608"},
        LeafCase{"ReferenceBlock", eightFF, "                  ReferenceBlock(     int):-1"},
        LeafCase{"ReferenceBlock", {}, "                  ReferenceBlock(     int):0"},
        // UINT: only the last eight of more bytes count
        LeafCase{"EBMLVersion", {0xFF}, "                     EBMLVersion(    uint):255"},
        LeafCase{"EBMLVersion", eightFF, "                     EBMLVersion(    uint):18446744073709551615"},
        LeafCase{"EBMLVersion", {0x01, 0, 0, 0, 0, 0, 0, 0, 0x05}, "                     EBMLVersion(    uint):5"},
        LeafCase{"DateUTC", eightFF, "                         DateUTC(    date):18446744073709551615"},
        // FLOAT
        LeafCase{"Duration", {}, "                        Duration(   float):0.000000"},
        LeafCase{"Duration", {0x3F, 0x80, 0x00, 0x00}, "                        Duration(   float):1.000000"},
        LeafCase{
            "Duration", {0xC0, 0xA7, 0x70, 0, 0, 0, 0, 0}, "                        Duration(   float):-3000.000000"},
        // The same words and digits on every platform, whatever its C runtime.
        LeafCase{"Duration", {0x7F, 0xC0, 0x00, 0x00}, "                        Duration(   float):nan"},
        LeafCase{"Duration", {0xFF, 0xC0, 0x00, 0x00}, "                        Duration(   float):-nan"},
        LeafCase{"Duration", {0x7F, 0xF0, 0, 0, 0, 0, 0, 0x01}, "                        Duration(   float):nan"},
        LeafCase{"Duration", {0x7F, 0x80, 0x00, 0x00}, "                        Duration(   float):inf"},
        LeafCase{"Duration", {0xFF, 0xF0, 0, 0, 0, 0, 0, 0}, "                        Duration(   float):-inf"},
        LeafCase{"Duration", {0x80, 0, 0, 0, 0, 0, 0, 0}, "                        Duration(   float):-0.000000"},
        LeafCase{"Duration", {0, 0, 0, 0, 0, 0, 0, 0x01}, "                        Duration(   float):0.000000"},
        LeafCase{"Duration",
                 {0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A},
                 "                        Duration(   float):0.100000"},
        LeafCase{"Duration",
                 {0x3E, 0xB0, 0xC6, 0xF7, 0xA0, 0xB5, 0xED, 0x8D},
                 "                        Duration(   float):0.000001"},
        LeafCase{"Duration",
                 {0x48, 0xF9, 0x1C, 0x7C, 0x17, 0x55, 0xAF, 0x6A},
                 "                        Duration(   float):35000000000000001106772429000639484407054336.000000"},
        // Data cut short by the end of the file reads as all bits set.
        LeafCase{"EBMLVersion", {0x01}, "                     EBMLVersion(    uint):18446744073709551615", 2},
        LeafCase{"ReferenceBlock", {}, "                  ReferenceBlock(     int):-1", 1},
        LeafCase{"Duration", {0x3F}, "                        Duration(   float):-nan", 4},
        LeafCase{"EBMLVersion", {0x01, 0x02}, "                     EBMLVersion(    uint):18446744073709551615", 12},
        // STRING: a zero ends the text; quotes are not escaped.
        LeafCase{
            "DocType", {0x77, 0x65, 0x62, 0x6D, 0x00, 0x00}, "                         DocType(  string):\"webm\""},
        LeafCase{"DocType", {}, "                         DocType(  string):\"\""},
        LeafCase{"DocType", {0x61, 0x22, 0x62}, "                         DocType(  string):\"a\"b\""},
        // A string cut short holds the bytes the file has, and nothing invented.
        LeafCase{"DocType", {0x77, 0x65}, "                         DocType(  string):\"we\"", 4},
        LeafCase{"DocType", {0x77}, "                         DocType(  string):\"w\"", 256 * 1024 * 1024}));

// The element claims 1 TiB and the input holds three bytes, so the length must come from what was
// read and not from the declared size.
TEST(Strings, HoldsOnlyTheBytesTheFileHas) {
  const Bytes data = {0x61, 0x62, 0x63};
  Input input(data.data(), data.size());
  const Strings text(entry("Title"), input, 1ull << 40);
  EXPECT_EQ(text.size(), 3u);
  EXPECT_STREQ(text.text(), "abc");
  // The index just past the last byte reads as the terminating zero, which the comparison of
  // text() as a C string relies on too.
  EXPECT_EQ(text.byteAt(3), 0);
  EXPECT_EQ(input.position(), 3u);
}

// For a binary element size() still reports the 60 bytes while text() is empty. The input must
// move on by exactly those 60 of the 100 bytes, or the next element would be read from the wrong
// place.
TEST(Strings, BinaryDataIsPassedOverNotKept) {
  const Bytes data(100, 0xAB);
  Input input(data.data(), data.size());
  const Strings block(entry("SimpleBlock"), input, 60);
  EXPECT_EQ(block.size(), 60u);
  EXPECT_STREQ(block.text(), "");
  EXPECT_EQ(input.position(), 60u);
}

// Ten bytes are consumed but a cell holds eight, so 0x01 and 0x02 are shifted out at the top. The
// next byte read must be 0xEE, which shows that the surplus bytes were consumed as well.
TEST(Primitives, LeavesTheInputAfterItsData) {
  const Bytes data = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0xEE};
  Input input(data.data(), data.size());
  const Primitives number(entry("EBMLVersion"), input, 10);
  EXPECT_EQ(number.uintValue(), 0x030405060708090Aull);
  EXPECT_EQ(input.get(), 0xEE);
}

// The accessors reinterpret the same 64 bits and convert nothing: 1.0 reads as 0x3FF0000000000000,
// and -2 as 2^64 - 2. Both 1.0 and 0.5 are exact in binary, so comparing doubles for equality is
// sound here.
TEST(Primitives, AccessorsReadOneCellThreeWays) {
  const Bytes data = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
  Input input(data.data(), data.size());
  Primitives number(entry("Duration"), input, 8);
  EXPECT_EQ(number.doubleValue(), 1.0);
  EXPECT_EQ(number.uintValue(), 0x3FF0000000000000ull);
  number.setIntValue(-2);
  EXPECT_EQ(number.uintValue(), 0xFFFFFFFFFFFFFFFEull);
  number.setUintValue(7);
  EXPECT_EQ(number.intValue(), 7);
  number.setDoubleValue(0.5);
  EXPECT_EQ(number.doubleValue(), 0.5);
}

// An encoded size is the ID's bytes, eight for the size field, and the payload. DocType gives 2 +
// 8 + 4 = 14.
TEST(Leaves, WrittenSizesCountEightByteSizeFields) {
  const Bytes webm = {0x77, 0x65, 0x62, 0x6D};
  Input text(webm.data(), webm.size());
  const Strings docType(entry("DocType"), text, 4);
  EXPECT_EQ(docType.payloadSize(), 4u);
  EXPECT_EQ(docType.encodedSize(), 14u);
  const Bytes one = {0x01};
  Input number(one.data(), one.size());
  const Primitives version(entry("EBMLVersion"), number, 1);
  // A number is counted as eight bytes however short it was in the file: one byte was read here,
  // yet the total is 2 + 8 + 8 = 18.
  EXPECT_EQ(version.payloadSize(), 8u);
  EXPECT_EQ(version.encodedSize(), 18u);
}

}  // namespace
}  // namespace tarvok
