// The fix's layout on facts written inline: a live recording, a damaged one
// and one without video, each laid out over input bytes made beside its
// facts. The output is dumped and checked as a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "check/tarvok_check_input.h"
#include "codec/tarvok_element_table.h"
#include "fix/tarvok_fix_layout.h"
#include "test_utils/capture.h"
#include "test_utils/dump_cases.h"

namespace tarvok {
namespace {

using test::Bytes;
using Span = FixFacts::Span;

// Input bytes, built element by element, with the facts a pass over them
// would give.
struct Recording {
  Bytes bytes;
  FixFacts facts;
  // Appends part; returns its span.
  Span add(const Bytes& part) {
    const std::uint64_t at = bytes.size();
    bytes.insert(bytes.end(), part.begin(), part.end());
    return {at, bytes.size()};
  }
  // Reads of these bytes, as a fix reads its input again.
  ReadRange read() const {
    return [this](std::uint64_t offset, std::uint64_t length) {
      return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                         bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
    };
  }
  // The output of the plan of these facts.
  Bytes fixed(FixPlan& plan) const {
    plan = layOutFix(facts, read(), FixOptions{});
    Bytes out;
    for (const FixPiece& piece : plan.pieces) append(out, piece);
    EXPECT_EQ(out.size(), plan.size());
    return out;
  }
  // Appends a piece's bytes to out.
  void append(Bytes& out, const FixPiece& piece) const {
    if (piece.bytes.empty())
      out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(piece.offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(piece.offset + piece.length));
    else
      out.insert(out.end(), piece.bytes.begin(), piece.bytes.end());
  }
};

const Bytes kUnknownSize = {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
Bytes with(std::initializer_list<Bytes> parts) { return test::join(parts); }
// A SimpleBlock of 4 data bytes: track, time, flags.
Bytes block(std::uint8_t track, std::uint8_t time, std::uint8_t flags) {
  return {0xA3, 0x84, static_cast<std::uint8_t>(0x80 | track), 0x00, time, flags};
}
// Tracks { TrackEntry { TrackNumber n, TrackUID n, TrackType type, CodecID "V" or "A" } ... }.
Bytes tracks(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> entries) {
  Bytes data;
  for (const auto& [number, type] : entries) {
    const Bytes entry = {0xAE, 0x8D, 0xD7, 0x81,   number,
                         0x73, 0xC5, 0x81, number, 0x83,
                         0x81, type, 0x86, 0x81,   static_cast<std::uint8_t>(type == 1 ? 'V' : 'A')};
    data.insert(data.end(), entry.begin(), entry.end());
  }
  return with({{0x16, 0x54, 0xAE, 0x6B, static_cast<std::uint8_t>(0x80 | data.size())}, data});
}

// The EBML header, the Segment's head of unknown size, the Info and the
// Tracks, as a live recording begins.
void begin(Recording& r, const Bytes& tracksBytes) {
  const Span header = r.add({0x1A, 0x45, 0xDF, 0xA3, 0x87, 0x42, 0x82, 0x84, 'w', 'e', 'b', 'm'});
  r.facts.header = {true, header.offset, header.offset + 5, header.end, true, {{kDocTypeId, {5, 12}}}};
  r.facts.docType = "webm";
  const Span segment = r.add(with({{0x18, 0x53, 0x80, 0x67}, kUnknownSize}));
  r.facts.segment = {true, segment.offset, segment.end, true, false};
  // Info { MuxingApp "a", WritingApp "w" }
  const Span info = r.add({0x15, 0x49, 0xA9, 0x66, 0x88, 0x4D, 0x80, 0x81, 'a', 0x57, 0x41, 0x81, 'w'});
  const std::uint64_t data = info.offset + 5;
  r.facts.info = {true,     info.offset, data,
                  info.end, true,        {{kMuxingAppId, {data, data + 4}}, {kWritingAppId, {data + 4, data + 8}}}};
  r.facts.kept.push_back({kTracksId, r.add(tracksBytes)});
}

// A Cluster of unknown size (8 bytes wide) holding a Timecode and blocks;
// returns its index.
std::size_t cluster(Recording& r, std::uint8_t time, const std::vector<Bytes>& blocks) {
  const Span head = r.add(with({{0x1F, 0x43, 0xB6, 0x75}, kUnknownSize}));
  r.add({0xE7, 0x81, time});
  for (const Bytes& b : blocks) r.add(b);
  r.facts.clusters.push_back({head.offset, head.end, r.bytes.size(), 8, true, true, time, {}, blocks.size()});
  return r.facts.clusters.size() - 1;
}

// Where a Cluster that cluster() made holds its first block: after its
// Timecode's 3 bytes.
std::uint64_t firstBlockAt(const Recording& r, std::size_t index) { return r.facts.clusters[index].dataStart + 3; }

// A Cluster of unknown size at time whose second block lost its head to 4
// zero bytes: the pass kept its Timecode and first block, and the block
// after the damage.
struct Damaged {
  Span first, zeros, second;
};
Damaged damagedCluster(Recording& r, std::uint8_t time) {
  const Span head = r.add(with({{0x1F, 0x43, 0xB6, 0x75}, kUnknownSize}));
  const Span timecode = r.add({0xE7, 0x81, time});
  const Span first = r.add(block(1, 0, 0x80));
  const Span zeros = r.add({0x00, 0x00, 0x00, 0x00});
  const Span second = r.add(block(1, 33, 0x00));
  r.facts.clusters.push_back(
      {head.offset, head.end, second.end, 8, true, false, time, {{timecode.offset, first.end}, second}, 2});
  return {first, zeros, second};
}

std::vector<std::string> changes(const FixPlan& plan) {
  std::vector<std::string> words;
  for (const FixChange& change : plan.changes) words.push_back(change.kind + ": " + change.message);
  return words;
}

// No finding of the output is an error.
void expectSound(const Bytes& out) {
  Input input(out.data(), out.size());
  const std::optional<Findings> findings = checkInput(input, "fixed", true);
  ASSERT_TRUE(findings);
  for (const Finding& finding : *findings)
    EXPECT_NE(severityName(finding), "error")
        << kindName(finding.kind) << " at " << finding.offset << ": " << findingMessage(finding);
}

TEST(FixLayout, ALiveRecordingGetsSizesADurationAndCuesOfItsKeyframes) {
  Recording r;
  begin(r, tracks({{1, 1}, {2, 2}}));
  const std::size_t first = cluster(r, 0, {block(1, 0, 0x80), block(2, 0, 0x80), block(1, 33, 0x00)});
  const std::size_t second = cluster(r, 66, {block(1, 0, 0x80)});
  const std::uint64_t keyAt[] = {firstBlockAt(r, first), firstBlockAt(r, second)};
  r.facts.keyframes = {{0, 1, first, keyAt[0]}, {66, 1, second, keyAt[1]}};
  r.facts.firstBlocks = r.facts.keyframes;
  r.facts.lastTimes = {{1, {66, 33}}, {2, {0, 0}}};
  r.facts.anyBlock = true;
  FixPlan plan;
  const Bytes out = r.fixed(plan);
  EXPECT_EQ(changes(plan), (std::vector<std::string>{
                               "sizes: sizes set for the Segment and 2 Clusters", "duration: Duration 0:00.099 added",
                               "cues: Cues written for 2 keyframes", "seekhead: SeekHead written for 3 elements",
                               "header: DocTypeVersion raised from 1 to 4"}));
  EXPECT_FALSE(plan.lost);
  // Worked out by hand: the SeekHead takes 89 bytes (three Seeks of 21, and
  // a Void of 21 where a fourth may go), the Info 24 (MuxingApp, WritingApp,
  // an 8-byte Duration: 66 + 33 for track 1's last block), the Tracks 35; so
  // the first Cluster stands at 148 and, 33 bytes long, the second at 181;
  // 21 bytes long, it ends where the Cues stand, at 202; each keyframe 3
  // bytes into its Cluster's data.
  EXPECT_EQ(test::dump(out),
            "[t.webm]\n"
            "\n"
            "                            EBML(  master):\n"
            "                         DocType(  string):\"webm\"\n"
            "                  DocTypeVersion(    uint):4\n"
            "\n"
            "                         Segment(  master):\n"
            "                        SeekHead(  master):\n"
            "                            Seek(  master):\n"
            "                          SeekID(  binary):...x1\n"
            "                    SeekPosition(    uint):89\n"
            "\n"
            "                            Seek(  master):\n"
            "                          SeekID(  binary):...x1\n"
            "                    SeekPosition(    uint):113\n"
            "\n"
            "                            Seek(  master):\n"
            "                          SeekID(  binary):...x1\n"
            "                    SeekPosition(    uint):202\n"
            "\n"
            "                            Void(  binary):...x1\n"
            "\n"
            "                            Info(  master):\n"
            "                       MuxingApp(    utf8):\"a\"\n"
            "                      WritingApp(    utf8):\"w\"\n"
            "                        Duration(   float):99.000000\n"
            "\n"
            "                          Tracks(  master):\n"
            "                      TrackEntry(  master):\n"
            "                     TrackNumber(    uint):1\n"
            "                        TrackUID(    uint):1\n"
            "                       TrackType(    uint):1\n"
            "                         CodecID(  string):\"V\"\n"
            "\n"
            "                      TrackEntry(  master):\n"
            "                     TrackNumber(    uint):2\n"
            "                        TrackUID(    uint):2\n"
            "                       TrackType(    uint):2\n"
            "                         CodecID(  string):\"A\"\n"
            "\n"
            "\n"
            "                         Cluster(  master):\n"
            "                        Timecode(    uint):0\n"
            "                     SimpleBlock(  binary):...x3\n"
            "\n"
            "                         Cluster(  master):\n"
            "                        Timecode(    uint):66\n"
            "                     SimpleBlock(  binary):...x1\n"
            "\n"
            "                            Cues(  master):\n"
            "                        CuePoint(  master):\n"
            "                         CueTime(    uint):0\n"
            "               CueTrackPositions(  master):\n"
            "                        CueTrack(    uint):1\n"
            "              CueClusterPosition(    uint):148\n"
            "             CueRelativePosition(    uint):3\n"
            "\n"
            "\n"
            "                        CuePoint(  master):\n"
            "                         CueTime(    uint):66\n"
            "               CueTrackPositions(  master):\n"
            "                        CueTrack(    uint):1\n"
            "              CueClusterPosition(    uint):181\n"
            "             CueRelativePosition(    uint):3\n"
            "\n"
            "\n"
            "\n"
            "\n");
  expectSound(out);
}

// The Cluster lines of a dump: from the first Cluster to the Cues.
std::string clusterLines(const std::string& dump) {
  const std::size_t at = dump.find("                         Cluster(");
  if (at == std::string::npos) return {};
  return dump.substr(at, dump.find("                            Cues(", at) - at);
}

TEST(FixLayout, ADamagedRecordingKeepsItsSoundBlocksAndSaysWhatItDropped) {
  Recording r;
  begin(r, tracks({{1, 1}}));
  const auto [first, zeros, second] = damagedCluster(r, 0);
  // Then 5 bytes that a search passed over in the Segment, and a whole Cluster.
  const Span garbage = r.add({0x55, 0x55, 0x55, 0x55, 0x55});
  r.facts.losses.push_back({garbage.offset, 5});
  const std::size_t last = cluster(r, 66, {block(1, 0, 0x80)});
  r.facts.keyframes = {{0, 1, 0, first.offset}, {66, 1, last, firstBlockAt(r, last)}};
  r.facts.firstBlocks = r.facts.keyframes;
  r.facts.lastTimes = {{1, {66, 33}}};
  r.facts.anyBlock = true;
  r.facts.damaged = true;
  FixPlan plan;
  const Bytes out = r.fixed(plan);
  const std::vector<std::string> said = changes(plan);
  ASSERT_EQ(said.size(), 7u);
  EXPECT_EQ(said[5],
            "dropped: dropped 4 damaged bytes at " + std::to_string(zeros.offset) + " (0:00.000\u2013" + "0:00.066)");
  EXPECT_EQ(said[6],
            "dropped: dropped 5 damaged bytes at " + std::to_string(garbage.offset) + " (0:00.000\u2013" + "0:00.066)");
  EXPECT_TRUE(plan.lost);
  // The damaged Cluster gets a new head around what it kept.
  EXPECT_EQ(clusterLines(test::dump(out)),
            test::line("Cluster", "master", "") + test::line("Timecode", "uint", "0") +
                test::line("SimpleBlock", "binary", "...x2") + "\n" + test::line("Cluster", "master", "") +
                test::line("Timecode", "uint", "66") + test::line("SimpleBlock", "binary", "...x1") + "\n");
  expectSound(out);
}

TEST(FixLayout, WithoutVideoTheCuesNameEachClustersFirstBlock) {
  Recording r;
  begin(r, tracks({{1, 2}}));
  const std::size_t first = cluster(r, 0, {block(1, 0, 0x80), block(1, 20, 0x80)});
  const std::size_t second = cluster(r, 66, {block(1, 0, 0x80)});
  r.facts.firstBlocks = {{0, 1, first, firstBlockAt(r, first)}, {66, 1, second, firstBlockAt(r, second)}};
  r.facts.lastTimes = {{1, {66, 20}}};
  r.facts.anyBlock = true;
  FixPlan plan;
  const Bytes out = r.fixed(plan);
  EXPECT_EQ(changes(plan), (std::vector<std::string>{
                               "sizes: sizes set for the Segment and 2 Clusters", "duration: Duration 0:00.112 added",
                               "cues: Cues written for 2 Clusters", "seekhead: SeekHead written for 3 elements",
                               "header: DocTypeVersion raised from 1 to 4"}));
  const std::string dump = test::dump(out);
  EXPECT_NE(dump.find(test::line("Duration", "float", "112.000000")), std::string::npos);
  EXPECT_EQ(dump.find("CueTime(    uint):20"), std::string::npos) << "a Cluster's first block only";
  expectSound(out);
}

TEST(FixLayout, APositionAndAPrevSizeAreLeftOutOfACopiedCluster) {
  Recording r;
  begin(r, tracks({{1, 2}}));
  // A Cluster of known size { Timecode 0, Position 99, PrevSize 7, a block }.
  const Span head = r.add({0x1F, 0x43, 0xB6, 0x75, 0x8E});
  r.add({0xE7, 0x81, 0x00});
  const Span position = r.add({0xA7, 0x81, 99});
  const Span prevSize = r.add({0xAB, 0x81, 7});
  const Span only = r.add(block(1, 0, 0x80));
  r.facts.clusters.push_back({head.offset, head.end, only.end, 1, false, true, 0, {}, 1, {position, prevSize}});
  r.facts.firstBlocks = {{0, 1, 0, only.offset}};
  r.facts.latestEnd = 20;  // the block lasts 20 ticks
  r.facts.anyBlock = true;
  FixPlan plan;
  const Bytes out = r.fixed(plan);
  const std::vector<std::string> said = changes(plan);
  EXPECT_NE(
      std::find(said.begin(), said.end(),
                "offsets: left out the Position and PrevSize of 1 Cluster, which the copy's new places make false"),
      said.end());
  EXPECT_EQ(clusterLines(test::dump(out)), test::line("Cluster", "master", "") + test::line("Timecode", "uint", "0") +
                                               test::line("SimpleBlock", "binary", "...x1") + "\n");
  expectSound(out);
}

// Clusters laid out one by one as each ended (layOutCluster), and written
// so, are the plan's: a plan told so leaves their pieces out and counts
// their bytes, and the rest stands where it stood. Three Clusters: of
// unknown size, damaged (its kept children only), of known size holding a
// Position (its head copied, the Position left out).
TEST(FixLayout, ClustersLaidOutAsTheyEndedAreThePlansClusters) {
  Recording r;
  begin(r, tracks({{1, 1}}));
  const std::size_t first = cluster(r, 0, {block(1, 0, 0x80), block(1, 33, 0x00)});
  const Span kept = damagedCluster(r, 66).first;
  const Span known = r.add({0x1F, 0x43, 0xB6, 0x75, 0x8B});
  r.add({0xE7, 0x81, 99});
  const Span position = r.add({0xA7, 0x81, 7});
  const Span last = r.add(block(1, 0, 0x80));
  r.facts.clusters.push_back({known.offset, known.end, last.end, 1, false, true, 99, {}, 1, {position}});
  r.facts.keyframes = {{0, 1, first, firstBlockAt(r, first)}, {66, 1, 1, kept.offset}, {99, 1, 2, last.offset}};
  r.facts.firstBlocks = r.facts.keyframes;
  r.facts.lastTimes = {{1, {99, 0}}};
  r.facts.anyBlock = true;
  r.facts.damaged = true;
  FixPlan whole;
  const Bytes expected = r.fixed(whole);

  const FixPlan plan = layOutFix(r.facts, r.read(), FixOptions{}, true);
  FixPlan clusters;
  for (const FixFacts::Cluster& one : r.facts.clusters) layOutCluster(one, clusters);
  EXPECT_TRUE(plan.clustersLaidOut);
  EXPECT_EQ(plan.clusterCount, 3u);
  EXPECT_EQ(whole.clusterCount, 3u);
  EXPECT_EQ(plan.clustersFrom, plan.clustersTo);
  EXPECT_EQ(plan.clustersBytes, clusters.size());
  EXPECT_EQ(plan.size(), whole.size());
  EXPECT_EQ(plan.changes.size(), whole.changes.size());
  // The plan's pieces with the Clusters' in their place: the whole plan's bytes.
  Bytes out;
  for (std::size_t k = 0; k <= plan.pieces.size(); ++k) {
    if (k == plan.clustersFrom)
      for (const FixPiece& piece : clusters.pieces) r.append(out, piece);
    if (k < plan.pieces.size()) r.append(out, plan.pieces[k]);
  }
  EXPECT_EQ(out, expected);
  expectSound(out);
}

// Tags { Tag { Targets, SimpleTag { TagName "A", TagString "b" } } }.
const Bytes kTags = {0x12, 0x54, 0xC3, 0x67, 0x91, 0x73, 0x73, 0x8E, 0x63, 0xC0, 0x80,
                     0x67, 0xC8, 0x88, 0x45, 0xA3, 0x81, 'A',  0x44, 0x87, 0x81, 'b'};

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// What stood after the first Cluster (Tags here) follows the Cues: the front
// SeekHead names one such element itself, several through a second SeekHead
// at the end, none with a Void of a Seek's size in its place. So the
// Clusters stand where fixFrontSize said when the first of them began.
TEST(FixLayout, WhatStoodAfterTheClustersFollowsTheCues) {
  struct Case {
    int tags;
    std::size_t seekHeads, seeks, voids;
  };
  for (const Case c : {Case{0, 1, 3, 1}, Case{1, 1, 4, 0}, Case{2, 2, 6, 0}}) {
    Recording r;
    begin(r, tracks({{1, 1}}));
    const std::size_t first = cluster(r, 0, {block(1, 0, 0x80)});
    r.facts.keyframes = {{0, 1, first, firstBlockAt(r, first)}};
    r.facts.lastTimes = {{1, {0, 0}}};
    r.facts.latestEnd = 20;
    r.facts.anyBlock = true;
    const std::uint64_t front = fixFrontSize(
        r.facts,
        [&r](std::uint64_t offset, std::uint64_t length) {
          return std::string(r.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                             r.bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
        },
        FixOptions{});
    for (int k = 0; k < c.tags; ++k) r.facts.kept.push_back({kTagsId, r.add(kTags)});
    FixPlan plan;
    const Bytes out = r.fixed(plan);
    const std::string dump = test::dump(out);
    SCOPED_TRACE(c.tags);
    EXPECT_EQ(count(dump, "SeekHead("), c.seekHeads);
    EXPECT_EQ(count(dump, " Seek("), c.seeks);
    EXPECT_EQ(count(dump, "Void("), c.voids);
    EXPECT_LT(dump.find("Cues("), dump.find("Tags(")) << dump;
    const Bytes clusterId = {0x1F, 0x43, 0xB6, 0x75};
    EXPECT_EQ(std::search(out.begin(), out.end(), clusterId.begin(), clusterId.end()) - out.begin(),
              static_cast<std::ptrdiff_t>(front));
    expectSound(out);
  }
}

// One block at 0 that gives no duration: the file has no length to say, and
// a Duration of 0 would break its range. None is written.
TEST(FixLayout, ALoneBlockAtZeroGivesNoDuration) {
  Recording r;
  begin(r, tracks({{1, 2}}));
  const std::size_t only = cluster(r, 0, {block(1, 0, 0x80)});
  r.facts.firstBlocks = {{0, 1, only, firstBlockAt(r, only)}};
  r.facts.lastTimes = {{1, {0, 0}}};
  r.facts.anyBlock = true;
  FixPlan plan;
  const Bytes out = r.fixed(plan);
  for (const std::string& change : changes(plan)) EXPECT_EQ(change.rfind("duration", 0), std::string::npos) << change;
  EXPECT_EQ(test::dump(out).find("Duration("), std::string::npos);
  expectSound(out);
}

TEST(FixLayout, ChangesInJsonEscapeWhatJsonMust) {
  const FixChange change{"dropped", "a\x01\"b\\", 7, 3};
  EXPECT_EQ(fixChangeJson(change), "{\"kind\":\"dropped\",\"message\":\"a\\u0001\\\"b\\\\\",\"offset\":7,\"bytes\":3}");
}

TEST(FixLayout, AClustersTimeIsTheMostThatSixtyFourBitsHold) {
  FixFacts facts;
  facts.clusters.push_back({100, 112, 200, 8, true, true, std::uint64_t{1} << 60, {}, 1});
  EXPECT_EQ(facts.clusterTimeNs(150, true), ~std::uint64_t{0});  // 2^60 ticks of 1 ms
  facts.clusters.back().timecode = 5;
  EXPECT_EQ(facts.clusterTimeNs(150, true), 5000000u);
  EXPECT_EQ(facts.clusterTimeNs(50, false), 5000000u);
  EXPECT_EQ(facts.clusterTimeNs(50, true), std::nullopt);
}

}  // namespace
}  // namespace tarvok
