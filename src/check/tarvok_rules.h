// Holds every element that the reader reads to the format's own rules, RFC
// 8794 (EBML) and RFC 9559 (Matroska), as the schema states them: the EBML
// header, the lengths and encoding of IDs and sizes, where an element
// stands, how often, and its value. Told what the checker is told; keeps a
// record per open container and per ID that a note names, never per block.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/tarvok_findings.h"
#include "codec/tarvok_element_head.h"
#include "codec/tarvok_schema.h"
#include "tree/tarvok_places.h"

namespace tarvok {

// A block's lead, as the reader told it, or for a block of at most 8 bytes,
// which the reader read whole as a number, its bytes put in scratch; none
// where the reader had neither.
std::optional<std::string_view> blockLead(const LeafData& data, std::uint64_t dataSize, char (&scratch)[8]);

class Rules {
 public:
  // At most this many findings of one kind; a note counts the rest.
  static constexpr unsigned kMostOfAKind = 100;

  void element(const Path& path, const ElementHead& head, const Definition* definition, const LeafData& data);
  void elementEnd(const Path& path, const ElementEnd& ending);
  void damage(const DamageReport& report);
  // Whether the file is not EBML: it began with no EBML header, and no
  // Segment was found after a lost start.
  bool notEbml() const { return !sawEbml_ && !recovered_ && !sawSegment_; }
  // Moves the findings to found, with a note for each kind that had more
  // than kMostOfAKind.
  void finish(Findings& found);

 private:
  static constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

  // The element judged: its row in the schema (null: an ID the schema does
  // not define), where it begins, what it is.
  struct Open {
    const SchemaRow* row;
    const Definition* definition;
    std::uint64_t id;
    std::uint64_t offset;
  };
  // How often a kind of child stands in the open container at offset.
  struct Count {
    std::uint64_t container;
    const SchemaRow* row;
    unsigned count;
  };
  // What the EBML header said, as its elements were read.
  struct Header {
    bool seen = false;  // the header has ended
    std::uint64_t offset = 0;
    std::optional<std::string> docType;
    std::uint64_t ebmlVersion = 1, ebmlReadVersion = 1, maxIdLength = 4, maxSizeLength = 8;
    std::uint64_t docTypeVersion = 1, docTypeReadVersion = 1;
    std::map<std::uint64_t, std::uint64_t> offsets;  // of each value read, by ID
    // Whether the DocType is matroska or webm (or unknown), and whether it is
    // webm: kept as the DocType is set, since every element asks.
    bool isMatroska = true, isWebm = false;
    bool matroska() const { return isMatroska; }
    void setDocType(std::optional<std::string> text) {
      docType = std::move(text);
      isWebm = docType && *docType == "webm";
      isMatroska = !docType || isWebm || *docType == "matroska";
    }
  };

  bool applies(const SchemaRow* row) const;
  Finding ruleFinding(FindingKind kind, std::uint8_t rule, const Open& opened, std::uint64_t detail = 0) const;
  void encoding(const ElementHead& head, bool inHeader);
  void placement(const Path& path, const Open& opened);
  void counted(const OpenContainer& parent, const Open& child);
  void missingChildren(const Open& ended);
  static bool walked(const Path& path);
  void walkFault(const Path& path, const ElementEnd& ending);
  void notes(const Open& opened, bool inHeader);
  void unique(const Path& path, const Open& opened, const LeafData& data);
  void trackValue(const OpenContainer& entry, std::uint64_t id, std::uint64_t value);
  void trackEnded(std::uint64_t entry);
  void block(const Open& opened, std::string_view lead, std::uint64_t dataSize);
  void blockData(const Open& opened, const LeafData& data, std::uint64_t dataSize);
  void clusterOffsets(const Path& path, const Open& opened, const LeafData& data);
  void noteOnce(FindingKind kind, const Open& opened, std::uint8_t rule = 0);
  void headerValue(const Open& opened, const LeafData& data);
  void judgeHeader(bool whole);
  void headerFinding(std::uint8_t rule, std::uint64_t id, std::uint64_t detail = 0);
  std::optional<Finding> valueFinding(const Open& opened, const ElementHead& head, const LeafData& data) const;
  std::optional<Finding> enumerationFinding(const Open& opened, std::uint64_t value) const;
  void add(Finding finding);

  std::vector<Count> counts_;     // of the open containers' children, innermost last
  std::optional<Finding> value_;  // the value finding of the leaf last begun, kept until it ends whole
  // The values that must be unique in their container, of the containers open.
  struct Unique {
    std::uint64_t container;  // its offset
    std::uint64_t id;
    std::uint64_t value;
  };
  std::vector<Unique> uniques_;
  // The Cluster that ended last: where it began and ended, whether whole.
  struct EndedCluster {
    std::uint64_t offset = 0, dataStart = 0, end = 0;
    bool whole = false;
  };
  // The tracks declared, by number, with whether they may be laced; the
  // TrackEntry being read; whether a Tracks has ended, after which a block
  // must name a declared track.
  std::map<std::uint64_t, bool> tracks_;
  struct PendingTrack {
    std::uint64_t entry = 0;  // its offset
    std::uint64_t number = 0;
    bool lacing = true;
  } pendingTrack_;
  bool tracksEnded_ = false;
  EndedCluster clusterBegun_;  // the Cluster begun last: its offset and data's start
  std::optional<EndedCluster> lastCluster_;
  Header header_;
  bool sawEbml_ = false;     // an EBML header at the top level
  bool sawSegment_ = false;  // a Segment at the top level
  bool recovered_ = false;   // reading went on at a lost start's Segment
  Findings found_;
  std::map<FindingKind, unsigned> ofKind_;
  std::map<FindingKind, std::pair<unsigned, std::uint64_t>> beyond_;  // per kind: left out, the first's offset
  // The notes that name an ID once: their index in found_, by kind and ID.
  std::map<std::pair<FindingKind, std::uint64_t>, std::size_t> noted_;
};

}  // namespace tarvok
