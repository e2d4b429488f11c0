// Where the reader tells that elements and damage lie: each element's
// offset and end, the containers it stands in and how it ended, numbers
// decoded by their type, each report and where reading went on, in file
// order, containers before their children.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "codec/tarvok_input.h"
#include "codec/tarvok_output.h"
#include "test_utils/capture.h"
#include "tree/tarvok_listen.h"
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
  void element(const Path& path, const ElementHead& head, const Definition* definition, const LeafData&) override {
    lines += (definition != nullptr ? definition->name : std::string("unknown")) + "@" + std::to_string(head.offset) +
             "+" + std::to_string(head.length()) + " level " + std::to_string(path.level()) + "\n";
  }
  void elementEnd(const Path& path, const ElementEnd& ended) override {
    lines += "end " + std::to_string(path.level()) + " " + std::to_string(ended.end) + "\n";
  }
  void damage(const DamageReport& report) override {
    lines += "report 113@" + std::to_string(report.offset) + "\n";
    if (report.resume) lines += "resumed " + std::to_string(*report.resume) + "\n";
  }
  void report(std::uint64_t offset, int code) override {
    lines += "report " + std::to_string(code) + "@" + std::to_string(offset) + "\n";
  }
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

// Each report of damage reaches a listener once, with all that the reader
// knows of it: its kind, the byte at fault, the element that claims too
// much, its container and that container's end, and where reading went on.
class DamageReports : public Places {
 public:
  std::string reports;
  void element(const Path&, const ElementHead&, const Definition*, const LeafData&) override {}
  void elementEnd(const Path&, const ElementEnd&) override {}
  void damage(const DamageReport& report) override {
    const auto name = [](const Definition* definition) { return definition ? definition->name : std::string("-"); };
    reports += std::to_string(static_cast<int>(report.kind)) + "@" + std::to_string(report.offset) + " in " +
               name(report.metIn);
    if (report.claimant) {
      reports += " claimant " + name(report.claimant->definition) + "@" + std::to_string(report.claimant->offset) +
                 (report.claimant->headWhole ? "" : " cut");
    }
    reports += " container " + name(report.container) + " to " +
               (report.containerEnd == DamageReport::kNoEnd ? std::string("end") : std::to_string(report.containerEnd));
    if (report.resume) reports += " resume " + std::to_string(*report.resume);
    reports += "; ";
  }
  void report(std::uint64_t, int) override {}
};

struct KindCase {
  const char* name;
  Bytes bytes;
  std::string reports;  // each report as DamageReports writes it
};

const KindCase kKindCases[] = {
    // Cluster of 4 bytes: Timecode 0, then at 8 an ID whose size field the end cuts.
    {"CutShort",
     {0x1F, 0x43, 0xB6, 0x75, 0x84, 0xE7, 0x81, 0x00, 0xA3},
     "1@8 in Cluster claimant -@8 cut container Cluster to 9; "},
    // Cluster of 4 bytes: Timecode 0, then a zero byte at 8.
    {"ZeroByte", {0x1F, 0x43, 0xB6, 0x75, 0x84, 0xE7, 0x81, 0x00, 0x00}, "2@8 in Cluster container Cluster to 9; "},
    // The same with the zero byte in a size field, at 9.
    {"ZeroByteInSize",
     {0x1F, 0x43, 0xB6, 0x75, 0x85, 0xE7, 0x81, 0x00, 0xA3, 0x00},
     "2@9 in Cluster container Cluster to 10; "},
    // Segment of 3 bytes holding a Timecode at 5: a 1-byte ID directly in a Segment.
    {"StrayId", {0x18, 0x53, 0x80, 0x67, 0x83, 0xE7, 0x81, 0x00}, "3@5 in Segment container Segment to 8; "},
    // Segment of 5 bytes holding an unknown 1C123456 at 5 that claims 31.
    {"UnknownPastEnd",
     {0x18, 0x53, 0x80, 0x67, 0x85, 0x1C, 0x12, 0x34, 0x56, 0x9F},
     "4@5 in Segment claimant -@5 container Segment to 10; "},
    // Segment of 5 bytes holding a Cluster at 5 that claims 10: the Cluster
    // finds its data cut at 10, then the Segment its overrun.
    {"ChildPastEnd",
     {0x18, 0x53, 0x80, 0x67, 0x85, 0x1F, 0x43, 0xB6, 0x75, 0x8A},
     "1@10 in Cluster claimant Cluster@5 container Segment to 10; 5@5 in Segment claimant Cluster@5 container "
     "Segment to 10; "},
    // Cluster of 4 bytes holding a SimpleBlock at 5 that claims 15.
    {"LeafPastEnd",
     {0x1F, 0x43, 0xB6, 0x75, 0x84, 0xA3, 0x8F, 0x81, 0x00},
     "6@5 in Cluster claimant SimpleBlock@5 container Cluster to 9; "},
    // The same, and a SimpleBlock after it, at 7, where reading goes on.
    {"LeafPastEndThenBlock",
     {0x1F, 0x43, 0xB6, 0x75, 0x88, 0xA3, 0x8F, 0xA3, 0x84, 0x81, 0x00, 0x00, 0x80},
     "6@5 in Cluster claimant SimpleBlock@5 container Cluster to 13 resume 7; "},
    // A file's first 4 bytes lost to an unknown ID that claims all, then a
    // Segment at 6 whose first child is an Info.
    {"LostStart",
     {0x4A, 0xBC, 0x01, 0xFF, 0x00, 0x00, 0x18, 0x53, 0x80, 0x67, 0x85, 0x15, 0x49, 0xA9, 0x66, 0x80},
     "7@0 in - claimant -@0 container - to 16 resume 6; "},
};
class DamageKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(DamageKind, ReachesTheListenerOnceWithAllItsFacts) {
  const KindCase& c = GetParam();
  for (const bool withTree : {true, false}) {
    Input input(c.bytes.data(), c.bytes.size());
    Output nowhere(nullptr);
    DamageReports places;
    if (withTree)
      const Master root(input, "t.webm", nowhere, &places);
    else
      listen(input, "t.webm", nowhere, places);
    EXPECT_EQ(places.reports, c.reports) << (withTree ? "with" : "without") << " a tree";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamageKind, ::testing::ValuesIn(kKindCases),
                         [](const ::testing::TestParamInfo<KindCase>& kind) { return std::string(kind.param.name); });

// Writes each end as "NAME HOW[ damaged] in CONTAINER; ", and each number
// as "NAME=VALUE; ", the value decoded by its type.
class Endings : public Places {
 public:
  std::string lines;
  void element(const Path&, const ElementHead&, const Definition* definition, const LeafData& data) override {
    if (!data.value || definition == nullptr) return;
    const NumberValue& value = *data.value;
    lines += definition->name + "=";
    if (value.kind == NumberKind::kFloat)
      lines += std::to_string(value.asDouble());
    else if (value.kind == NumberKind::kSigned)
      lines += std::to_string(value.asSigned());
    else
      lines += std::to_string(value.bits);
    lines += "; ";
  }
  void elementEnd(const Path& path, const ElementEnd& ended) override {
    static const char* const kHow[] = {"whole", "cut-by-container", "cut-by-damage", "cut-by-file-end"};
    const OpenContainer* parent = path.parent();
    lines += (ended.definition != nullptr ? ended.definition->name : std::string("unknown")) + " " +
             kHow[static_cast<int>(ended.how)] + (ended.damaged ? " damaged" : "") + " in " +
             (parent != nullptr ? parent->definition->name : std::string("-")) + "; ";
  }
  void damage(const DamageReport&) override { lines += "113; "; }
  void report(std::uint64_t, int) override {}
};

struct EndingCase {
  const char* name;
  Bytes bytes;
  std::string lines;  // as Endings writes them
};

const EndingCase kEndingCases[] = {
    // EBML { EBMLVersion 1 }: each whole at its declared end.
    {"Whole",
     {0x1A, 0x45, 0xDF, 0xA3, 0x84, 0x42, 0x86, 0x81, 0x01},
     "EBMLVersion=1; EBMLVersion whole in EBML; EBML whole in -; "},
    // Cluster of 4 bytes holding a SimpleBlock at 5 that claims 15, then a
    // Void at 9: the Cluster's end cuts the block.
    {"CutByItsContainer",
     {0x1F, 0x43, 0xB6, 0x75, 0x84, 0xA3, 0x8F, 0x81, 0x00, 0xEC, 0x80},
     "SimpleBlock cut-by-container in Cluster; 113; Cluster whole damaged in -; Void whole in -; "},
    // Cluster claiming 10 bytes, of which the file holds 3 (a Timecode).
    {"CutByTheFileEnd",
     {0x1F, 0x43, 0xB6, 0x75, 0x8A, 0xE7, 0x81, 0x00},
     "Timecode=0; Timecode whole in Cluster; 113; Cluster cut-by-file-end damaged in -; 113; "},
    // Segment of unknown size { Tracks of unknown size { a zero byte } },
    // then a Void: the Tracks stops at the damage, which it does not
    // search past; the Segment reads on.
    {"CutByDamage",
     {0x18, 0x53, 0x80, 0x67, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x16, 0x54,
      0xAE, 0x6B, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xEC, 0x80},
     "113; Tracks cut-by-damage damaged in Segment; Void whole in Segment; Segment whole damaged in -; "},
    // Segment { Info { Duration as 4 bytes: 1.5 } Cluster { BlockGroup { ReferenceBlock -1 } } }.
    {"NumbersDecodedByType",
     {0x18, 0x53, 0x80, 0x67, 0x96, 0x15, 0x49, 0xA9, 0x66, 0x87, 0x44, 0x89, 0x84, 0x3F,
      0xC0, 0x00, 0x00, 0x1F, 0x43, 0xB6, 0x75, 0x85, 0xA0, 0x83, 0xFB, 0x81, 0xFF},
     "Duration=1.500000; Duration whole in Info; Info whole in Segment; ReferenceBlock=-1; ReferenceBlock whole in "
     "BlockGroup; BlockGroup whole in Cluster; Cluster whole in Segment; Segment whole in -; "},
};
class Ending : public ::testing::TestWithParam<EndingCase> {};

TEST_P(Ending, EachElementEndsAsTheReaderTells) {
  const EndingCase& c = GetParam();
  for (const bool withTree : {true, false}) {
    Input input(c.bytes.data(), c.bytes.size());
    Output nowhere(nullptr);
    Endings places;
    if (withTree)
      const Master root(input, "t.webm", nowhere, &places);
    else
      listen(input, "t.webm", nowhere, places);
    EXPECT_EQ(places.lines, c.lines) << (withTree ? "with" : "without") << " a tree";
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, Ending, ::testing::ValuesIn(kEndingCases),
                         [](const ::testing::TestParamInfo<EndingCase>& one) { return std::string(one.param.name); });

}  // namespace
}  // namespace tarvok
