// The plan of a fix: the new EBML header, Segment, SeekHead, Info and Cues,
// the kept parts copied, and every Cluster with a known size.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codec/tarvok_crc32.h"
#include "codec/tarvok_element_ids.h"
#include "codec/tarvok_format.h"
#include "fix/tarvok_ebml_writer.h"
#include "fix/tarvok_fix_planner.h"

namespace tarvok {

namespace {

constexpr unsigned kCueRelativePositionVersion = 4;

using Child = FixPlanner::Child;

// A master's new bytes from its children's (spans of its data, read from
// the input), with the child whose ID is replaced given the bytes
// replacement where it stands (or added at the end), and Voids and CRC-32s
// left out. Its CRC-32 is fresh where its old one matched, or where it had
// none and crc is asked.
std::string rebuilt(std::uint64_t id, const std::string& data, std::uint64_t dataStart,
                    const std::vector<Child>& children, std::uint64_t replaced, const std::string& replacement,
                    bool crc) {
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
    if (child.id == kCrc32Id && k == 0 && bytes.size() == 6) {
      hadCrc = true;
      const std::string rest = data.substr(static_cast<std::size_t>(child.span.end - dataStart));
      const std::uint32_t computed = crc32(0, reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
      std::uint32_t stored = 0;
      for (int b = 3; b >= 0; --b)
        stored = stored << 8 | static_cast<std::uint8_t>(bytes[2 + static_cast<std::size_t>(b)]);
      matched = computed == stored;
      continue;
    }
    if (child.id == kCrc32Id || child.id == kVoidId) continue;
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

}  // namespace

FixPlan FixPlanner::plan(const ReadRange& read, const FixOptions& options) const {
  FixPlan plan;
  // The Clusters written: each as pieces, and the input ranges of its data.
  struct Written {
    std::size_t index;
    std::vector<FixPiece> pieces;
    std::vector<Span> data;    // the input ranges of its data, in order
    std::uint64_t dataAt = 0;  // from the Cluster's first byte to its data
    std::uint64_t size = 0;    // of the whole Cluster as written
  };
  std::vector<Written> written;
  std::vector<std::size_t> writtenIndex(clusters_.size(), SIZE_MAX);
  unsigned sizesSet = 0;
  for (std::size_t c = 0; c < clusters_.size(); ++c) {
    const Cluster& cluster = clusters_[c];
    if (!cluster.whole && cluster.blocks == 0) continue;  // nothing of it is left
    Written out{c, {}, {}, 0, 0};
    const std::uint64_t headLength = cluster.dataStart - cluster.offset;
    const std::uint64_t idLength = headLength - static_cast<std::uint64_t>(cluster.sizeLength);
    out.data = cluster.whole ? std::vector<Span>{{cluster.dataStart, cluster.end}} : cluster.kept;
    std::uint64_t dataSize = 0;
    for (const Span& span : out.data) dataSize += span.end - span.offset;
    if (cluster.whole && !cluster.sizeUnknown) {
      out.pieces.push_back({"", cluster.offset, headLength});  // copied whole
      out.dataAt = headLength;
    } else if (cluster.whole && cluster.sizeLength == 8) {
      // An unknown size 8 bytes wide: only the size field is rewritten.
      out.pieces.push_back({"", cluster.offset, idLength});
      out.pieces.push_back({ebml::size(dataSize, 8), 0, 0});
      out.dataAt = headLength;
    } else {
      out.pieces.push_back({ebml::id(kClusterId) + ebml::size(dataSize, 8), 0, 0});
      out.dataAt = ebml::id(kClusterId).size() + 8;
    }
    if (cluster.sizeUnknown) ++sizesSet;
    for (const Span& span : out.data) out.pieces.push_back({"", span.offset, span.end - span.offset});
    out.size = out.dataAt + dataSize;
    writtenIndex[c] = written.size();
    written.push_back(std::move(out));
  }

  // The Duration: the latest end of any block.
  std::uint64_t latest = latestEnd_;
  for (const auto& [track, times] : lastTimes_)
    latest = std::max(latest, times.first + (times.first - std::min(times.first, times.second)));
  const double duration = static_cast<double>(latest);

  // The Cues: each keyframe of a video track, or each Cluster's first block.
  const bool byKeyframes = !keyframes_.empty();
  std::vector<CueBlock> cues;
  for (const CueBlock& cue : byKeyframes ? keyframes_ : firstBlocks_)
    if (writtenIndex[cue.cluster] != SIZE_MAX) cues.push_back(cue);
  const auto version =
      static_cast<unsigned>(std::max({docTypeVersion_.value_or(1), std::uint64_t{minver_},
                                      std::uint64_t{cues.empty() ? 1u : kCueRelativePositionVersion}}));

  // The EBML header, as it was but for its DocTypeVersion.
  std::string header;
  if (header_.found && header_.whole) {
    const std::string data = read(header_.dataStart, header_.end - header_.dataStart);
    header = rebuilt(kEbmlId, data, header_.dataStart, header_.children, kDocTypeVersionId,
                     ebml::uinteger(kDocTypeVersionId, version), options.crc);
  } else {
    header = ebml::element(kEbmlId, ebml::uinteger(kEbmlVersionId, 1) + ebml::uinteger(kEbmlReadVersionId, 1) +
                                        ebml::uinteger(kMaxIdLengthId, 4) + ebml::uinteger(kMaxSizeLengthId, 8) +
                                        ebml::element(kDocTypeId, docType_.empty() ? "matroska" : docType_) +
                                        ebml::uinteger(kDocTypeVersionId, version) +
                                        ebml::uinteger(kDocTypeReadVersionId, 2));
  }

  // The Info, with the Duration.
  std::string info;
  // No block, no Duration: one of 0 would break its range.
  const std::string durationElement = anyBlock_ ? ebml::float64(kDurationId, duration) : std::string();
  if (info_.found && info_.whole) {
    const std::string data = read(info_.dataStart, info_.end - info_.dataStart);
    info = rebuilt(kInfoId, data, info_.dataStart, info_.children, kDurationId, durationElement, options.crc);
  } else {
    info = ebml::element(kInfoId, ebml::element(kMuxingAppId, "tarvok-fix") +
                                      ebml::element(kWritingAppId, "tarvok-fix") + durationElement);
  }

  // Sizes of what comes before the Clusters; the SeekHead and Cues have
  // numbers of a fixed width, so that their sizes do not hang on positions.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seeks;  // ID, size
  seeks.emplace_back(kInfoId, info.size());
  for (const Child& child : kept_) seeks.emplace_back(child.id, child.span.end - child.span.offset);
  const auto seekEntry = [](std::uint64_t id, std::uint64_t position) {
    return ebml::element(kSeekId,
                         ebml::element(kSeekIdId, ebml::id(id)) + ebml::uinteger(kSeekPositionId, position, 8));
  };
  const auto cuePoint = [](const CueBlock& cue, std::uint64_t cluster, std::uint64_t relative) {
    return ebml::element(
        kCuePointId, ebml::uinteger(kCueTimeId, cue.time, 8) +
                         ebml::element(kCueTrackPositionsId, ebml::uinteger(kCueTrackId, cue.track, 8) +
                                                                 ebml::uinteger(kCueClusterPositionId, cluster, 8) +
                                                                 ebml::uinteger(kCueRelativePositionId, relative, 8)));
  };
  std::uint64_t cuesSize = 0;
  if (!cues.empty()) {
    // Every CuePoint has the same size: its numbers take 8 bytes, its
    // track a size field of one byte.
    const std::uint64_t points = cues.size() * cuePoint(cues.front(), 0, 0).size();
    cuesSize = ebml::id(kCuesId).size() + ebml::size(points).size() + points;
    seeks.emplace_back(kCuesId, cuesSize);
  }
  std::uint64_t seekBody = 0;
  for (const auto& [id, size] : seeks) seekBody += seekEntry(id, 0).size();
  const std::uint64_t seekHeadSize = ebml::id(kSeekHeadId).size() + ebml::size(seekBody).size() + seekBody;

  // Positions in the Segment's data.
  std::string seekHead;
  {
    std::string body;
    std::uint64_t at = seekHeadSize;
    for (const auto& [id, size] : seeks) {
      body += seekEntry(id, at);
      at += size;
    }
    seekHead = ebml::element(kSeekHeadId, body);
  }
  std::uint64_t clusterAt = seekHeadSize;
  for (const auto& [id, size] : seeks) clusterAt += size;
  std::vector<std::uint64_t> clusterPosition(written.size());
  for (std::size_t w = 0; w < written.size(); ++w) {
    clusterPosition[w] = clusterAt;
    clusterAt += written[w].size;
  }
  const std::uint64_t segmentSize = clusterAt;

  std::string cuesBytes;
  if (!cues.empty()) {
    const std::uint64_t points = cues.size() * cuePoint(cues.front(), 0, 0).size();
    cuesBytes = ebml::id(kCuesId) + ebml::size(points);
    cuesBytes.reserve(cuesBytes.size() + static_cast<std::size_t>(points));
    for (const CueBlock& cue : cues) {
      const Written& out = written[writtenIndex[cue.cluster]];
      // Where the block stands in the written Cluster's data.
      std::uint64_t relative = 0;
      std::uint64_t before = 0;
      for (const Span& span : out.data) {
        if (cue.offset >= span.offset && cue.offset < span.end) {
          relative = before + (cue.offset - span.offset);
          break;
        }
        before += span.end - span.offset;
      }
      cuesBytes += cuePoint(cue, clusterPosition[writtenIndex[cue.cluster]], relative);
    }
  }

  // The pieces, in order.
  plan.addBytes(header);
  plan.addBytes(ebml::id(kSegmentId) + ebml::size(segmentSize, 8) + seekHead + info);
  for (const Child& child : kept_) plan.addCopy(child.span.offset, child.span.end - child.span.offset);
  plan.addBytes(std::move(cuesBytes));
  for (const Written& out : written) {
    for (const FixPiece& piece : out.pieces) {
      if (piece.bytes.empty())
        plan.addCopy(piece.offset, piece.length);
      else
        plan.addBytes(piece.bytes);
    }
  }
  describe(plan, written.size(), sizesSet, duration, cues.size(), byKeyframes, seeks.size(), version);
  return plan;
}

}  // namespace tarvok
