// The layout of a fix: the new EBML header, Segment, SeekHead, Info and
// Cues, the kept parts copied, and every Cluster with a known size.
#include "fix/tarvok_fix_layout.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/tarvok_element_table.h"
#include "fix/tarvok_ebml_writer.h"
#include "fix/tarvok_fix_index.h"
#include "fix/tarvok_fix_rewrite.h"

namespace tarvok {

namespace {

constexpr unsigned kCueRelativePositionVersion = 4;

using Child = FixFacts::Child;
using Span = FixFacts::Span;
using CueBlock = FixFacts::CueBlock;

// A Cluster as written: where its data begins, and its size. Its pieces
// are made again from its facts where they are needed (visitData), so that
// nothing is held for each Cluster but these.
struct Written {
  std::size_t index;         // in facts.clusters
  std::uint64_t dataAt = 0;  // from the Cluster's first byte to its data
  std::uint64_t size = 0;    // of the whole Cluster as written
};
struct WrittenClusters {
  std::vector<Written> clusters;
  std::vector<std::size_t> index;  // by the facts' index: the written one's, or SIZE_MAX
  unsigned sizesSet = 0;
  unsigned offsetsLeftOut = 0;                 // whole Clusters whose Position or PrevSize was left out
  std::size_t untimed = 0, untimedBlocks = 0;  // Clusters left out without a Timecode, and their blocks
};

// Whether a Cluster's head is copied as it was: its data is copied whole
// and its size is known. Else it gets a new head: its ID and an 8-byte
// size, as long as the old head where that was 8 bytes wide (so that a copy
// of the Clusters can go whole, the new heads written over it); new bytes
// rather than a copy of the ID, since a browser pays for each slice of its
// input.
bool headCopied(const FixFacts::Cluster& cluster) {
  return cluster.whole && cluster.stale.empty() && !cluster.sizeUnknown;
}
std::uint64_t headLengthOf(const FixFacts::Cluster& cluster) {
  return headCopied(cluster) ? cluster.dataStart - cluster.offset : ebml::id(kClusterId).size() + 8;
}

// Visits a written Cluster's data in order: each new BlockGroup head kept
// in it (head(regroup)) and each range of the input (copy(span)). A whole
// Cluster's data is its own, less its stale offsets; a damaged one's, its
// sound children.
template <typename Head, typename Copy>
void visitData(const FixFacts::Cluster& cluster, Head&& head, Copy&& copy) {
  if (cluster.whole) {
    std::uint64_t at = cluster.dataStart;
    for (const Span& out : cluster.stale) {
      if (out.offset > at) copy(Span{at, out.offset});
      at = std::max(at, out.end);
    }
    if (cluster.end > at) copy(Span{at, cluster.end});
    return;
  }
  std::size_t group = 0;
  for (std::size_t k = 0; k < cluster.kept.size(); ++k) {
    for (; group < cluster.regroups.size() && cluster.regroups[group].before == k; ++group)
      head(cluster.regroups[group]);
    copy(cluster.kept[k]);
  }
}

// Adds a written Cluster to plan: its head, its data and the new heads of
// the BlockGroups kept in it.
void addCluster(const FixFacts::Cluster& cluster, const Written& out, FixPlan& plan) {
  if (headCopied(cluster))
    plan.addCopy(cluster.offset, out.dataAt);
  else
    plan.addBytes(ebml::id(kClusterId) + ebml::size(out.size - out.dataAt, 8));
  visitData(
      cluster, [&plan](const FixFacts::Regroup& group) { plan.addBytes(group.head); },
      [&plan](const Span& span) { plan.addCopy(span.offset, span.end - span.offset); });
}

// A Cluster as written, where it keeps something: a whole one as it was
// (but for its stale offsets), a damaged one as its sound children. None
// where nothing of it is left, or it holds nothing (an empty Cluster would
// lack the Timecode it must hold), or damage took its Timecode (its blocks'
// times are not known).
std::optional<Written> writtenOf(const FixFacts::Cluster& cluster, std::size_t index) {
  if (!cluster.timecode || (!cluster.whole && cluster.blocks == 0)) return std::nullopt;
  std::uint64_t dataSize = 0;
  visitData(
      cluster, [&dataSize](const FixFacts::Regroup& group) { dataSize += group.head.size(); },
      [&dataSize](const Span& span) { dataSize += span.end - span.offset; });
  const std::uint64_t dataAt = headLengthOf(cluster);
  return Written{index, dataAt, dataAt + dataSize};
}

// Every Cluster that keeps something.
WrittenClusters writeClusters(const FixFacts& facts) {
  WrittenClusters written;
  written.index.assign(facts.clusters.size(), SIZE_MAX);
  for (std::size_t c = 0; c < facts.clusters.size(); ++c) {
    const FixFacts::Cluster& cluster = facts.clusters[c];
    std::optional<Written> out = writtenOf(cluster, c);
    if (!out) {
      // Its Timecode lost to damage, though it holds blocks.
      if (!cluster.timecode && cluster.blocks > 0) {
        ++written.untimed;
        written.untimedBlocks += cluster.blocks;
      }
      continue;
    }
    if (cluster.whole && !cluster.stale.empty()) ++written.offsetsLeftOut;
    if (cluster.sizeUnknown) ++written.sizesSet;
    written.index[c] = written.clusters.size();
    written.clusters.push_back(*out);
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
    return rebuiltMaster(kEBMLId, data, header.dataStart, header.children, kDocTypeVersionId,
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
    return rebuiltMaster(kInfoId, data, info.dataStart, info.children, kDurationId, durationElement, crc);
  }
  return ebml::element(kInfoId, ebml::element(kMuxingAppId, "tarvok-fix") + ebml::element(kWritingAppId, "tarvok-fix") +
                                    durationElement);
}

// Where a block stands in its written Cluster's data: its group's new head,
// or its place in a range of the input.
std::uint64_t relativePosition(const FixFacts::Cluster& cluster, std::uint64_t offset) {
  std::uint64_t before = 0;
  std::optional<std::uint64_t> found;
  visitData(
      cluster,
      [&](const FixFacts::Regroup& group) {
        if (!found && group.at == offset) found = before;
        before += group.head.size();
      },
      [&](const Span& span) {
        if (!found && offset >= span.offset && offset < span.end) found = before + (offset - span.offset);
        before += span.end - span.offset;
      });
  return found.value_or(0);
}

// The Cues, each CuePoint naming its Cluster's position in the Segment's
// data.
std::string cuesBytes(const FixFacts& facts, const std::vector<CueBlock>& cues, const WrittenClusters& written,
                      const std::vector<std::uint64_t>& clusterPosition) {
  if (cues.empty()) return {};
  CuePoints points;
  const std::uint64_t size = cues.size() * points.size();
  std::string bytes = ebml::id(kCuesId) + ebml::size(size);
  bytes.reserve(bytes.size() + static_cast<std::size_t>(size));
  for (const CueBlock& cue : cues) {
    points.append(bytes, cue.time, cue.track, clusterPosition[written.index[cue.cluster]],
                  relativePosition(facts.clusters[cue.cluster], cue.offset));
  }
  return bytes;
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

// Whether a kept part goes before the Clusters: the Tracks, and what stood
// before the first Cluster but Tags, which may be rewritten once every block
// is known. The rest follows the Cues. So the front's size is known as soon
// as the first Cluster begins, and a copy of the Clusters can start then.
bool goesInFront(const FixFacts& facts, const Child& child) {
  if (child.id == kTracksId) return true;
  return child.id != kTagsId && (facts.clusters.empty() || child.span.offset < facts.clusters.front().offset);
}

// The parts before the Clusters but the SeekHead: the EBML header, the
// Info, and the kept parts that go in front.
struct Front {
  std::string header, info;
  std::vector<std::size_t> kept;  // indices in facts.kept
  std::uint64_t keptSize = 0;
};
Front frontOf(const FixFacts& facts, const ReadRange& read, const FixOptions& options, unsigned version,
              double duration) {
  Front front{headerBytes(facts, read, version, options.crc), infoBytes(facts, read, duration, options.crc), {}, 0};
  for (std::size_t k = 0; k < facts.kept.size(); ++k) {
    if (!goesInFront(facts, facts.kept[k])) continue;
    front.kept.push_back(k);
    front.keptSize += facts.kept[k].span.end - facts.kept[k].span.offset;
  }
  return front;
}

// The front SeekHead: a Seek for the Info, each kept part in front and the
// Cues, then one slot for what follows the Cues: a Seek for the one element
// there, or for a second SeekHead over several, or a Void of a Seek's size
// where none follows, so that its size does not hang on what follows the
// Clusters. Positions are in the Segment's data.
using Seeks = std::vector<std::pair<std::uint64_t, std::uint64_t>>;  // ID and position
std::string seekHeadBytes(const Seeks& seeks, bool slot) {
  std::string entries;
  for (const auto& [id, position] : seeks) entries += seekEntry(id, position);
  if (slot) {  // a Void of a Seek's size: its ID, a size byte, zeros
    const std::size_t seekSize = seekEntry(kInfoId, 0).size();
    entries += ebml::id(kVoidId) + ebml::size(seekSize - 2, 1) + std::string(seekSize - 2, '\0');
  }
  return ebml::element(kSeekHeadId, entries);
}
// Its size, which the positions do not change: a Seek for the Info, for
// each kept part in front and for the Cues where there are Cues, and the
// slot.
std::uint64_t seekHeadSize(const Front& front, bool cues) {
  const std::size_t seeks = 1 + front.kept.size() + (cues ? 1 : 0) + 1;
  return seekHeadBytes(Seeks(seeks, {kInfoId, 0}), false).size();
}

// What follows the Cues: the kept parts that do not go in front, each
// copied or rewritten (the Tags), and the SeekHead over them where they are
// several.
struct Back {
  std::vector<std::pair<std::size_t, std::uint64_t>> kept;  // index in facts.kept, and size
  std::uint64_t size = 0;
};
Back backOf(const FixFacts& facts, const std::vector<std::optional<std::string>>& keptBytes) {
  Back back;
  for (std::size_t k = 0; k < facts.kept.size(); ++k) {
    if (goesInFront(facts, facts.kept[k]) || (keptBytes[k] && keptBytes[k]->empty())) continue;
    const std::uint64_t size = keptBytes[k] ? keptBytes[k]->size() : facts.kept[k].span.end - facts.kept[k].span.offset;
    back.kept.emplace_back(k, size);
    back.size += size;
  }
  return back;
}

void addKept(const FixFacts& facts, const std::vector<std::optional<std::string>>& keptBytes, std::size_t k,
             FixPlan& plan) {
  if (keptBytes[k])
    plan.addBytes(*keptBytes[k]);
  else
    plan.addCopy(facts.kept[k].span.offset, facts.kept[k].span.end - facts.kept[k].span.offset);
}

// The DocTypeVersion the output needs: 4 where it holds Cues, for their
// CueRelativePosition.
unsigned versionOf(const FixFacts& facts, bool cues) {
  return static_cast<unsigned>(std::max({facts.docTypeVersion.value_or(1), std::uint64_t{facts.minver},
                                         std::uint64_t{cues ? kCueRelativePositionVersion : 1u}}));
}

}  // namespace

void layOutCluster(const FixFacts::Cluster& cluster, FixPlan& plan) {
  if (const std::optional<Written> out = writtenOf(cluster, 0)) addCluster(cluster, *out, plan);
}

std::uint64_t fixFrontSize(const FixFacts& facts, const ReadRange& read, const FixOptions& options) {
  // A Duration and Cues, as every fix of a file with blocks gives.
  const Front front = frontOf(facts, read, options, versionOf(facts, true), 1.0);
  return front.header.size() + ebml::id(kSegmentId).size() + 8 + seekHeadSize(front, true) + front.info.size() +
         front.keptSize;
}

FixPlan layOutFix(const FixFacts& facts, const ReadRange& read, const FixOptions& options, bool clustersLaidOut) {
  const WrittenClusters written = writeClusters(facts);
  FixSummary summary{written.clusters.size(), written.sizesSet, durationOf(facts), 0, !facts.keyframes.empty(), 0, 1,
                     written.offsetsLeftOut};
  summary.untimedClusters = written.untimed;
  summary.untimedBlocks = written.untimedBlocks;
  const std::vector<CueBlock> cues = cueBlocks(facts, written);
  summary.cues = cues.size();
  summary.version = versionOf(facts, !cues.empty());
  const Front front = frontOf(facts, read, options, summary.version, summary.duration);
  const std::vector<std::optional<std::string>> keptBytes = keptBytesOf(facts, read, options, summary);
  const Back back = backOf(facts, keptBytes);

  // The positions in the Segment's data: the front, the Clusters, the Cues,
  // what follows them.
  std::uint64_t at = seekHeadSize(front, !cues.empty());
  Seeks seeks{{kInfoId, std::exchange(at, at + front.info.size())}};
  for (const std::size_t k : front.kept)
    seeks.emplace_back(facts.kept[k].id, std::exchange(at, at + facts.kept[k].span.end - facts.kept[k].span.offset));
  std::vector<std::uint64_t> clusterPosition;
  for (const Written& out : written.clusters) clusterPosition.push_back(std::exchange(at, at + out.size));
  const std::string cuesElement = cuesBytes(facts, cues, written, clusterPosition);
  if (!cues.empty()) seeks.emplace_back(kCuesId, at);
  at += cuesElement.size();
  Seeks backSeeks;
  for (const auto& [k, size] : back.kept) backSeeks.emplace_back(facts.kept[k].id, std::exchange(at, at + size));
  const std::string backSeekHead = backSeeks.size() > 1 ? seekHeadBytes(backSeeks, false) : std::string();
  if (backSeeks.size() == 1) seeks.push_back(backSeeks.front());
  if (backSeeks.size() > 1) seeks.emplace_back(kSeekHeadId, at);
  at += backSeekHead.size();
  summary.seeks = seeks.size() + (backSeeks.size() > 1 ? backSeeks.size() - 1 : 0);

  FixPlan plan;
  // Two pieces for each Cluster, most often: moved once each, not again as
  // the list grows.
  if (!clustersLaidOut) plan.pieces.reserve(2 * written.clusters.size() + front.kept.size() + back.kept.size() + 8);
  plan.addBytes(front.header);
  plan.addBytes(ebml::id(kSegmentId) + ebml::size(at, 8) + seekHeadBytes(seeks, backSeeks.empty()) + front.info);
  for (const std::size_t k : front.kept) addKept(facts, keptBytes, k, plan);
  plan.seal();
  plan.clustersFrom = plan.pieces.size();
  plan.clusterCount = written.clusters.size();
  plan.clustersLaidOut = clustersLaidOut;
  for (const Written& out : written.clusters) {
    if (clustersLaidOut)
      plan.clustersBytes += out.size;
    else
      addCluster(facts.clusters[out.index], out, plan);
  }
  plan.seal();
  plan.clustersTo = plan.pieces.size();
  plan.addBytes(cuesElement);
  for (const auto& [k, size] : back.kept) addKept(facts, keptBytes, k, plan);
  plan.addBytes(backSeekHead);
  describeFix(facts, summary, plan);
  return plan;
}

}  // namespace tarvok
