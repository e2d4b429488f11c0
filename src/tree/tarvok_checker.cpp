// The findings of one forward pass: bookkeeping while the file is read,
// judgement at its end.
#include "tree/tarvok_checker.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "codec/tarvok_crc32.h"
#include "codec/tarvok_dictionary.h"
#include "tree/tarvok_top_level.h"

namespace tarvok {

namespace {
constexpr std::uint64_t kCrc32Id = 0xBF;
constexpr std::uint64_t kTimecodeId = 0xE7;
constexpr std::uint64_t kInfoId = 0x1549A966;
constexpr std::uint64_t kCuesId = 0x1C53BB6B;
constexpr std::uint64_t kTimecodeScaleId = 0x2AD7B1;
constexpr std::uint64_t kDurationId = 0x4489;
constexpr std::uint64_t kSeekId = 0x4DBB;
constexpr std::uint64_t kSeekIdId = 0x53AB;
constexpr std::uint64_t kSeekPositionId = 0x53AC;
constexpr std::uint64_t kCueClusterPositionId = 0xF1;
constexpr std::uint64_t kSimpleBlockId = 0xA3;
constexpr std::uint64_t kDefaultTimecodeScale = 1000000;

const char* nameOf(const Definition* definition, const char* otherwise) {
  return definition != nullptr ? definition->name.c_str() : otherwise;
}
}  // namespace

// A Segment's own children and indexes, judged at the end of the file.
struct Checker::Segment {
  Segment(std::uint64_t at, std::uint64_t data, bool unknown) : offset(at), dataStart(data), sizeUnknown(unknown) {}
  std::uint64_t offset;
  std::uint64_t dataStart;
  bool sizeUnknown;
  std::uint64_t timecodeScale = kDefaultTimecodeScale;
  bool hasInfo = false;
  bool hasDuration = false;
  bool hasCues = false;
  bool hasClusters = false;
  std::optional<std::uint64_t> firstUnknownCluster;
  struct Child {
    std::uint64_t offset;
    std::uint64_t id;
    int idLength;
  };
  std::vector<Child> children;  // found directly in it, in file order
  struct Cue {
    std::uint64_t offset;  // of the CueClusterPosition
    std::uint64_t position;
  };
  std::vector<Cue> cues;
  struct Seek {
    std::uint64_t offset;  // of the SeekPosition
    std::uint64_t id;
    int idLength;
    std::uint64_t position;
  };
  std::vector<Seek> seeks;
};

// A report of damage, as the reader met it.
struct Checker::Damaged {
  Damage damage;
  std::uint64_t offset;         // where the reader met it
  const Definition* metIn;      // the container it was met in; null: the file's top
  std::uint64_t elementOffset;  // the element that claims too much (overrun, cut)
  const Definition* element;    // null: unknown, or a head cut short
  const Definition* holder;     // the container of that element; null: the file's top
  std::uint64_t holderEnd;      // where the holder must end; kNoEnd: the file's end
  std::optional<std::uint64_t> resume;
  bool unknown = false;  // the element's ID is not in the dictionary
};

// The data of a master that its first child's CRC-32 covers.
struct Checker::CrcRange {
  std::uint64_t master;
  const Definition* definition;
  std::uint64_t next;  // the next byte to take
  std::uint64_t end;
  std::uint32_t stored;
  std::uint32_t crc = 0;
  bool broken = false;  // bytes were passed over unseen
};

Checker::Checker(Input& input, bool crc) : input_(input), crc_(crc) { input_.setTap(this, crc); }

Checker::~Checker() { input_.setTap(nullptr, false); }

void Checker::element(int, const ElementHead& head, const Definition* definition) {
  if (definition != nullptr && definition->type == MASTER) return beginMaster(head, definition);
  // A leaf, or an element that the dictionary lacks: blocks by the million
  // pass here, so only what a leaf may matter for is looked at.
  const std::uint64_t id = definition != nullptr ? definition->id : head.id.value(false);
  if (!open_.empty()) {
    Open& parent = open_.back();
    // A CRC-32 counts only as its container's first child: at its data's start.
    if (id == kCrc32Id && head.offset == parent.dataStart) noteCrc(parent, head);
    if (parent.id == kSegmentId) noteSegmentChild(parent.segment, id, head);
    if (id != kSimpleBlockId) noteLeaf(parent, id, head);
  }
  leafHead_ = &head;
  leafDefinition_ = definition;
  inLeaf_ = true;
}

// A container: its place among its container's children, and what it is.
void Checker::beginMaster(const ElementHead& head, const Definition* definition) {
  const std::uint64_t dataStart = head.offset + head.length();
  const bool sizeUnknown = head.size.isUnknownSize();
  Open opened{.offset = head.offset,
              .claimEnd = sizeUnknown ? kNoEnd : dataStart + head.size.sizeValue(),
              .boundEnd = kNoEnd,
              .definition = definition,
              .id = definition->id,
              .dataStart = dataStart,
              .segment = kNone,
              .cluster = kNone};
  Open* parent = open_.empty() ? nullptr : &open_.back();
  if (parent != nullptr) {
    opened.segment = parent->segment;
    opened.cluster = parent->cluster;
    opened.boundEnd = std::min(opened.claimEnd, parent->boundEnd);
  } else {
    opened.boundEnd = opened.claimEnd;
  }
  if (opened.id == kSegmentId) {
    opened.segment = segments_.size();
    segments_.emplace_back(head.offset, dataStart, sizeUnknown);
  } else if (opened.id == kClusterId) {
    opened.cluster = clusters_.size();
    clusters_.push_back({head.offset, kNoEnd, std::nullopt, opened.segment});
  } else if (opened.id == kSeekId) {
    seek_ = {};
  }
  if (parent != nullptr && parent->id == kSegmentId) noteSegmentChild(parent->segment, opened.id, head);
  open_.push_back(opened);
}

// An element found directly in a Segment.
void Checker::noteSegmentChild(std::size_t segmentIndex, std::uint64_t id, const ElementHead& head) {
  Segment& segment = segments_[segmentIndex];
  segment.children.push_back({head.offset, id, head.id.length});
  if (id == kInfoId) segment.hasInfo = true;
  if (id == kCuesId) segment.hasCues = true;
  if (id == kClusterId) {
    segment.hasClusters = true;
    if (head.size.isUnknownSize() && !segment.firstUnknownCluster) segment.firstUnknownCluster = head.offset;
  }
}

// The values that the findings need, from the leaves that hold them.
void Checker::noteLeaf(const Open& parent, std::uint64_t id, const ElementHead& head) {
  const bool inSegment = parent.segment != kNone;
  if (id == kTimecodeId && parent.id == kClusterId) {
    if (const auto value = dataValue(head); value && !clusters_[parent.cluster].timecode)
      clusters_[parent.cluster].timecode = value;
  } else if (id == kTimecodeScaleId && parent.id == kInfoId && inSegment) {
    if (const auto value = dataValue(head); value && *value != 0) segments_[parent.segment].timecodeScale = *value;
  } else if (id == kDurationId && parent.id == kInfoId && inSegment) {
    segments_[parent.segment].hasDuration = true;
  } else if (id == kSeekIdId && parent.id == kSeekId) {
    seek_.idValue = dataValue(head);
    seek_.idLength = static_cast<int>(head.size.sizeValue());
  } else if (id == kSeekPositionId && parent.id == kSeekId) {
    seek_.position = dataValue(head);
    seek_.positionOffset = head.offset;
  } else if (id == kCueClusterPositionId && inSegment) {
    if (const auto value = dataValue(head)) segments_[parent.segment].cues.push_back({head.offset, *value});
  }
}

// A CRC-32 first in a master of known size, with 4 bytes of data, covers
// the rest of the master: checked where the master lies whole inside its
// container (and, once its bytes have come, inside the file).
void Checker::noteCrc(const Open& parent, const ElementHead& head) {
  if (!crc_ || head.size.isUnknownSize() || head.size.sizeValue() != 4 || parent.claimEnd == kNoEnd ||
      parent.boundEnd != parent.claimEnd)
    return;
  const std::optional<std::uint64_t> value = dataValue(head);
  if (!value) return;
  // Stored little-endian; dataValue reads big-endian.
  const auto big = static_cast<std::uint32_t>(*value);
  const std::uint32_t stored = (big >> 24) | ((big >> 8) & 0xFF00u) | ((big << 8) & 0xFF0000u) | (big << 24);
  const CrcRange range{parent.offset, parent.definition, input_.position(), parent.claimEnd, stored};
  if (range.next == range.end)
    judge(range);  // no data: its CRC-32 is that of nothing
  else
    ranges_.push_back(range);
}

// The value of a leaf of up to 8 bytes just read whole: big-endian, from
// the bytes passed last. None for a leaf cut short.
std::optional<std::uint64_t> Checker::dataValue(const ElementHead& head) {
  if (head.size.isUnknownSize()) return std::nullopt;
  const std::uint64_t size = head.size.sizeValue();
  const std::uint64_t end = head.offset + head.length() + size;
  if (size > 8 || input_.position() != end) return std::nullopt;
  input_.syncTap();
  if (recentEnd_ != end || recentCount_ < size) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t k = recentCount_ - static_cast<std::size_t>(size); k < recentCount_; ++k)
    value = value << 8 | recent_[k];
  return value;
}

void Checker::elementEnd(int, std::uint64_t end) {
  // Only an element that ends where the file ends can be cut by its end
  // (a stream's end is known only at the end).
  const bool atFileEnd = !input_.hasLength() || end == input_.length();
  if (inLeaf_) {
    inLeaf_ = false;
    endedOffset_ = leafHead_->offset;
    endedDefinition_ = leafDefinition_;
    if (atFileEnd) {
      const ElementHead& head = *leafHead_;
      const std::uint64_t claimEnd =
          head.size.isUnknownSize() ? kNoEnd : head.offset + head.length() + head.size.sizeValue();
      noteCutCandidate(head.offset, claimEnd, leafDefinition_, end);
    }
    return;
  }
  const Open& ended = open_.back();
  endedOffset_ = ended.offset;
  endedDefinition_ = ended.definition;
  if (ended.id == kClusterId) {
    clusters_[ended.cluster].end = end;
  } else if (ended.id == kSeekId && seek_.idValue && seek_.position && ended.segment != kNone) {
    segments_[ended.segment].seeks.push_back({seek_.positionOffset, *seek_.idValue, seek_.idLength, *seek_.position});
  }
  if (atFileEnd) noteCutCandidate(ended.offset, ended.claimEnd, ended.definition, end);
  open_.pop_back();
}

// An element that the reader took to a place before its declared end: the
// file's end lies in it if the file ends there.
void Checker::noteCutCandidate(std::uint64_t offset, std::uint64_t claimEnd, const Definition* definition,
                               std::uint64_t end) {
  if (claimEnd == kNoEnd || claimEnd <= end || end < cutsEnd_) return;
  if (end > cutsEnd_) cuts_.clear();
  cutsEnd_ = end;
  cuts_.push_back({offset, definition});
}

void Checker::report(std::uint64_t offset, int code, Damage damage) {
  if (damage == Damage::kNone || code != 113) return;
  const Open* container = open_.empty() ? nullptr : &open_.back();
  const Definition* metIn = container != nullptr ? container->definition : nullptr;
  Damaged met{damage,       offset, metIn, offset, nullptr, metIn, container != nullptr ? container->boundEnd : kNoEnd,
              std::nullopt, false};
  if (damage == Damage::kZeroByte) {
    // The zero byte was taken as a field of one byte: it begins the ID, or
    // the size after the ID.
    met.offset = input_.position() - 1;
  } else if (damage == Damage::kCutShort && container != nullptr && offset == input_.position()) {
    // The container's own data, cut short by its container's end or the
    // file's: the element that claims too much is the container.
    const Open* holder = open_.size() >= 2 ? &open_[open_.size() - 2] : nullptr;
    met.elementOffset = container->offset;
    met.element = container->definition;
    met.holder = holder != nullptr ? holder->definition : nullptr;
    met.holderEnd = holder != nullptr ? holder->boundEnd : kNoEnd;
  } else if (damage == Damage::kChildPastEnd || damage == Damage::kLeafPastEnd) {
    if (endedOffset_ == offset) {
      met.element = endedDefinition_;
      met.unknown = endedDefinition_ == nullptr;
    }
  } else if (damage == Damage::kUnknownPastEnd) {
    met.unknown = true;
  }
  damaged_.push_back(met);
}

void Checker::resumed(std::uint64_t offset) {
  if (!damaged_.empty()) damaged_.back().resume = offset;
}

void Checker::passed(std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) {
  // The last 16 bytes passed, for dataValue().
  if (offset != recentEnd_) recentCount_ = 0;
  const std::size_t keep = std::min<std::size_t>(n, sizeof recent_);
  const std::size_t old = std::min(recentCount_, sizeof recent_ - keep);
  std::memmove(recent_, recent_ + recentCount_ - old, old);
  std::memcpy(recent_ + old, bytes + n - keep, keep);
  recentCount_ = old + keep;
  recentEnd_ = offset + n;
  for (CrcRange& range : ranges_) feed(range, offset, bytes, n);
  // Ranges whose bytes have all come, or that cannot be verified, go.
  ranges_.erase(std::remove_if(ranges_.begin(), ranges_.end(),
                               [](const CrcRange& range) { return range.broken || range.next == range.end; }),
                ranges_.end());
}

void Checker::feed(CrcRange& range, std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) {
  if (offset > range.next) {
    range.broken = true;
    return;
  }
  if (offset + n <= range.next) return;
  const std::uint64_t take = std::min(offset + n, range.end) - range.next;
  range.crc = crc32(range.crc, bytes + (range.next - offset), static_cast<std::size_t>(take));
  range.next += take;
  if (range.next == range.end) judge(range);
}

void Checker::judge(const CrcRange& range) {
  if (range.crc != range.stored) crcFound_.emplace_back(range.master, range.definition);
}

std::vector<Finding> Checker::finish() {
  // The rest of the input: its length, and every range's bytes.
  input_.skip(kNoEnd);
  input_.syncTap();
  const std::uint64_t length = input_.position();
  std::vector<Finding> found;
  for (const auto& [offset, definition] : crcFound_) {
    const std::optional<std::uint64_t> time = clusterTime(offset, false);
    std::string message = nameOf(definition, "An element");
    if (time) message += " at " + formatTime(*time);
    message += ": its CRC-32 does not match: ";
    message +=
        definition != nullptr && definition->id == kClusterId ? "its blocks' bytes changed" : "its bytes changed";
    found.push_back({FindingKind::kCrc, offset, time, std::nullopt, std::move(message)});
  }
  damageFindings(length, found);
  segmentFindings(found);
  std::stable_sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
  return found;
}

namespace {

// "a Cluster", "an EBML", "an element".
std::string withArticle(const Definition* element, bool unknown) {
  if (element == nullptr) return unknown ? "an unknown element" : "an element";
  const bool vowel = std::string_view("AEIOU").find(element->name.front()) != std::string_view::npos;
  return (vowel ? "an " : "a ") + element->name;
}

// "a Cluster", "the Segment", "the file's top level".
std::string placeName(const Definition* container) {
  if (container == nullptr) return "the file's top level";
  return container->id == kSegmentId ? "the Segment" : withArticle(container, false);
}

// What the reader did after damage met in where.
std::string afterDamage(std::uint64_t offset, const std::optional<std::uint64_t>& resume, const Definition* where) {
  if (resume) {
    return "reading went on at " + formatCount(*resume) + " (" + formatCount(*resume - std::min(*resume, offset)) +
           " bytes skipped)";
  }
  return where == nullptr ? "the rest of the file is lost" : "the rest of the " + where->name + " is lost";
}

// " at T" inside a Cluster, ", after T" past one.
std::string timeWords(const std::optional<std::uint64_t>& time, bool inCluster) {
  if (!time) return "";
  return (inCluster ? " at " : ", after ") + formatTime(*time);
}

}  // namespace

// What the damage is, in words.
std::string Checker::damageWords(const Damaged& met, FindingKind kind) {
  if (kind == FindingKind::kZeros) return "zero bytes in " + placeName(met.metIn);
  if (kind == FindingKind::kStrayId) return "a stray ID in the Segment";
  return withArticle(met.element, met.unknown) + " claims more than " +
         (met.holder == nullptr ? std::string("the file") : "its " + met.holder->name) + " holds";
}

void Checker::damageFindings(std::uint64_t length, std::vector<Finding>& found) const {
  const Damaged* firstCut = nullptr;
  std::uint64_t cutOffset = 0;
  const Definition* cutElement = nullptr;
  for (const Damaged& met : damaged_) {
    const bool zeros = met.damage == Damage::kZeroByte;
    const bool stray = met.damage == Damage::kStrayId;
    if (!zeros && !stray && met.holderEnd >= length) {
      if (firstCut == nullptr || met.elementOffset > cutOffset) {
        cutOffset = met.elementOffset;
        cutElement = met.element;
      }
      if (firstCut == nullptr || (!firstCut->resume && met.resume)) firstCut = &met;
      continue;
    }
    const std::uint64_t at = zeros || stray ? met.offset : met.elementOffset;
    const FindingKind kind = zeros ? FindingKind::kZeros : stray ? FindingKind::kStrayId : FindingKind::kOverrun;
    // A container cut short by its container's end and that container's
    // report of it, which follows at once, are one overrun.
    if (!found.empty() && found.back().kind == kind && found.back().offset == at) continue;
    const std::optional<std::uint64_t> time = clusterTime(at, true);
    std::string message = damageWords(met, kind) + timeWords(time, clusterTime(at, false).has_value()) + "; " +
                          afterDamage(met.offset, met.resume, met.metIn);
    found.push_back({kind, at, time, met.resume, std::move(message)});
  }
  if (firstCut == nullptr) return;
  // The innermost element that the file's end cuts: it begins last.
  if (cutsEnd_ == length) {
    for (const Cut& cut : cuts_) {
      if (cut.offset > cutOffset) {
        cutOffset = cut.offset;
        cutElement = cut.definition;
      }
    }
  }
  found.push_back(cutFinding(length, *firstCut, cutOffset, cutElement));
}

Finding Checker::cutFinding(std::uint64_t length, const Damaged& first, std::uint64_t offset,
                            const Definition* element) const {
  const std::optional<std::uint64_t> time = clusterTime(offset, true);
  const std::string when = timeWords(time, clusterTime(offset, false).has_value());
  // Reading went on after it: an element claiming more than the file holds.
  if (first.resume) {
    return {FindingKind::kCut, offset, time, first.resume,
            withArticle(element, first.unknown) + " claims more than the file holds" + when + "; " +
                afterDamage(first.offset, first.resume, nullptr)};
  }
  return {FindingKind::kCut, offset, time, std::nullopt,
          "the file ends inside " + withArticle(element, false) + when + ": it was cut short at " +
              formatCount(length) + ", and what followed is lost"};
}

void Checker::segmentFindings(std::vector<Finding>& found) const {
  for (const Segment& segment : segments_) {
    indexFindings(segment, found);
    noteFindings(segment, found);
  }
}

// Cues and Seeks that point where the Segment has no such element.
void Checker::indexFindings(const Segment& segment, std::vector<Finding>& found) const {
  // Whether the Segment holds, directly at position from its data's start,
  // a child with the ID id of idLength bytes.
  const auto holdsChild = [&](std::uint64_t position, std::uint64_t id, int idLength) {
    if (position > kNoEnd - segment.dataStart) return false;
    const std::uint64_t at = segment.dataStart + position;
    const auto child =
        std::lower_bound(segment.children.begin(), segment.children.end(), at,
                         [](const Segment::Child& c, std::uint64_t offset) { return c.offset < offset; });
    return child != segment.children.end() && child->offset == at && child->id == id && child->idLength == idLength;
  };
  for (const Segment::Cue& cue : segment.cues) {
    if (holdsChild(cue.position, kClusterId, 4)) continue;
    found.push_back({FindingKind::kCues, cue.offset, std::nullopt, std::nullopt,
                     "a Cue points at " + formatCount(segment.dataStart + cue.position) +
                         ", where no Cluster of its Segment begins: seeking to it fails"});
  }
  for (const Segment::Seek& seek : segment.seeks) {
    if (holdsChild(seek.position, seek.id, seek.idLength)) continue;
    const Definition* sought = Dictionary::instance().findById(seek.id);
    found.push_back({FindingKind::kSeek, seek.offset, std::nullopt, std::nullopt,
                     "the SeekHead places " + (sought != nullptr ? "the " + sought->name : std::string("an element")) +
                         " at " + formatCount(segment.dataStart + seek.position) +
                         ", where there is none: a player that follows it finds nothing"});
  }
}

// What players will miss: a live recording's unknown sizes, Cues, Duration.
void Checker::noteFindings(const Segment& segment, std::vector<Finding>& found) const {
  if (segment.sizeUnknown || segment.firstUnknownCluster) {
    found.push_back({FindingKind::kUnknownSize, segment.sizeUnknown ? segment.offset : *segment.firstUnknownCluster,
                     std::nullopt, std::nullopt,
                     std::string(segment.sizeUnknown ? "the Segment" : "a Cluster") +
                         " is of unknown size, as a live recording's is: players cannot seek it"});
  }
  if (segment.hasClusters && !segment.hasCues) {
    found.push_back({FindingKind::kNoCues, segment.offset, std::nullopt, std::nullopt,
                     "the Segment has Clusters but no Cues: players cannot seek it quickly"});
  }
  if (!segment.hasInfo || !segment.hasDuration) {
    found.push_back({FindingKind::kNoDuration, segment.offset, std::nullopt, std::nullopt,
                     segment.hasInfo ? "the Segment's Info has no Duration: players cannot show its length"
                                     : "the Segment has no Info: players know neither its length nor its time scale"});
  }
}

// The time of the Cluster that holds offset, or with orBefore of the last
// Cluster before it; none without one, or when it has no Timecode.
std::optional<std::uint64_t> Checker::clusterTime(std::uint64_t offset, bool orBefore) const {
  auto after = std::upper_bound(clusters_.begin(), clusters_.end(), offset,
                                [](std::uint64_t at, const ClusterSpan& c) { return at < c.offset; });
  if (after == clusters_.begin()) return std::nullopt;
  const ClusterSpan& cluster = *(after - 1);
  if ((offset >= cluster.end && !orBefore) || !cluster.timecode) return std::nullopt;
  const std::uint64_t scale = scaleOf(cluster.segment);
  if (*cluster.timecode > kNoEnd / scale) return kNoEnd;
  return *cluster.timecode * scale;
}

std::uint64_t Checker::scaleOf(std::size_t segment) const {
  return segment == kNone ? kDefaultTimecodeScale : segments_[segment].timecodeScale;
}

}  // namespace tarvok
