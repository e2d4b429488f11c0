// Where the reader tells that elements and damage lie: each element's
// offset and end, each report and where reading went on, in file order,
// containers before their children.
#include <gtest/gtest.h>

#include <string>

#include "codec/tarvok_input.h"
#include "codec/tarvok_output.h"
#include "test_utils/capture.h"
#include "tree/tarvok_master.h"
#include "tree/tarvok_places.h"

namespace tarvok {
namespace {

using test::Bytes;

// Writes each call as a line: "NAME@OFFSET+HEAD level L", "end L AT",
// "report CODE@OFFSET", "resumed AT".
class Recorded : public Places {
 public:
  std::string lines;
  void element(int level, const ElementHead& head, const Definition* definition) override {
    lines += (definition != nullptr ? definition->name : std::string("unknown")) + "@" + std::to_string(head.offset) +
             "+" + std::to_string(head.length()) + " level " + std::to_string(level) + "\n";
  }
  void elementEnd(int level, std::uint64_t end) override {
    lines += "end " + std::to_string(level) + " " + std::to_string(end) + "\n";
  }
  void report(std::uint64_t offset, int code, Damage) override {
    lines += "report " + std::to_string(code) + "@" + std::to_string(offset) + "\n";
  }
  void resumed(std::uint64_t offset) override { lines += "resumed " + std::to_string(offset) + "\n"; }
};

std::string placesOf(const Bytes& bytes) {
  Input input(bytes.data(), bytes.size());
  Output nowhere(nullptr);
  Recorded places;
  const Master root(input, "t.webm", nowhere, &places);
  return places.lines;
}

TEST(Places, ContainersComeBeforeTheirChildrenAndEndAfterThem) {
  const Bytes file = {
      0x1A, 0x45, 0xDF, 0xA3, 0x84, 0x42, 0x86, 0x81, 0x01,  // 0: EBML { EBMLVersion 1 }
      0x1F, 0x43, 0xB6, 0x75, 0x89,                          // 9: Cluster, 9 bytes
      0xE7, 0x81, 0x00,                                      // 14: Timecode 0
      0xA3, 0x84, 0x81, 0x00, 0x00, 0x80,                    // 17: SimpleBlock
  };
  EXPECT_EQ(placesOf(file),
            "EBML@0+5 level 0\n"
            "EBMLVersion@5+3 level 1\nend 1 9\n"
            "end 0 9\n"
            "Cluster@9+5 level 0\n"
            "Timecode@14+2 level 1\nend 1 17\n"
            "SimpleBlock@17+2 level 1\nend 1 23\n"
            "end 0 23\n");
}

TEST(Places, UnknownElementsAndDamageAreTold) {
  const Bytes file = {
      0x1F, 0x43, 0xB6, 0x75, 0x8C,        // 0: Cluster, 12 bytes
      0x4A, 0xBC, 0x81, 0x00,              // 5: unknown 4ABC, 1 byte
      0x00, 0x00,                          // 9: a hole
      0xA3, 0x84, 0x81, 0x00, 0x00, 0x80,  // 11: SimpleBlock, ending at the Cluster's end
      0xA3, 0x8F, 0x81, 0x00, 0x00, 0x80,  // 17: a SimpleBlock of 15 bytes in a file of 23
  };
  EXPECT_EQ(placesOf(file),
            "Cluster@0+5 level 0\n"
            "unknown@5+3 level 1\nend 1 9\n"
            "report 113@9\nresumed 11\n"
            "SimpleBlock@11+2 level 1\nend 1 17\n"
            "end 0 17\n"
            "SimpleBlock@17+2 level 0\nend 0 23\n"
            "report 113@17\n");
}

TEST(Places, ALeafRunningPastItsClusterIsCutThenSearched) {
  // The second worked example of searching in a Cluster: the second block
  // claims 22 bytes where 14 are left; the third block lies in that data.
  const Bytes file = {
      0x1F, 0x43, 0xB6, 0x75, 0x9B,                    // 0: Cluster, 27 bytes
      0xE7, 0x81, 0x00,                                // 5: Timecode 0
      0xA3, 0x86, 0x81, 0x00, 0x00, 0x80, 0x61, 0x62,  // 8: SimpleBlock
      0xA3, 0x96, 0x81, 0x00, 0x28, 0x80, 0x61, 0x62,  // 16: SimpleBlock claiming 22 bytes
      0xA3, 0x86, 0x81, 0x00, 0x50, 0x80, 0x61, 0x62,  // 24: SimpleBlock
  };
  EXPECT_EQ(placesOf(file),
            "Cluster@0+5 level 0\n"
            "Timecode@5+2 level 1\nend 1 8\n"
            "SimpleBlock@8+2 level 1\nend 1 16\n"
            "SimpleBlock@16+2 level 1\nend 1 32\n"
            "report 113@16\nresumed 24\n"
            "SimpleBlock@24+2 level 1\nend 1 32\n"
            "end 0 32\n");
}

// Each report of damage reaches a listener with its kind, so that a caller
// can tell them apart.
class DamageKinds : public Places {
 public:
  std::string kinds;
  void element(int, const ElementHead&, const Definition*) override {}
  void elementEnd(int, std::uint64_t) override {}
  void report(std::uint64_t offset, int code, Damage damage) override {
    kinds += std::to_string(code) + " " + std::to_string(static_cast<int>(damage)) + "@" + std::to_string(offset) + " ";
  }
  void resumed(std::uint64_t) override {}
};

struct KindCase {
  const char* name;
  Bytes bytes;
  std::string reports;  // "code kind@offset " for each report line
};

std::string reportOf(Damage kind, std::uint64_t offset) {
  return "113 " + std::to_string(static_cast<int>(kind)) + "@" + std::to_string(offset) + " ";
}

const KindCase kKindCases[] = {
    // Cluster of 4 bytes: Timecode 0, then at 8 an ID whose size field the end cuts.
    {"CutShort", {0x1F, 0x43, 0xB6, 0x75, 0x84, 0xE7, 0x81, 0x00, 0xA3}, reportOf(Damage::kCutShort, 8)},
    // Cluster of 4 bytes: Timecode 0, then a zero byte at 8.
    {"ZeroByte", {0x1F, 0x43, 0xB6, 0x75, 0x84, 0xE7, 0x81, 0x00, 0x00}, reportOf(Damage::kZeroByte, 8)},
    // Segment of 3 bytes holding a Timecode at 5: a 1-byte ID directly in a Segment.
    {"StrayId", {0x18, 0x53, 0x80, 0x67, 0x83, 0xE7, 0x81, 0x00}, reportOf(Damage::kStrayId, 5)},
    // Segment of 5 bytes holding an unknown 1C123456 at 5 that claims 31.
    {"UnknownPastEnd",
     {0x18, 0x53, 0x80, 0x67, 0x85, 0x1C, 0x12, 0x34, 0x56, 0x9F},
     reportOf(Damage::kUnknownPastEnd, 5)},
    // Segment of 5 bytes holding a Cluster at 5 that claims 10: the Cluster
    // finds its data cut at 10, then the Segment its overrun.
    {"ChildPastEnd",
     {0x18, 0x53, 0x80, 0x67, 0x85, 0x1F, 0x43, 0xB6, 0x75, 0x8A},
     reportOf(Damage::kCutShort, 10) + reportOf(Damage::kChildPastEnd, 5)},
    // Cluster of 4 bytes holding a SimpleBlock at 5 that claims 15.
    {"LeafPastEnd", {0x1F, 0x43, 0xB6, 0x75, 0x84, 0xA3, 0x8F, 0x81, 0x00}, reportOf(Damage::kLeafPastEnd, 5)},
};

class DamageKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(DamageKind, ReachesTheListenerWithItsKind) {
  const KindCase& c = GetParam();
  Input input(c.bytes.data(), c.bytes.size());
  Output nowhere(nullptr);
  DamageKinds places;
  const Master root(input, "t.webm", nowhere, &places);
  EXPECT_EQ(places.kinds, c.reports);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamageKind, ::testing::ValuesIn(kKindCases),
                         [](const ::testing::TestParamInfo<KindCase>& kind) { return std::string(kind.param.name); });

}  // namespace
}  // namespace tarvok
