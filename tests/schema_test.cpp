// The schema's ranges as its range column writes them, and the table's
// ranges read as ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/tarvok_schema.h"

namespace tarvok {
namespace {

struct RangeCase {
  const char* text;
  std::vector<double> inside;
  std::vector<double> outside;
};

const RangeCase kRanges[] = {
    {"", {-1e300, 0, 1e300}, {}},
    {"not 0", {1, -1, 0.5}, {0}},
    {"0-1", {0, 1, 0.5}, {-1, 2, 1.0001}},
    {"1-8", {1, 8}, {0, 9}},
    {"4", {4}, {3, 5}},
    {">=2", {2, 3}, {1.999}},
    {"> 0x0p+0", {1e-300, 1}, {0, -1}},
    {">= 0x0p+0", {0, 1}, {-1e-300}},
    {"0x0p+0-0x1p+0", {0, 1, 0.5}, {-0.1, 1.1}},                   // the dash that separates, not the exponent's sign
    {">= -0xB4p+0, <= 0xB4p+0", {-180, 180, 0}, {-180.5, 180.5}},  // -180 to 180, as hexadecimal floats
    {">= -0x5Ap+0, <= 0x5Ap+0", {-90, 90}, {-91, 91}},
};

TEST(SchemaRange, HoldsWhatItsTextSays) {
  for (const RangeCase& c : kRanges) {
    const SchemaRange range = parseSchemaRange(c.text);
    EXPECT_EQ(range.text, c.text);
    for (const double value : c.inside) EXPECT_TRUE(range.holds(value)) << '"' << c.text << "\" holds " << value;
    for (const double value : c.outside) EXPECT_FALSE(range.holds(value)) << '"' << c.text << "\" holds " << value;
  }
}

// Rows of the table read with their ranges: each as its column writes it.
TEST(SchemaRange, TheTablesRangesAreRead) {
  const struct {
    std::uint64_t id;
    double inside, outside;
  } rows[] = {
      {0x83, 1, 0},          // TrackType: not 0
      {0x88, 1, 2},          // FlagDefault: 0-1
      {0x42F3, 8, 9},        // EBMLMaxSizeLength: 1-8
      {0x4489, 0.001, 0},    // Duration: > 0x0p+0
      {0x41F0, 2, 1},        // BlockAddIDValue: >=2
      {0x7673, -180, -181},  // ProjectionPoseYaw: >= -0xB4p+0, <= 0xB4p+0
  };
  for (const auto& row : rows) {
    const SchemaRow* found = Schema::instance().byId(row.id);
    ASSERT_NE(found, nullptr) << row.id;
    EXPECT_FALSE(found->range.any) << found->name;
    EXPECT_TRUE(found->range.holds(row.inside)) << found->name;
    EXPECT_FALSE(found->range.holds(row.outside)) << found->name;
  }
}

}  // namespace
}  // namespace tarvok
