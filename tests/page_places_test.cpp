// The web page's records of where lines lie: the page finds a line's place
// by counting lines, so there must be exactly one tree record for each
// element or folded run line of the dump and one diagnostics record for
// each report and unknown element, in the order printed; and each tree
// record's offset must hold the head of an element of the line's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/tarvok_dump.h"
#include "check/tarvok_check_input.h"
#include "codec/tarvok_dictionary.h"
#include "codec/tarvok_element_head.h"
#include "codec/tarvok_input.h"
#include "codec/tarvok_output.h"
#include "tarvok_page_places.h"
#include "test_utils/capture.h"

namespace tarvok {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

struct TreeRecord {
  std::uint64_t offset;
  bool folded;
  std::uint64_t extent;
};

class Varints {
 public:
  explicit Varints(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  bool done() const { return at_ >= bytes_.size(); }
  std::uint8_t byte() { return bytes_.at(at_++); }
  std::uint64_t next() {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t byte = bytes_.at(at_++);
      value |= std::uint64_t{byte & 0x7Fu} << shift;
      if (byte < 0x80) return value;
    }
  }
  std::int64_t nextSigned() {
    const std::uint64_t n = next();
    return static_cast<std::int64_t>(n >> 1) ^ -static_cast<std::int64_t>(n & 1);
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

struct Recorded {
  std::string dump;
  std::vector<TreeRecord> tree;
  std::size_t diagnostics = 0;
  std::vector<std::uint8_t> reportKinds;   // the finding kind's code of each report mark
  std::vector<std::uint64_t> regionLines;  // the tree record of each region's line
};

Recorded record(const Bytes& bytes) {
  std::vector<std::uint8_t> streams[PagePlaces::kStreams];
  Recorded recorded;
  recorded.dump = test::capture([&](std::FILE* file) {
    Input input(bytes.data(), bytes.size());
    Output out(file);
    PagePlaces places([&](int kind, const std::uint8_t* data,
                          std::size_t size) { streams[kind].insert(streams[kind].end(), data, data + size); },
                      bytes.size());
    dumpInput(input, "t.mkv", out, &places);
  });
  Varints marks(streams[PagePlaces::kMarks]);
  while (!marks.done()) {
    const bool report = marks.next() == PagePlaces::kReport;
    const auto finding = static_cast<std::uint8_t>(marks.next());
    if (report) recorded.reportKinds.push_back(finding);
    marks.nextSigned();
    marks.next();
  }
  Varints regions(streams[PagePlaces::kRegions]);
  while (!regions.done()) {
    regions.byte();  // the code and the lane
    regions.byte();
    regions.nextSigned();
    regions.next();
    recorded.regionLines.push_back(regions.next());
  }
  Varints tree(streams[PagePlaces::kTree]);
  std::uint64_t offset = 0;
  while (!tree.done()) {
    const std::uint64_t first = tree.next();
    const bool folded = (first & 1) != 0;
    offset += static_cast<std::uint64_t>(static_cast<std::int64_t>(first >> 2) ^
                                         -static_cast<std::int64_t>((first >> 1) & 1));
    recorded.tree.push_back({offset, folded, folded ? tree.next() : 0});
  }
  Varints diagnostics(streams[PagePlaces::kDiagnostics]);
  for (; !diagnostics.done(); diagnostics.nextSigned()) ++recorded.diagnostics;
  return recorded;
}

// The name of the element whose head is at offset, or "".
std::string nameAt(const Bytes& bytes, std::uint64_t offset) {
  if (offset >= bytes.size()) return "";
  Input input(bytes.data() + offset, bytes.size() - static_cast<std::size_t>(offset));
  ElementHead head;
  if (head.readId(input) != ElementHead::Field::kWhole) return "";
  const Definition* definition = Dictionary::instance().findById(head.id.value(false));
  return definition != nullptr ? definition->name : "";
}

void expectRecordsMatchLines(const Bytes& bytes, const std::string& label) {
  const Recorded recorded = record(bytes);
  std::istringstream lines(recorded.dump);
  std::size_t treeAt = 0;
  std::size_t diagnostics = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("[report]", 0) == 0 || line.rfind("unknown element", 0) == 0) {
      ++diagnostics;
      continue;
    }
    const std::size_t open = line.find('(');
    if (line.empty() || line[0] == '[' || line.rfind("ignore(", 0) == 0 || open == std::string::npos) continue;
    ASSERT_LT(treeAt, recorded.tree.size()) << label << ": no record for " << line;
    const TreeRecord& place = recorded.tree[treeAt++];
    const std::string name = line.substr(line.find_first_not_of(' '), open - line.find_first_not_of(' '));
    EXPECT_EQ(nameAt(bytes, place.offset), name) << label << ": " << line << " at " << place.offset;
    EXPECT_EQ(place.folded, line.find("):...x") != std::string::npos) << label << ": " << line;
    EXPECT_LE(place.offset + place.extent, bytes.size()) << label << ": " << line;
  }
  EXPECT_GT(treeAt, 0u) << label;
  EXPECT_EQ(treeAt, recorded.tree.size()) << label;
  EXPECT_EQ(diagnostics, recorded.diagnostics) << label;
}

TEST(PagePlaces, OneRecordPerLineAtItsElementInEveryFixture) {
  for (const char* folder : {"real", "damaged"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(TARVOK_TEST_DATA) / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".webm" && extension != ".mkv" && extension != ".mks") continue;
      const std::string text = test::readFile(entry.path().string());
      expectRecordsMatchLines(Bytes(text.begin(), text.end()), entry.path().filename().string());
    }
  }
}

// Each report mark carries the kind of finding that its damage makes, as
// tarvok-check finds it; a report that is not damage carries none.
TEST(PagePlaces, ReportMarksCarryTheirFindingsKinds) {
  for (const auto& entry : fs::directory_iterator(fs::path(TARVOK_TEST_DATA) / "damaged")) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".webm" && extension != ".mkv") continue;
    const std::string text = test::readFile(entry.path().string());
    const Bytes bytes(text.begin(), text.end());
    std::set<std::uint8_t> marked;
    for (const std::uint8_t kind : record(bytes).reportKinds) marked.insert(kind);
    Input input(bytes.data(), bytes.size());
    std::set<std::uint8_t> found;
    const std::optional<Findings> findings = checkInput(input, "t", false);
    for (const Finding& finding : *findings)
      if (isDamage(finding.kind)) found.insert(PagePlaces::kindCode(finding.kind));
    EXPECT_EQ(marked, found) << entry.path().filename();
  }
  // Containers nested too deep: BlockGroups of unknown size, 257 deep.
  Bytes deep;
  for (int level = 0; level < 257; ++level)
    deep.insert(deep.end(), {0xA0, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(record(deep).reportKinds, std::vector<std::uint8_t>{0});
}

TEST(PagePlaces, AnUnknownElementAmongBlocksKeepsTheirRunOneLine) {
  const Bytes ebml = {0x1A, 0x45, 0xDF, 0xA3, 0x84, 0x42, 0x82, 0x81, 0x78};
  const Bytes block = {0xA3, 0x82, 0x81, 0x00};
  const Bytes unknown = {0x5F, 0xFF, 0x81, 0x00};
  const Bytes cluster = test::join({{0x1F, 0x43, 0xB6, 0x75, 0x8C}, block, unknown, block});
  expectRecordsMatchLines(test::join({ebml, cluster, {0x00, 0x00}}), "crafted");
}

// Blocks standing loose in a Segment fold into one line; the region of the
// Info after them points at Info's own line, not at theirs.
TEST(PagePlaces, ARegionAfterAFoldedRunPointsAtItsOwnLine) {
  const Bytes ebml = {0x1A, 0x45, 0xDF, 0xA3, 0x84, 0x42, 0x82, 0x81, 0x78};
  const Bytes block = {0xA3, 0x82, 0x81, 0x00};
  const Bytes info = {0x15, 0x49, 0xA9, 0x66, 0x80};
  const Bytes segment = test::join({{0x18, 0x53, 0x80, 0x67, 0x8D}, block, block, info});
  const Bytes bytes = test::join({ebml, segment});
  expectRecordsMatchLines(bytes, "crafted");
  const Recorded recorded = record(bytes);
  // Lines: EBML, DocType, Segment, the blocks' run, Info.
  ASSERT_EQ(recorded.tree.size(), 5u);
  EXPECT_TRUE(recorded.tree[3].folded);
  // Regions as each ends: EBML, the two blocks, Info, the Segment.
  const std::vector<std::uint64_t> expected = {0, 3, 3, 4, 2};
  EXPECT_EQ(recorded.regionLines, expected);
}

}  // namespace
}  // namespace tarvok
