// The format's own rules: one case per rule, each a crafted file that breaks
// it, with the kind and place of each finding, and its sound twin (the same
// file made right), which has none.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "check/tarvok_check_input.h"
#include "test_utils/capture.h"

namespace tarvok {
namespace {

using test::Bytes;

// An element to write: its ID bytes, then data or children. label names
// its offset in the expected findings.
struct Node {
  std::string label;
  Bytes id;
  Bytes data;
  std::vector<Node> children;
  bool master = false;
  int sizeLength = 0;  // 0: the shortest that holds the size
  int claimsMore = 0;  // bytes its size field claims beyond its data
  bool raw = false;    // data alone, without a head
};

Node leaf(Bytes id, Bytes data, std::string label = "") {
  return {std::move(label), std::move(id), std::move(data), {}};
}
Node uintLeaf(Bytes id, std::uint8_t value, std::string label = "") {
  return leaf(std::move(id), {value}, std::move(label));
}
Node text(Bytes id, const std::string& value, std::string label = "") {
  return leaf(std::move(id), Bytes(value.begin(), value.end()), std::move(label));
}
Node master(Bytes id, std::vector<Node> children, std::string label = "") {
  return {std::move(label), std::move(id), {}, std::move(children), true};
}

void write(const Node& node, Bytes& out, std::map<std::size_t, std::string>& labels) {
  if (!node.label.empty()) labels[out.size()] = node.label;
  Bytes data = node.data;
  std::map<std::size_t, std::string> inner;  // the children's labels, from the data's start
  if (node.master)
    for (const Node& child : node.children) write(child, data, inner);
  if (node.raw) return out.insert(out.end(), data.begin(), data.end()), void();
  out.insert(out.end(), node.id.begin(), node.id.end());
  if (node.sizeLength < 0) {  // the unknown size
    out.insert(out.end(), {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  } else {
    int length = node.sizeLength;
    while (length == 0 || (length < 8 && data.size() >= (std::uint64_t{1} << (7 * length)) - 1))
      length = length == 0 ? 1 : length + 1;
    for (int k = length - 1; k >= 0; --k) {
      auto byte =
          static_cast<std::uint8_t>(std::uint64_t{data.size() + static_cast<std::size_t>(node.claimsMore)} >> (8 * k));
      if (k == length - 1) byte = static_cast<std::uint8_t>(byte | (0x80u >> (length - 1)));
      out.push_back(byte);
    }
  }
  for (const auto& [at, label] : inner) labels[out.size() + at] = label;
  out.insert(out.end(), data.begin(), data.end());
}

// The IDs used below.
const Bytes kEbml = {0x1A, 0x45, 0xDF, 0xA3}, kEbmlVersion = {0x42, 0x86}, kEbmlReadVersion = {0x42, 0xF7},
            kMaxIdLength = {0x42, 0xF2}, kMaxSizeLength = {0x42, 0xF3}, kDocType = {0x42, 0x82},
            kDocTypeVersion = {0x42, 0x87}, kDocTypeReadVersion = {0x42, 0x85}, kSegment = {0x18, 0x53, 0x80, 0x67},
            kInfo = {0x15, 0x49, 0xA9, 0x66}, kScale = {0x2A, 0xD7, 0xB1}, kMuxingApp = {0x4D, 0x80},
            kWritingApp = {0x57, 0x41}, kSegmentUid = {0x73, 0xA4}, kDuration = {0x44, 0x89},
            kTracks = {0x16, 0x54, 0xAE, 0x6B}, kTrackEntry = {0xAE}, kTrackNumber = {0xD7}, kTrackUid = {0x73, 0xC5},
            kTrackType = {0x83}, kCodecId = {0x86}, kFlagLacing = {0x9C}, kVideo = {0xE0}, kPixelWidth = {0xB0},
            kPixelHeight = {0xBA}, kColour = {0x55, 0xB0}, kMaxBlockAdditionId = {0x55, 0xEE},
            kCluster = {0x1F, 0x43, 0xB6, 0x75}, kTimestamp = {0xE7}, kSimpleBlock = {0xA3}, kVoid = {0xEC},
            kCrc32 = {0xBF}, kTags = {0x12, 0x54, 0xC3, 0x67}, kTag = {0x73, 0x73}, kTargets = {0x63, 0xC0},
            kSimpleTag = {0x67, 0xC8}, kTagName = {0x45, 0xA3}, kTagString = {0x44, 0x87}, kAudio = {0xE1},
            kEmphasis = {0x52, 0xF1}, kPosition = {0xA7}, kPrevSize = {0xAB}, kChapters = {0x10, 0x43, 0xA7, 0x70},
            kEditionEntry = {0x45, 0xB9}, kEditionFlagDefault = {0x45, 0xDB}, kChapterAtom = {0xB6},
            kChapterUid = {0x73, 0xC4}, kChapterTimeStart = {0x91}, kChapterDisplay = {0x80}, kChapString = {0x85},
            kRange = {0x55, 0xB9}, kLanguageBcp47 = {0x22, 0xB5, 0x9D}, kTagLanguageBcp47 = {0x44, 0x7B};

// Cues of one CuePoint: its CueTime, CueTrack, the
// Cluster's place and, unless 0xFF, the block's (x labels the element named
// by label).
Node cues(std::uint8_t time, std::uint8_t track, std::uint8_t cluster, std::uint8_t relative,
          const std::string& label) {
  std::vector<Node> positions = {uintLeaf({0xF7}, track, label == "track" ? "x" : ""),
                                 uintLeaf({0xF1}, cluster, label == "cluster" ? "x" : "")};
  if (relative != 0xFF) positions.push_back(uintLeaf({0xF0}, relative, label == "relative" ? "x" : ""));
  return master({0x1C, 0x53, 0xBB, 0x6B},
                {master({0xBB}, {uintLeaf({0xB3}, time, label == "time" ? "x" : ""), master({0xB7}, positions)})});
}

// Chapters with one edition of one chapter: what the case puts in the
// edition before the chapter, and in the chapter after its UID and start.
Node chapters(std::vector<Node> edition, std::vector<Node> atom) {
  std::vector<Node> children = {uintLeaf(kChapterUid, 1), uintLeaf(kChapterTimeStart, 0)};
  children.insert(children.end(), atom.begin(), atom.end());
  edition.push_back(master(kChapterAtom, children, "Atom"));
  return master(kChapters, {master(kEditionEntry, edition, "Edition")}, "Chapters");
}

// What each case may change of the sound file.
struct Parts {
  std::vector<Node> ebml;
  std::vector<Node> info;
  std::vector<Node> track;
  std::vector<Node> cluster;
  std::vector<Node> segmentFirst;      // before the Info
  std::vector<Node> segmentAfter;      // after the Cluster
  std::vector<Node> top;               // after the Segment
  std::vector<Node> tracksAfter = {};  // TrackEntries after the first
  Bytes ebmlId = kEbml;                // the EBML header's ID
  int tracksSizeLength = 0;            // the Tracks' size field (-1: unknown)
};

// A CRC-32 among a master's children: last where the case is broken (b),
// first in its sound twin.
void placeCrc(std::vector<Node>& children, bool b) {
  if (b)
    children.push_back(leaf(kCrc32, {0, 0, 0, 0}, "x"));
  else
    children.insert(children.begin(), leaf(kCrc32, {0, 0, 0, 0}, "x"));
}

Parts soundParts(const std::string& docType = "matroska", std::uint8_t version = 4) {
  return {{uintLeaf(kEbmlVersion, 1), uintLeaf(kEbmlReadVersion, 1), uintLeaf(kMaxIdLength, 4),
           uintLeaf(kMaxSizeLength, 8), text(kDocType, docType, "DocType"),
           uintLeaf(kDocTypeVersion, version, "DocTypeVersion"), uintLeaf(kDocTypeReadVersion, 2)},
          {leaf(kScale, {0x0F, 0x42, 0x40}), text(kMuxingApp, "a"), text(kWritingApp, "a")},
          {uintLeaf(kTrackNumber, 1), uintLeaf(kTrackUid, 1), uintLeaf(kTrackType, 1), text(kCodecId, "V_VP9"),
           master(kVideo, {uintLeaf(kPixelWidth, 16), uintLeaf(kPixelHeight, 16)})},
          {uintLeaf(kTimestamp, 0), leaf(kSimpleBlock, {0x81, 0x00, 0x00, 0x80, 0x01})},
          {},
          {},
          {}};
}

// Where the Cluster begins in the Segment's data: after what stands first,
// the Info and the Tracks.
std::uint8_t clusterPosition(const Parts& parts) {
  std::vector<Node> entries = {master(kTrackEntry, parts.track)};
  entries.insert(entries.end(), parts.tracksAfter.begin(), parts.tracksAfter.end());
  Bytes bytes;
  std::map<std::size_t, std::string> ignored;
  for (const Node& node : parts.segmentFirst) write(node, bytes, ignored);
  write(master(kInfo, parts.info), bytes, ignored);
  write(master(kTracks, entries), bytes, ignored);
  return static_cast<std::uint8_t>(bytes.size());
}

// Cues before the Clusters, as cues() makes them, pointing at the Cluster
// (whose place does not change the Cues' size: every value takes a byte).
void addCues(Parts& parts, std::uint8_t time, std::uint8_t track, std::uint8_t relative, const std::string& label) {
  parts.segmentFirst = {cues(time, track, 0, relative, label)};
  parts.segmentFirst = {cues(time, track, clusterPosition(parts), relative, label)};
}

Bytes fileOf(const Parts& parts, std::map<std::size_t, std::string>& labels) {
  std::vector<Node> segment = {master(kInfo, parts.info, "Info"),
                               master(kTracks, {master(kTrackEntry, parts.track, "TrackEntry")}, "Tracks"),
                               master(kCluster, parts.cluster, "Cluster")};
  segment[1].sizeLength = parts.tracksSizeLength;
  segment[1].children.insert(segment[1].children.end(), parts.tracksAfter.begin(), parts.tracksAfter.end());
  segment.insert(segment.begin(), parts.segmentFirst.begin(), parts.segmentFirst.end());
  segment.insert(segment.end(), parts.segmentAfter.begin(), parts.segmentAfter.end());
  std::vector<Node> top = {master(parts.ebmlId, parts.ebml, "EBML"), master(kSegment, segment, "Segment")};
  top.insert(top.end(), parts.top.begin(), parts.top.end());
  Bytes out;
  for (const Node& node : top) write(node, out, labels);
  return out;
}

// "kind@label " for each finding but the Segment's notes of seeking (a
// crafted file has no Cues nor Duration) and CRC-32s (its CRC-32s hold
// zeros), in file order.
std::string findingsOf(const Bytes& bytes, const std::map<std::size_t, std::string>& labels) {
  Input input(bytes.data(), bytes.size());
  const auto found = checkInput(input, "t.mkv", true);
  std::string text;
  for (const Finding& finding : *found) {
    if (finding.kind == FindingKind::kNoCues || finding.kind == FindingKind::kNoDuration ||
        finding.kind == FindingKind::kCrc)
      continue;
    const auto label = labels.find(static_cast<std::size_t>(finding.offset));
    text += std::string(kindName(finding.kind)) + ((finding.flags & Finding::kSummary) != 0 ? "(more)" : "") +
            (isError(finding.kind) && !isError(finding) && (finding.flags & Finding::kSummary) == 0 ? "(note)" : "") +
            "@" + (label != labels.end() ? label->second : std::to_string(finding.offset)) + " ";
  }
  return text;
}

struct RuleCase {
  const char* name;
  // Changes the sound parts; broken: so that they break the rule.
  std::function<void(Parts&, bool broken)> change;
  std::string found;
  std::string docType = "matroska";
  std::uint8_t version = 4;
};

const RuleCase kCases[] = {
    {"EbmlVersionOtherThanOne", [](Parts& p, bool b) { p.ebml[0] = uintLeaf(kEbmlVersion, b ? 2 : 1, "v"); },
     "header@v "},
    {"EbmlReadVersionOtherThanOne", [](Parts& p, bool b) { p.ebml[1] = uintLeaf(kEbmlReadVersion, b ? 2 : 1, "r"); },
     "header@r "},
    {"DocTypeReadVersionAboveItsVersion",
     [](Parts& p, bool b) { p.ebml[6] = uintLeaf(kDocTypeReadVersion, b ? 5 : 4, "dr"); }, "header@dr "},
    {"DocTypeMissing",
     [](Parts& p, bool b) {
       if (b) p.ebml.erase(p.ebml.begin() + 4);
     },
     "header@EBML "},
    {"DocTypeEmpty", [](Parts& p, bool b) { p.ebml[4] = text(kDocType, b ? "" : "matroska", "DocType"); },
     "header@DocType "},
    {"MaxSizeLengthNine", [](Parts& p, bool b) { p.ebml[3] = uintLeaf(kMaxSizeLength, b ? 9 : 8, "s"); }, "header@s "},
    // An EBMLMaxIDLength of 3: every 4-byte ID after the header is too long.
    {"MaxIdLengthThree", [](Parts& p, bool b) { p.ebml[2] = uintLeaf(kMaxIdLength, b ? 3 : 4, "m"); },
     "header@m id-length@Segment id-length@Info id-length@Tracks id-length@Cluster "},
    // An ID of 5 bytes, which the schema does not know either.
    {"IdLongerThanTheMax",
     [](Parts& p, bool b) {
       p.cluster.push_back(b ? leaf({0x08, 0x12, 0x34, 0x56, 0x78}, {}, "x") : leaf(kVoid, {}));
     },
     "id-length@x unknown-id@x "},
    // A size field of 5 bytes in the EBML header.
    {"SizeFieldOfFiveBytesInTheHeader",
     [](Parts& p, bool b) {
       p.ebml[4].sizeLength = b ? 5 : 4;
       p.ebml[4].label = "DocType";
     },
     "size-length@DocType "},
    // EBMLMaxSizeLength 4, then a size field of 8 bytes.
    {"SizeFieldLongerThanTheMax",
     [](Parts& p, bool b) {
       p.ebml[3] = uintLeaf(kMaxSizeLength, 4);
       p.info[1].sizeLength = b ? 8 : 4;
       p.info[1].label = "app";
     },
     "size-length@app "},
    // A Void written as 40 6C where EC suffices; an ID of all ones (FF).
    {"IdNotAtItsShortest",
     [](Parts& p, bool b) {
       p.cluster.push_back(leaf(b ? Bytes{0x40, 0x6C} : kVoid, {}, "x"));
     },
     "id-encoding@x unknown-id@x "},
    {"IdOfAllOnes", [](Parts& p, bool b) { p.cluster.push_back(leaf(b ? Bytes{0xFF} : kVoid, {}, "x")); },
     "id-encoding@x unknown-id@x "},
    {"ElementInTheWrongParent",
     [](Parts& p, bool b) { (b ? p.info : p.track).push_back(uintLeaf(kFlagLacing, 1, "x")); }, "placement@x "},
    {"CrcNotFirst", [](Parts& p, bool b) { placeCrc(p.info, b); }, "placement@x "},
    {"CrcNotFirstInTheEbmlHeader", [](Parts& p, bool b) { placeCrc(p.ebml, b); }, "placement@x "},
    // A Tracks of unknown size, which only a Segment and a Cluster may be:
    // it ends where the Cluster after it begins, which is sound.
    {"TracksOfUnknownSize", [](Parts& p, bool b) { p.tracksSizeLength = b ? -1 : 0; }, "value@Tracks "},
    // The EBML header's first byte 1A turned into 1B: an element the
    // specifications do not define, then the Segment, read and judged.
    {"EbmlHeaderIdDamaged", [](Parts& p, bool b) { p.ebmlId[0] = b ? 0x1B : 0x1A; }, "unknown-id@EBML header@EBML "},
    // A Tag without Targets: RFC 9559's schema makes Targets mandatory, its
    // text lets a Tag omit it; a note.
    {"TagWithoutTargets",
     [](Parts& p, bool b) {
       std::vector<Node> tag = {master(kSimpleTag, {text(kTagName, "A"), text(kTagString, "b")})};
       if (!b) tag.insert(tag.begin(), master(kTargets, {}));
       p.segmentAfter.push_back(master(kTags, {master(kTag, tag, "Tag")}));
     },
     "count(note)@Tag "},
    // TrackType 7, which its enumeration does not list.
    {"ValueOutsideItsEnumeration", [](Parts& p, bool b) { p.track[2] = uintLeaf(kTrackType, b ? 7 : 1, "x"); },
     "value@x "},
    // Emphasis 2, which its enumeration reserves: a note (Emphasis is of
    // version 5).
    {"ValueItsEnumerationReserves",
     [](Parts& p, bool b) { p.track.push_back(master(kAudio, {uintLeaf(kEmphasis, b ? 2 : 1, "x")})); },
     "value(note)@x ", "matroska", 5},
    // A second TrackEntry with the first's TrackNumber, or TrackUID.
    {"TrackNumberTwice",
     [](Parts& p, bool b) {
       p.tracksAfter.push_back(master(kTrackEntry, {uintLeaf(kTrackNumber, b ? 1 : 2, "x"), uintLeaf(kTrackUid, 2),
                                                    uintLeaf(kTrackType, 2), text(kCodecId, "A_OPUS")}));
     },
     "count@x "},
    {"TrackUidTwice",
     [](Parts& p, bool b) {
       p.tracksAfter.push_back(master(kTrackEntry, {uintLeaf(kTrackNumber, 2), uintLeaf(kTrackUid, b ? 1 : 2, "x"),
                                                    uintLeaf(kTrackType, 2), text(kCodecId, "A_OPUS")}));
     },
     "count@x "},
    // A Cluster's Position of 5, where it does not stand; 0 is a live
    // stream's, which does not know it.
    {"PositionNotTheClustersPlace", [](Parts& p, bool b) { p.cluster.push_back(uintLeaf(kPosition, b ? 5 : 0, "x")); },
     "value@x "},
    // A second Cluster whose PrevSize is not the first's size.
    {"PrevSizeNotTheClusterBefore",
     [](Parts& p, bool b) {
       Bytes first;
       std::map<std::size_t, std::string> ignored;
       write(master(kCluster, p.cluster), first, ignored);
       const auto size = static_cast<std::uint8_t>(first.size() + (b ? 1 : 0));
       p.segmentAfter.push_back(master(kCluster, {uintLeaf(kTimestamp, 10), uintLeaf(kPrevSize, size, "x"),
                                                  leaf(kSimpleBlock, {0x81, 0x00, 0x00, 0x80, 0x01})}));
     },
     "value@x "},
    // Blocks against RFC 9559's Block Structure: a track that no TrackEntry
    // declares, reserved flags, lacing in a track whose FlagLacing is 0,
    // fixed lacing of 2 frames over 3 bytes, a head cut short.
    {"BlockOfNoTrack",
     [](Parts& p, bool b) {
       p.cluster[1] = leaf(kSimpleBlock, {b ? std::uint8_t{0x82} : std::uint8_t{0x81}, 0, 0, 0x80, 1}, "x");
     },
     "block@x "},
    {"BlockFlagsReserved",
     [](Parts& p, bool b) {
       p.cluster[1] = leaf(kSimpleBlock, {0x81, 0, 0, b ? std::uint8_t{0x90} : std::uint8_t{0x80}, 1}, "x");
     },
     "block@x "},
    {"BlockLacedInAnUnlacedTrack",
     [](Parts& p, bool b) {
       p.track.push_back(uintLeaf(kFlagLacing, 0));
       p.cluster[1] = leaf(kSimpleBlock, {0x81, 0, 0, b ? std::uint8_t{0x82} : std::uint8_t{0x80}, 0, 1}, "x");
     },
     "block@x "},
    {"FixedLacingMisfit",
     [](Parts& p, bool b) {
       p.cluster[1] = b ? leaf(kSimpleBlock, {0x81, 0, 0, 0x84, 1, 7, 7, 7}, "x")
                        : leaf(kSimpleBlock, {0x81, 0, 0, 0x84, 1, 7, 7, 7, 7}, "x");
     },
     "block@x "},
    {"BlockHeadCut",
     [](Parts& p, bool b) {
       p.cluster[1] = leaf(kSimpleBlock, b ? Bytes{0x81, 0} : Bytes{0x81, 0, 0, 0x80}, "x");
     },
     "block@x "},
    {"CrcAtTheTopLevel",
     [](Parts& p, bool b) {
       if (b) p.top.push_back(leaf(kCrc32, {0, 0, 0, 0}, "x"));
     },
     "placement@x "},
    {"VoidAtTheTopLevelIsAllowed", [](Parts& p, bool) { p.top.push_back(leaf(kVoid, {0})); }, ""},
    {"TagsAtTheTopLevel",
     [](Parts& p, bool b) {
       const Node tag =
           master({0x73, 0x73}, {master({0x63, 0xC0}, {}), master({0x67, 0xC8}, {text({0x45, 0xA3}, "a")})});
       (b ? p.top : p.segmentAfter).push_back(master(kTags, {tag}, "x"));
     },
     "placement@x "},
    {"UnknownElementInTheEbmlHeader",
     [](Parts& p, bool b) {
       if (b) p.ebml.push_back(leaf({0x4A, 0xBC}, {}, "x"));
     },
     "placement@x "},
    {"DocTypeVersionTwice",
     [](Parts& p, bool b) {
       if (b) p.ebml.push_back(uintLeaf(kDocTypeVersion, 4, "x"));
     },
     "count@x "},
    {"MandatoryChildMissing",
     [](Parts& p, bool b) {
       if (b) p.cluster.erase(p.cluster.begin());
     },
     "count@Cluster "},
    {"MandatoryWithADefaultMayBeLeftOut",
     [](Parts& p, bool b) {
       if (b) p.info.erase(p.info.begin());
     },
     ""},
    {"FlagLacingOfTwo", [](Parts& p, bool b) { p.track.push_back(uintLeaf(kFlagLacing, b ? 2 : 1, "x")); }, "value@x "},
    {"SegmentUidOfEightBytes", [](Parts& p, bool b) { p.info.push_back(leaf(kSegmentUid, Bytes(b ? 8 : 16, 1), "x")); },
     "value@x "},
    {"IntegerOfNineBytes", [](Parts& p, bool b) { p.track[1] = leaf(kTrackUid, Bytes(b ? 9 : 8, 1), "x"); },
     "value@x "},
    {"FloatOfThreeBytes",
     [](Parts& p, bool b) {
       p.info.push_back(leaf(kDuration, b ? Bytes{0x42, 0, 0} : Bytes{0x42, 0, 0, 0}, "x"));
     },
     "value@x "},
    {"StringOutsidePrintableAscii", [](Parts& p, bool b) { p.track[3] = text(kCodecId, b ? "V_\x01" : "V_VP9", "x"); },
     "value@x "},
    // A zero byte ends a string's value: what follows it is not checked.
    {"StringEndsAtAZeroByte", [](Parts& p, bool) { p.track[3] = text(kCodecId, std::string("V_VP9\0\x01\x02", 8)); },
     ""},
    {"Utf8NotValid", [](Parts& p, bool b) { p.info[1] = text(kMuxingApp, b ? "\xC0\x80" : "\xC3\xA9", "x"); },
     "value@x "},
    // A TrackNumber of 0: out of its range; and the block of track 1 then
    // names no TrackEntry.
    {"TrackNumberZero",
     [](Parts& p, bool b) {
       p.track[0] = uintLeaf(kTrackNumber, b ? 0 : 1, "x");
       p.cluster[1].label = "block";
     },
     "value@x block@block "},
    // A second Info, of unknown size, which only a Segment and a Cluster may be.
    {"InfoOfUnknownSize",
     [](Parts& p, bool b) {
       if (b) p.segmentAfter.push_back({"x", kInfo, {}, {text(kMuxingApp, "a"), text(kWritingApp, "a")}, true, -1});
     },
     "count@x value@x "},
    // Colour (version 4) in a file of version 2.
    {"ElementAboveTheFilesVersion",
     [](Parts& p, bool b) {
       p.ebml[5] = uintLeaf(kDocTypeVersion, b ? 2 : 4, "DocTypeVersion");
       p.ebml[6] = uintLeaf(kDocTypeReadVersion, 2);
       p.track[4].children.push_back(master(kColour, {}, "x"));
     },
     "version@x "},
    // A SimpleBlock (version 2) in a file of version 1.
    {"SimpleBlockInVersionOne",
     [](Parts& p, bool b) {
       p.ebml[5] = uintLeaf(kDocTypeVersion, b ? 1 : 2);
       p.ebml[6] = uintLeaf(kDocTypeReadVersion, 1);
       p.cluster[1].label = "x";
     },
     "version@x "},
    {"DocTypeVersionAboveEvery", [](Parts& p, bool b) { p.ebml[5] = uintLeaf(kDocTypeVersion, b ? 6 : 5, "v"); },
     "version@v "},
    {"ElementNotInWebm",
     [](Parts& p, bool b) {
       p.ebml[4] = text(kDocType, b ? "webm" : "matroska");
       p.track.push_back(uintLeaf(kMaxBlockAdditionId, 0, "x"));
     },
     "webm@x "},
    // The Cues (before the Cluster, so that its blocks are kept) against
    // the block they point at: the Cluster's Timestamp takes 3 bytes, and
    // its SimpleBlock (track 1, video, time 0, a keyframe) follows at 3.
    {"CueTrackOfNoTrack", [](Parts& p, bool b) { addCues(p, 0, b ? 2 : 1, 3, "track"); }, "cues@x "},
    {"CueRelativePositionAtNoBlock", [](Parts& p, bool b) { addCues(p, 0, 1, b ? 4 : 3, "relative"); }, "cues@x "},
    {"CueTimeNotTheBlocks", [](Parts& p, bool b) { addCues(p, b ? 5 : 0, 1, 3, "time"); }, "cues@x "},
    {"CueOnAVideoBlockThatIsNoKeyframe",
     [](Parts& p, bool b) {
       p.cluster[1] = leaf(kSimpleBlock, {0x81, 0, 0, b ? std::uint8_t{0x00} : std::uint8_t{0x80}, 1});
       addCues(p, 0, 1, 3, "relative");
     },
     "cues(note)@x "},
    // Cues after the Cluster that no SeekHead announced: its blocks were not
    // kept, so the Cues are held to the Clusters alone, even where one
    // points past its block.
    {"CuesThatNothingAnnouncedAreNotHeldToBlocks",
     [](Parts& p, bool b) { p.segmentAfter.push_back(cues(0, 1, clusterPosition(p), b ? 4 : 3, "relative")); }, ""},
    // Without a CueRelativePosition, the Cluster must hold a block of the
    // CueTrack; its time is not judged (muxers round it).
    {"CueOfATrackTheClusterLacks",
     [](Parts& p, bool b) {
       p.tracksAfter.push_back(master(kTrackEntry, {uintLeaf(kTrackNumber, 2), uintLeaf(kTrackUid, 2),
                                                    uintLeaf(kTrackType, 2), text(kCodecId, "A_OPUS")}));
       addCues(p, 7, b ? 2 : 1, 0xFF, "cluster");
     },
     "cues@x "},
    // Inside Chapters, Colour and the strings that the dump passes over.
    {"ChapterAtomWithoutChapterUid",
     [](Parts& p, bool b) {
       Node node = chapters({}, {});
       if (b) node.children[0].children[0].children.erase(node.children[0].children[0].children.begin());
       p.segmentAfter.push_back(node);
     },
     "count@Atom "},
    {"ChapterUidZero",
     [](Parts& p, bool b) {
       Node node = chapters({}, {});
       node.children[0].children[0].children[0] = uintLeaf(kChapterUid, b ? 0 : 7, "x");
       p.segmentAfter.push_back(node);
     },
     "value@x "},
    {"EditionFlagDefaultOfTwo",
     [](Parts& p, bool b) { p.segmentAfter.push_back(chapters({uintLeaf(kEditionFlagDefault, b ? 2 : 1, "x")}, {})); },
     "value@x "},
    // An ID of 6 bytes, which the schema does not know either.
    {"SixByteIdInAChapterAtom",
     [](Parts& p, bool b) {
       p.segmentAfter.push_back(chapters({}, {leaf(b ? Bytes{0x04, 0x12, 0x34, 0x56, 0x78, 0x9A} : kVoid, {}, "x")}));
     },
     "id-length@x unknown-id@x "},
    {"IdOfAllZerosInAnEditionEntry",
     [](Parts& p, bool b) {
       p.segmentAfter.push_back(chapters({leaf(b ? Bytes{0x40, 0x00} : kVoid, {}, "x")}, {}));
     },
     "id-encoding@x unknown-id@x "},
    {"ChapterDisplayOfIdEightyIsMatroskas",
     [](Parts& p, bool) {
       p.segmentAfter.push_back(chapters({}, {master(kChapterDisplay, {text(kChapString, "a")})}));
     },
     ""},
    {"CrcNotFirstInChapters",
     [](Parts& p, bool b) {
       Node node = chapters({}, {});
       placeCrc(node.children, b);
       p.segmentAfter.push_back(node);
     },
     "placement@x "},
    // A ChapterTimeEnd that claims a byte more than its ChapterAtom holds,
    // and a zero byte where a head must begin: the rest of the ChapterAtom
    // is passed over.
    {"ChildOverrunsItsChapterAtom",
     [](Parts& p, bool b) {
       Node start = uintLeaf({0x92}, 0, "x");
       start.claimsMore = b ? 1 : 0;
       Node node = chapters({}, {start});
       p.segmentAfter.push_back(node);
     },
     "overrun@x "},
    {"ZeroByteInAChapterAtom",
     [](Parts& p, bool b) {
       Node zero = leaf({}, {b ? std::uint8_t{0x00} : std::uint8_t{0xEC}, 0x80}, "x");
       zero.raw = true;
       p.segmentAfter.push_back(chapters({}, {zero}));
     },
     "zeros@x "},
    {"RangeTwiceInColour",
     [](Parts& p, bool b) {
       std::vector<Node> colour = {uintLeaf(kRange, 1)};
       if (b) colour.push_back(uintLeaf(kRange, 1, "x"));
       p.track[4].children.push_back(master(kColour, colour));
     },
     "count@x "},
    {"TrackTypeInColour",
     [](Parts& p, bool b) {
       p.track[4].children.push_back(master(kColour, {uintLeaf(b ? kTrackType : kRange, 1, "x")}));
     },
     "placement@x "},
    {"LanguageBcp47NotAscii",
     [](Parts& p, bool b) { p.track.push_back(text(kLanguageBcp47, b ? "\xC3\xA9n" : "en", "x")); }, "value@x "},
    {"TagLanguageBcp47NotAscii",
     [](Parts& p, bool b) {
       const Node tag =
           master(kTag, {master(kTargets, {}), master(kSimpleTag, {text(kTagName, "A"), text(kTagString, "b"),
                                                                   text(kTagLanguageBcp47, b ? "\xFF" : "en", "x")})});
       p.segmentAfter.push_back(master(kTags, {tag}));
     },
     "value@x "},
    {"DocTypeOfAnother",
     [](Parts& p, bool b) {
       p.ebml[4] = text(kDocType, b ? "other" : "matroska", "DocType");
       if (b) p.top.push_back(master(kInfo, {}));  // held to RFC 8794 alone: no placement
     },
     "doctype@DocType "},
};

class RuleOf : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleOf, BrokenIsFoundAndTheSoundTwinIsNot) {
  const RuleCase& c = GetParam();
  for (const bool broken : {true, false}) {
    Parts parts = soundParts(c.docType, c.version);
    c.change(parts, broken);
    std::map<std::size_t, std::string> labels;
    const Bytes bytes = fileOf(parts, labels);
    EXPECT_EQ(findingsOf(bytes, labels), broken ? c.found : "") << (broken ? "broken" : "sound");
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, RuleOf, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RuleCase>& c) { return std::string(c.param.name); });

// The findings of the file that parts make, named name.
Findings checked(const Parts& parts, const char* name) {
  std::map<std::size_t, std::string> labels;
  const Bytes bytes = fileOf(parts, labels);
  Input input(bytes.data(), bytes.size());
  return checkInput(input, name, true).value();
}

// The words of a few findings, as tarvok-check prints them.
TEST(Rules, FindingsSayWhatIsWrong) {
  Parts parts = soundParts("webm", 1);
  parts.ebml[6] = uintLeaf(kDocTypeReadVersion, 1);
  parts.track.push_back(uintLeaf(kFlagLacing, 2));
  parts.info.push_back(leaf(kSegmentUid, Bytes(8, 1)));
  parts.track.push_back(uintLeaf(kMaxBlockAdditionId, 0));
  std::string words;
  for (const Finding& finding : checked(parts, "t.webm")) {
    if (finding.kind != FindingKind::kNoCues && finding.kind != FindingKind::kNoDuration)
      words += std::string(severityName(finding)) + ": " + std::string(kindName(finding.kind)) + ": " +
               findingMessage(finding) + "\n";
  }
  EXPECT_EQ(words,
            "note: webm: SegmentID is not part of WebM (once): a WebM player may pass it over\n"
            "error: value: SegmentID holds 8 bytes where it must hold 16\n"
            "error: value: FlagLacing is 2, outside its range (0-1)\n"
            "note: webm: MaxBlockAdditionID is not part of WebM (once): a WebM player may pass it over\n"
            "note: version: SimpleBlock is an element of DocType version 2 and later, in a file of version 1 (once): a "
            "reader of version 1 may pass it over\n");
}

// The words of findings inside Chapters, which the dump passes over (its
// ChapterAtom named as the dump names it).
TEST(Rules, FindingsInsideChaptersSayWhatIsWrong) {
  Parts parts = soundParts();
  Node overrun = uintLeaf({0x92}, 0);
  overrun.claimsMore = 2;
  Node zero = leaf({}, {0x00});
  zero.raw = true;
  Node node = chapters({}, {overrun});
  node.children[0].children.push_back(master(kChapterAtom, {uintLeaf(kChapterUid, 2), zero}));
  parts.segmentAfter.push_back(node);
  std::string words;
  for (const Finding& finding : checked(parts, "t.mkv")) {
    if (finding.kind == FindingKind::kOverrun || finding.kind == FindingKind::kZeros)
      words += std::string(kindName(finding.kind)) + ": " + findingMessage(finding) + "\n";
  }
  EXPECT_EQ(words,
            "overrun: ChapterTimeEnd claims more than its ChapterAtom3+ holds: the rest of the ChapterAtom3+ is passed "
            "over\n"
            "zeros: a zero byte where an element's head must begin, inside the ChapterAtom3+: the rest of it is passed "
            "over\n");
}

// The words of the Cues' findings against their blocks.
TEST(Rules, CueFindingsSayWhatIsWrong) {
  std::string words;
  for (const auto& [time, track, relative] : {std::tuple{5, 1, 3}, std::tuple{0, 1, 4}, std::tuple{0, 3, 3}}) {
    Parts parts = soundParts();
    addCues(parts, static_cast<std::uint8_t>(time), static_cast<std::uint8_t>(track),
            static_cast<std::uint8_t>(relative), "");
    for (const Finding& finding : checked(parts, "t.mkv"))
      if (finding.kind == FindingKind::kCues) words += findingMessage(finding) + "\n";
  }
  EXPECT_EQ(words,
            "a CueTime of 5 where the block it points at has the time 0 (in the Segment's ticks): seeking to it lands "
            "at another time\n"
            "a CueRelativePosition points at 127, where no block of track 1 begins: seeking to it lands amiss\n"
            "a CueTrack names track 3, which no TrackEntry declares\n");
}

// An element the dump names but the schema does not define (SignatureAlgo)
// in a Cluster, holding a number where a Position could stand, in a file of
// another DocType, where RFC 8794's elements alone are judged: no rule of
// a Cluster's child is asked of it (under the sanitizers, this read a
// schema row that does not exist).
TEST(Rules, ElementOutsideTheSchemaInAClusterOfAnotherDocType) {
  Parts parts = soundParts("other");
  parts.cluster.push_back(uintLeaf({0x7E, 0x8A}, 5));
  std::map<std::size_t, std::string> labels;
  EXPECT_EQ(findingsOf(fileOf(parts, labels), labels), "doctype@DocType ");
}

// A file that is not EBML: one finding, at 0, whatever else it holds.
TEST(Rules, NotEbmlIsOneFinding) {
  const std::string readme = "# A text\nthat is no EBML at all, with a \x00 zero byte.\n";
  const Bytes bytes(readme.begin(), readme.end());
  EXPECT_EQ(findingsOf(bytes, {}), "not-ebml@0 ");
}

// A rule that every element breaks gives 100 findings, then one note that
// counts the rest.
TEST(Rules, AHundredOfAKindThenANote) {
  Parts parts = soundParts();
  parts.ebml[2] = uintLeaf(kMaxIdLength, 3);
  for (int k = 0; k < 150; ++k) parts.segmentAfter.push_back(master(kTags, {}));
  int errors = 0, summaries = 0;
  for (const Finding& finding : checked(parts, "t.mkv")) {
    if (finding.kind != FindingKind::kIdLength) continue;
    if ((finding.flags & Finding::kSummary) != 0) {
      ++summaries;
      EXPECT_EQ(finding.number, 54u);  // 4 + 150 IDs of 4 bytes, less 100
      EXPECT_FALSE(isError(finding));
    } else {
      ++errors;
    }
  }
  EXPECT_EQ(errors, 100);
  EXPECT_EQ(summaries, 1);
}

}  // namespace
}  // namespace tarvok
