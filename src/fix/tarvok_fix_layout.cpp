// The layout of a fix: the new EBML header, Segment, SeekHead, Info and
// Cues, the kept parts copied, and every Cluster with a known size.
#include "fix/tarvok_fix_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "codec/tarvok_crc32.h"
#include "codec/tarvok_element_table.h"
#include "codec/tarvok_format.h"
#include "codec/tarvok_vint.h"
#include "fix/tarvok_ebml_writer.h"
#include "fix/tarvok_fix_layout.h"

namespace tarvok {

namespace {

constexpr unsigned kCueRelativePositionVersion = 4;

using Child = FixFacts::Child;
using Span = FixFacts::Span;
using CueBlock = FixFacts::CueBlock;

// A master's new bytes from its children's (spans of its data, read from
// the input), with the child whose ID is replaced given the bytes
// replacement where it stands (or added at the end), and Voids and CRC-32s
// left out; the children at the offsets of byOffset given its bytes. Its
// CRC-32 is fresh where its old one matched, or where it had none and crc
// is asked.
std::string rebuilt(std::uint64_t id, const std::string& data, std::uint64_t dataStart,
                    const std::vector<Child>& children, std::uint64_t replaced, const std::string& replacement,
                    bool crc, const std::map<std::uint64_t, std::string>& byOffset = {}) {
  std::string body;
  bool hadCrc = false;
  bool matched = false;
  bool placed = false;
  for (std::size_t k = 0; k < children.size(); ++k) {
    const Child& child = children[k];
    // A child the bytes read again do not hold (the input changed): left out.
    if (child.span.offset < dataStart || child.span.end > dataStart + data.size() || child.span.end < child.span.offset)
      continue;
    const std::string bytes = data.substr(static_cast<std::size_t>(child.span.offset - dataStart),
                                          static_cast<std::size_t>(child.span.end - child.span.offset));
    if (child.id == kCRC32Id && k == 0 && bytes.size() == 6) {
      hadCrc = true;
      const std::string rest = data.substr(static_cast<std::size_t>(child.span.end - dataStart));
      const std::uint32_t computed = crc32(0, reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
      std::uint32_t stored = 0;
      for (int b = 3; b >= 0; --b)
        stored = stored << 8 | static_cast<std::uint8_t>(bytes[2 + static_cast<std::size_t>(b)]);
      matched = computed == stored;
      continue;
    }
    if (child.id == kCRC32Id || child.id == kVoidId) continue;
    if (const auto other = byOffset.find(child.span.offset); other != byOffset.end()) {
      body += other->second;
      continue;
    }
    if (child.id == replaced) {
      if (!placed) body += replacement;
      placed = true;
      continue;
    }
    body += bytes;
  }
  if (!placed) body += replacement;
  if ((hadCrc && matched) || (!hadCrc && crc)) body = ebml::crc32Of(body) + body;
  return ebml::element(id, body);
}

// A Cluster as written: its pieces, and the input ranges of its data.
struct Written {
  std::size_t index;  // in facts.clusters
  std::vector<FixPiece> pieces;
  std::vector<Span> data;    // the input ranges of its data, in order
  std::uint64_t dataAt = 0;  // from the Cluster's first byte to its data
  std::uint64_t size = 0;    // of the whole Cluster as written
};
struct WrittenClusters {
  std::vector<Written> clusters;
  std::vector<std::size_t> index;  // by the facts' index: the written one's, or SIZE_MAX
  unsigned sizesSet = 0;
  unsigned offsetsLeftOut = 0;  // whole Clusters whose Position or PrevSize was left out
};

// A Cluster's head as written: copied where its data is copied whole and
// its size is known, its size field alone rewritten where it is 8 bytes
// wide, else new.
void writeClusterHead(const FixFacts::Cluster& cluster, std::uint64_t dataSize, bool dataWhole, Written& out) {
  const std::uint64_t headLength = cluster.dataStart - cluster.offset;
  const std::uint64_t idLength = headLength - static_cast<std::uint64_t>(cluster.sizeLength);
  if (dataWhole && !cluster.sizeUnknown) {
    out.pieces.push_back({"", cluster.offset, headLength});
    out.dataAt = headLength;
  } else if (cluster.whole && cluster.sizeLength == 8) {
    out.pieces.push_back({"", cluster.offset, idLength});
    out.pieces.push_back({ebml::size(dataSize, 8), 0, 0});
    out.dataAt = headLength;
  } else {
    out.pieces.push_back({ebml::id(kClusterId) + ebml::size(dataSize, 8), 0, 0});
    out.dataAt = ebml::id(kClusterId).size() + 8;
  }
}

// span, less the spans of left out (in order, within it).
std::vector<Span> without(Span span, const std::vector<Span>& left) {
  std::vector<Span> parts;
  std::uint64_t at = span.offset;
  for (const Span& out : left) {
    if (out.offset > at) parts.push_back({at, out.offset});
    at = std::max(at, out.end);
  }
  if (span.end > at) parts.push_back({at, span.end});
  return parts;
}

// Every Cluster that keeps something: a whole one as it was (but for its
// stale offsets), a damaged one as its sound children.
WrittenClusters writeClusters(const FixFacts& facts) {
  WrittenClusters written;
  written.index.assign(facts.clusters.size(), SIZE_MAX);
  for (std::size_t c = 0; c < facts.clusters.size(); ++c) {
    const FixFacts::Cluster& cluster = facts.clusters[c];
    // Nothing of it is left, or it holds nothing: an empty Cluster, which
    // would lack the Timecode it must hold.
    if ((!cluster.whole || !cluster.timecode) && cluster.blocks == 0) continue;
    Written out{c, {}, {}, 0, 0};
    out.data = cluster.whole ? without({cluster.dataStart, cluster.end}, cluster.stale) : cluster.kept;
    std::uint64_t dataSize = 0;
    for (const Span& span : out.data) dataSize += span.end - span.offset;
    writeClusterHead(cluster, dataSize, cluster.whole && cluster.stale.empty(), out);
    if (cluster.whole && !cluster.stale.empty()) ++written.offsetsLeftOut;
    if (cluster.sizeUnknown) ++written.sizesSet;
    for (const Span& span : out.data) out.pieces.push_back({"", span.offset, span.end - span.offset});
    out.size = out.dataAt + dataSize;
    written.index[c] = written.clusters.size();
    written.clusters.push_back(std::move(out));
  }
  return written;
}

// The Duration, in ticks: the latest end of any block; a track's last block
// without a duration lasts as long as the gap before it.
double durationOf(const FixFacts& facts) {
  std::uint64_t latest = facts.latestEnd;
  for (const auto& [track, times] : facts.lastTimes)
    latest = std::max(latest, times.first + (times.first - std::min(times.first, times.second)));
  return static_cast<double>(latest);
}

// The blocks the Cues name: each keyframe of a video track, or each
// Cluster's first block, in the Clusters written.
std::vector<CueBlock> cueBlocks(const FixFacts& facts, const WrittenClusters& written) {
  std::vector<CueBlock> cues;
  for (const CueBlock& cue : facts.keyframes.empty() ? facts.firstBlocks : facts.keyframes)
    if (written.index[cue.cluster] != SIZE_MAX) cues.push_back(cue);
  return cues;
}

// The EBML header, as it was but for its DocTypeVersion; a fresh one where
// it was lost or damaged.
std::string headerBytes(const FixFacts& facts, const ReadRange& read, unsigned version, bool crc) {
  const FixFacts::Master& header = facts.header;
  if (header.found && header.whole) {
    const std::string data = read(header.dataStart, header.end - header.dataStart);
    return rebuilt(kEBMLId, data, header.dataStart, header.children, kDocTypeVersionId,
                   ebml::uinteger(kDocTypeVersionId, version), crc);
  }
  return ebml::element(kEBMLId, ebml::uinteger(kEBMLVersionId, 1) + ebml::uinteger(kEBMLReadVersionId, 1) +
                                    ebml::uinteger(kEBMLMaxIDLengthId, 4) + ebml::uinteger(kEBMLMaxSizeLengthId, 8) +
                                    ebml::element(kDocTypeId, facts.docType.empty() ? "matroska" : facts.docType) +
                                    ebml::uinteger(kDocTypeVersionId, version) +
                                    ebml::uinteger(kDocTypeReadVersionId, 2));
}

// The Info, with the Duration; a fresh one where it was lost or damaged.
std::string infoBytes(const FixFacts& facts, const ReadRange& read, double duration, bool crc) {
  // No length, no Duration: one of 0 would break its range (no block, or
  // one lone block at 0 without a duration).
  const std::string durationElement = duration > 0 ? ebml::float64(kDurationId, duration) : std::string();
  const FixFacts::Master& info = facts.info;
  if (info.found && info.whole) {
    const std::string data = read(info.dataStart, info.end - info.dataStart);
    return rebuilt(kInfoId, data, info.dataStart, info.children, kDurationId, durationElement, crc);
  }
  return ebml::element(kInfoId, ebml::element(kMuxingAppId, "tarvok-fix") + ebml::element(kWritingAppId, "tarvok-fix") +
                                    durationElement);
}

// The SeekHead and Cues have numbers of a fixed width, so that their sizes
// do not hang on the positions they hold.
std::string seekEntry(std::uint64_t id, std::uint64_t position) {
  return ebml::element(kSeekId, ebml::element(kSeekIDId, ebml::id(id)) + ebml::uinteger(kSeekPositionId, position, 8));
}
std::string cuePoint(const CueBlock& cue, std::uint64_t cluster, std::uint64_t relative) {
  return ebml::element(
      kCuePointId, ebml::uinteger(kCueTimeId, cue.time, 8) +
                       ebml::element(kCueTrackPositionsId, ebml::uinteger(kCueTrackId, cue.track, 8) +
                                                               ebml::uinteger(kCueClusterPositionId, cluster, 8) +
                                                               ebml::uinteger(kCueRelativePositionId, relative, 8)));
}
// Every CuePoint has the same size: its numbers take 8 bytes, its track a
// size field of one byte.
std::uint64_t cuePointsSize(const std::vector<CueBlock>& cues) {
  return cues.empty() ? 0 : cues.size() * cuePoint(cues.front(), 0, 0).size();
}

// The SeekHead over the elements before the Clusters (ID and size each),
// which follow it in that order.
std::string seekHeadBytes(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& seeks) {
  std::uint64_t body = 0;
  for (const auto& [id, size] : seeks) body += seekEntry(id, 0).size();
  std::uint64_t at = ebml::id(kSeekHeadId).size() + ebml::size(body).size() + body;
  std::string entries;
  for (const auto& [id, size] : seeks) {
    entries += seekEntry(id, at);
    at += size;
  }
  return ebml::element(kSeekHeadId, entries);
}

// Where a block stands in its written Cluster's data.
std::uint64_t relativePosition(const Written& out, std::uint64_t offset) {
  std::uint64_t before = 0;
  for (const Span& span : out.data) {
    if (offset >= span.offset && offset < span.end) return before + (offset - span.offset);
    before += span.end - span.offset;
  }
  return 0;
}

// The Cues, each CuePoint naming its Cluster's position in the Segment's data.
std::string cuesBytes(const std::vector<CueBlock>& cues, const WrittenClusters& written,
                      const std::vector<std::uint64_t>& clusterPosition) {
  if (cues.empty()) return {};
  const std::uint64_t points = cuePointsSize(cues);
  std::string bytes = ebml::id(kCuesId) + ebml::size(points);
  bytes.reserve(bytes.size() + static_cast<std::size_t>(points));
  for (const CueBlock& cue : cues) {
    const std::size_t w = written.index[cue.cluster];
    bytes += cuePoint(cue, clusterPosition[w], relativePosition(written.clusters[w], cue.offset));
  }
  return bytes;
}

// The children that stand in bytes from from to to (offsets in bytes, which
// begin at base in the input), as far as their heads read whole.
std::vector<Child> childrenIn(const std::string& bytes, std::size_t from, std::size_t to, std::uint64_t base) {
  std::vector<Child> children;
  for (std::size_t at = from; at < to;) {
    const auto first = static_cast<std::uint8_t>(bytes[at]);
    const std::size_t idLength = Vint::lengthOf(first);
    if (first == 0 || idLength > 4 || at + idLength >= to || bytes[at + idLength] == 0) break;
    const std::size_t sizeLength = Vint::lengthOf(static_cast<std::uint8_t>(bytes[at + idLength]));
    if (at + idLength + sizeLength > to) break;
    Vint id, size;
    id.assign(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), static_cast<int>(idLength));
    size.assign(reinterpret_cast<const std::uint8_t*>(bytes.data() + at + idLength), static_cast<int>(sizeLength));
    const std::size_t dataAt = at + idLength + sizeLength;
    if (size.isUnknownSize() || size.sizeValue() > to - dataAt) break;
    const std::size_t end = dataAt + static_cast<std::size_t>(size.sizeValue());
    children.push_back({id.value(false), {base + at, base + end}});
    at = end;
  }
  return children;
}

// Where the data of the element at offset (in bytes) begins.
std::size_t dataOf(const std::string& bytes, std::size_t offset) {
  const std::size_t idLength = Vint::lengthOf(static_cast<std::uint8_t>(bytes[offset]));
  return offset + idLength + Vint::lengthOf(static_cast<std::uint8_t>(bytes[offset + idLength]));
}

// The kept parts: copied (none), but for Tags that state the old length
// where damage took part of the input and the Duration shrinks (rewritten,
// or left out: an empty string). In a sound input they state the content's
// own length, whatever the fix counts its last frame as.
std::vector<std::optional<std::string>> keptBytesOf(const FixFacts& facts, const ReadRange& read,
                                                    const FixOptions& options, FixSummary& summary) {
  std::vector<std::optional<std::string>> keptBytes(facts.kept.size());
  const bool shorter = facts.duration && summary.duration + 1 <= *facts.duration;
  if (facts.statisticsTags.empty() || !(facts.damaged || facts.strayBlocks > 0) || !shorter) return keptBytes;
  for (std::size_t k = 0; k < facts.kept.size(); ++k)
    if (facts.kept[k].id == kTagsId)
      keptBytes[k] = tagsWithout(facts.kept[k], facts.statisticsTags, read, options.crc, summary.statisticsLeftOut);
  return keptBytes;
}

}  // namespace

std::optional<std::string> tagsWithout(const Child& tags, const std::vector<Span>& statistics, const ReadRange& read,
                                       bool crc, std::size_t& left) {
  const auto length = static_cast<std::size_t>(tags.span.end - tags.span.offset);
  const std::string bytes = read(tags.span.offset, length);
  if (bytes.size() != length || length < 2) return std::nullopt;  // the input changed: copied as it is
  const std::uint64_t base = tags.span.offset;
  const auto within = [](const Span& inner, const Span& outer) {
    return inner.offset >= outer.offset && inner.end <= outer.end;
  };
  std::map<std::uint64_t, std::string> tagsByOffset;
  std::size_t tagsLeft = 0;
  const std::size_t tagsData = dataOf(bytes, 0);
  for (const Child& tag : childrenIn(bytes, tagsData, length, base)) {
    if (tag.id != kTagId) continue;
    const auto at = static_cast<std::size_t>(tag.span.offset - base);
    const std::size_t tagData = dataOf(bytes, at);
    std::vector<Child> kept;
    std::size_t simpleTags = 0, stale = 0;
    for (const Child& child : childrenIn(bytes, tagData, static_cast<std::size_t>(tag.span.end - base), base)) {
      if (std::any_of(statistics.begin(), statistics.end(),
                      [&](const Span& s) { return s.offset == child.span.offset && within(s, tag.span); })) {
        ++stale;
        continue;
      }
      simpleTags += child.id == kSimpleTagId ? 1 : 0;
      kept.push_back(child);
    }
    left += stale;
    if (stale == 0) {  // as it was
      ++tagsLeft;
      continue;
    }
    if (simpleTags == 0) {
      tagsByOffset[tag.span.offset] = std::string();  // a Tag must hold a SimpleTag
      continue;
    }
    ++tagsLeft;
    const std::string data = bytes.substr(tagData, static_cast<std::size_t>(tag.span.end - base) - tagData);
    tagsByOffset[tag.span.offset] = rebuilt(kTagId, data, base + tagData, kept, 0, std::string(), crc);
  }
  if (tagsLeft == 0) return std::string();  // a Tags must hold a Tag
  const std::string data = bytes.substr(tagsData);
  return rebuilt(kTagsId, data, base + tagsData, childrenIn(bytes, tagsData, length, base), 0, std::string(), crc,
                 tagsByOffset);
}

FixPlan layOutFix(const FixFacts& facts, const ReadRange& read, const FixOptions& options) {
  const WrittenClusters written = writeClusters(facts);
  FixSummary summary{written.clusters.size(), written.sizesSet, durationOf(facts), 0, !facts.keyframes.empty(), 0, 1,
                     written.offsetsLeftOut};
  const std::vector<CueBlock> cues = cueBlocks(facts, written);
  summary.cues = cues.size();
  summary.version = static_cast<unsigned>(std::max({facts.docTypeVersion.value_or(1), std::uint64_t{facts.minver},
                                                    std::uint64_t{cues.empty() ? 1u : kCueRelativePositionVersion}}));
  const std::string header = headerBytes(facts, read, summary.version, options.crc);
  const std::string info = infoBytes(facts, read, summary.duration, options.crc);

  const std::vector<std::optional<std::string>> keptBytes = keptBytesOf(facts, read, options, summary);

  // What comes before the Clusters, then the Clusters' positions in the Segment's data.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seeks{{kInfoId, info.size()}};
  for (std::size_t k = 0; k < facts.kept.size(); ++k) {
    const Child& child = facts.kept[k];
    if (!keptBytes[k] || !keptBytes[k]->empty())
      seeks.emplace_back(child.id, keptBytes[k] ? keptBytes[k]->size() : child.span.end - child.span.offset);
  }
  if (!cues.empty()) {
    const std::uint64_t points = cuePointsSize(cues);
    seeks.emplace_back(kCuesId, ebml::id(kCuesId).size() + ebml::size(points).size() + points);
  }
  summary.seeks = seeks.size();
  const std::string seekHead = seekHeadBytes(seeks);
  std::uint64_t at = seekHead.size();
  for (const auto& [id, size] : seeks) at += size;
  std::vector<std::uint64_t> clusterPosition;
  for (const Written& out : written.clusters) clusterPosition.push_back(std::exchange(at, at + out.size));

  FixPlan plan;
  plan.addBytes(header);
  plan.addBytes(ebml::id(kSegmentId) + ebml::size(at, 8) + seekHead + info);
  for (std::size_t k = 0; k < facts.kept.size(); ++k) {
    if (keptBytes[k])
      plan.addBytes(*keptBytes[k]);
    else
      plan.addCopy(facts.kept[k].span.offset, facts.kept[k].span.end - facts.kept[k].span.offset);
  }
  plan.addBytes(cuesBytes(cues, written, clusterPosition));
  for (const Written& out : written.clusters) {
    for (const FixPiece& piece : out.pieces) {
      if (piece.bytes.empty())
        plan.addCopy(piece.offset, piece.length);
      else
        plan.addBytes(piece.bytes);
    }
  }
  describeFix(facts, summary, plan);
  return plan;
}

}  // namespace tarvok
