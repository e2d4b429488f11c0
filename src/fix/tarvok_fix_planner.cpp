// What the reader's pass tells the fix: the parts kept, the blocks' times,
// the keyframes, the damage.
#include "fix/tarvok_fix_planner.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "codec/tarvok_block_head.h"
#include "codec/tarvok_element_table.h"
#include "codec/tarvok_id_set.h"
#include "codec/tarvok_schema.h"
#include "codec/tarvok_vint.h"
#include "fix/tarvok_ebml_writer.h"
#include "fix/tarvok_fix_layout.h"

namespace tarvok {

namespace {
constexpr std::uint64_t kVideoTrack = 1;

bool isKeptSegmentChild(std::uint64_t id) { return isOneOf(kKeptIds, id); }
bool isBlock(std::uint64_t id) { return isOneOf(kBlockIds, id); }

// The tags that state a length or a count of the whole file, as ffmpeg and
// mkvmerge write them per track: a new Duration makes them false.
bool isStatisticsTag(std::string_view name) {
  name = name.substr(0, name.find('\0'));
  for (const std::string_view stale : {"DURATION", "NUMBER_OF_FRAMES", "NUMBER_OF_BYTES", "BPS",
                                       "_STATISTICS_WRITING_APP", "_STATISTICS_WRITING_DATE_UTC", "_STATISTICS_TAGS"})
    if (name == stale) return true;
  return false;
}
}  // namespace

// Whether an element whose container is parent (null: the top level)
// stands in the Segment the fix writes: in the first Segment, or at the top
// level after it, where a Segment whose size was damaged leaves its
// children; not in a second Segment or after it.
bool FixPlanner::inSegment(const OpenContainer* parent) const {
  if (!facts_.segment.found || facts_.segment.done) return false;
  if (parent == nullptr) return true;
  return parent->id == kSegmentId && parent->offset == facts_.segment.offset;
}

// Whether parent is the Cluster last begun among the Segment's children:
// not one that stands deeper, inside another element (a second file's
// Segment in a Cluster, say), whose children the fix does not copy.
bool FixPlanner::inCluster(const OpenContainer* parent) const {
  return parent != nullptr && parent->id == kClusterId && !facts_.clusters.empty() &&
         parent->offset == facts_.clusters.back().offset;
}

void FixPlanner::element(const Path& path, const ElementHead& head, const Definition* definition,
                         const LeafData& data) {
  const std::uint64_t id = definition != nullptr ? definition->id : head.id.value(false);
  const OpenContainer* parent = path.parent();
  // The versions the output needs: those of the elements it keeps (the
  // SeekHead and Cues are new).
  const bool replaced = parent != nullptr && (parent->id == kSeekHeadId || parent->id == kCuesId);
  // Block after block of one kind: counted once.
  if (definition == nullptr || definition != versionCounted_ || replaced) {
    const Schema& schema = Schema::instance();
    if (const SchemaRow* row = definition != nullptr ? schema.of(definition) : schema.byId(id);
        row != nullptr && !replaced && !row->maxver)
      facts_.minver = std::max(facts_.minver, row->minver);
    versionCounted_ = replaced ? nullptr : definition;
  }
  if (definition != nullptr && definition->type == MASTER) return beginMaster(parent, head, definition);
  leaf(parent, head, id, data);
}

void FixPlanner::beginMaster(const OpenContainer* parent, const ElementHead& head, const Definition* definition) {
  const std::uint64_t id = definition->id;
  const std::uint64_t dataStart = head.offset + head.length();
  if (parent == nullptr && !facts_.segment.found && isOneOf(kSegmentLevelIds, id)) {
    // A Segment's child at the top level before any Segment: the Segment's
    // head was lost. Its children are kept, in a new Segment.
    facts_.segment = FixFacts::Segment{true, FixFacts::kNoEnd, head.offset, true, false, true};
    facts_.damaged = true;
  }
  if (parent == nullptr && id == kEBMLId && !facts_.header.found) {
    facts_.header = FixFacts::Master{true, head.offset, dataStart, 0, false, {}};
  } else if (parent == nullptr && id == kSegmentId && facts_.segment.found) {
    facts_.segment.done = true;  // a second Segment: left out
  } else if (parent == nullptr && id == kSegmentId) {
    facts_.segment.found = true;
    facts_.segment.offset = head.offset;
    facts_.segment.dataStart = dataStart;
    facts_.segment.sizeUnknown = head.size.isUnknownSize();
  } else if (inSegment(parent)) {
    if (id == kInfoId && !facts_.info.found) facts_.info = FixFacts::Master{true, head.offset, dataStart, 0, false, {}};
    if (id == kClusterId) timecodeKept_ = false;
    if (id == kClusterId) {
      facts_.clusters.push_back(
          Cluster{head.offset, dataStart, 0, head.size.length, head.size.isUnknownSize(), false, std::nullopt, {}, 0});
      if (watch_.begun) watch_.begun(facts_, head.offset);
    }
    if (id == kBlockGroupId) ++facts_.strayBlocks;
  } else if (inCluster(parent) && id == kBlockGroupId) {
    inBlockGroup_ = true;
    block_ = Block{};
    block_.offset = head.offset;
    group_ = Group{head.offset, {}, {}};
  } else if (id == kTrackEntryId) {
    pendingTrackNumber_ = 0;
    pendingTrack_ = Track{};
  }
}

// The values and leads the fix needs.
void FixPlanner::leaf(const OpenContainer* parent, const ElementHead& head, std::uint64_t id, const LeafData& data) {
  if (parent == nullptr) return;
  const std::uint64_t parentId = parent->id;
  if (parentId == kEBMLId && id == kDocTypeVersionId && data.number) facts_.docTypeVersion = data.number;
  if (parentId == kEBMLId && id == kDocTypeId && data.text)
    facts_.docType = std::string(data.text->substr(0, data.text->find('\0')));
  // The Segment's own Info: not one that damage left at the top level.
  const bool segmentInfo =
      parentId == kInfoId && facts_.info.found && facts_.info.end == 0 && parent->offset == facts_.info.offset;
  if (segmentInfo && id == kTimecodeScaleId && data.number && *data.number != 0) facts_.timecodeScale = *data.number;
  // A float of 4 or 8 bytes: others hold no Duration.
  const std::uint64_t size = head.size.sizeValue();
  if (segmentInfo && id == kDurationId && data.value && (size == 4 || size == 8))
    facts_.duration = data.value->asDouble();
  if (parentId == kTrackEntryId && data.number) {
    if (id == kTrackNumberId) pendingTrackNumber_ = *data.number;
    if (id == kTrackTypeId) pendingTrack_.type = *data.number;
    if (id == kDefaultDurationId) pendingTrack_.defaultDuration = *data.number;
  }
  if (parentId == kSimpleTagId && id == kTagNameId && data.text && isStatisticsTag(*data.text))
    statisticsTag_ = parent->offset;
  if (inCluster(parent) && id == kTimecodeId && data.number && !facts_.clusters.back().timecode)
    facts_.clusters.back().timecode = data.number;
  const bool simpleBlock = inCluster(parent) && id == kSimpleBlockId;
  const bool groupBlock = parentId == kBlockGroupId && id == kBlockId && inBlockGroup_;
  if ((simpleBlock || groupBlock) && data.lead && !data.lead->empty()) {
    Block& block = block_;
    if (simpleBlock) {
      block = Block{};
      block.offset = head.offset;
    }
    if (const auto lead = readBlockHead(*data.lead)) {
      block.track = lead->track;
      block.relative = lead->time;
      block.key = simpleBlock && (lead->flags & 0x80u) != 0;
      if ((lead->flags & 0x06u) != 0 && data.lead->size() > lead->length())
        block.frames = static_cast<std::uint8_t>((*data.lead)[lead->length()]) + 1u;
      block.known = true;
    }
  }
  if (parentId == kBlockGroupId && inBlockGroup_) {
    if (id == kBlockDurationId && data.number) block_.duration = data.number;
    if (id == kReferenceBlockId) block_.referenced = true;
  }
  if (inSegment(parent) && id == kSimpleBlockId) ++facts_.strayBlocks;
}

void FixPlanner::elementEnd(const Path& path, const ElementEnd& ended) {
  const std::uint64_t end = ended.end;
  const bool whole = ended.whole();
  if (!whole) facts_.allWhole = false;
  const OpenContainer* parent = path.parent();
  const std::uint64_t parentId = parent != nullptr ? parent->id : 0;
  const Span span{ended.offset, end};
  // The children of the EBML header and the Info that the fix rewrites: of
  // those elements themselves, not of others of their kind.
  if (parent != nullptr && facts_.header.found && facts_.header.end == 0 && parent->offset == facts_.header.offset &&
      parentId == kEBMLId)
    facts_.header.children.push_back({ended.id, span});
  if (parent != nullptr && facts_.info.found && facts_.info.end == 0 && parent->offset == facts_.info.offset &&
      parentId == kInfoId)
    facts_.info.children.push_back({ended.id, span});
  if (parent == nullptr && ended.id == kEBMLId && facts_.header.found && facts_.header.end == 0) {
    facts_.header.end = end;
    facts_.header.whole = whole;
  }
  if (inSegment(parent)) {
    if (ended.id == kInfoId && facts_.info.found && facts_.info.end == 0) {
      facts_.info.end = end;
      facts_.info.whole = whole;
    }
    if (isKeptSegmentChild(ended.id) && whole) facts_.kept.push_back({ended.id, span});
    if (ended.id == kClusterId) {
      Cluster& cluster = facts_.clusters.back();
      cluster.end = end;
      cluster.whole = whole && !cluster.misfit;
      if (watch_.ended) watch_.ended(facts_);
    }
    if (isBlock(ended.id) && ended.id != kBlockGroupId && ended.id != kSimpleBlockId) ++facts_.strayBlocks;
    if (isBlock(ended.id)) facts_.strayBytes += end - ended.offset;
  }
  if (ended.id == kTrackEntryId && pendingTrackNumber_ != 0) {
    tracks_[pendingTrackNumber_] = pendingTrack_;
    if (pendingTrackNumber_ < kShortNumbers)
      trackByNumber_[static_cast<std::size_t>(pendingTrackNumber_)] = &tracks_[pendingTrackNumber_];
  }
  if (ended.id == kSimpleTagId && ended.offset == statisticsTag_ && parentId == kTagId && whole)
    facts_.statisticsTags.push_back(span);
  if (inBlockGroup_ && parentId == kBlockGroupId && parent->offset == group_.offset && whole)
    keepGroupChild(ended, span);
  if (inCluster(parent)) endClusterChild(ended, span, whole);
  if (ended.id == kBlockGroupId) inBlockGroup_ = false;
}

// A child of the Cluster being read has ended. A child that the fix must
// leave out though it is whole makes the Cluster a misfit: it is rebuilt
// around the gap, which the changes tell as dropped.
void FixPlanner::endClusterChild(const ElementEnd& ended, Span span, bool whole) {
  Cluster& cluster = facts_.clusters.back();
  // Its offsets, which the copy's new places make false.
  if (ended.id == kPositionId || ended.id == kPrevSizeId) cluster.stale.push_back(span);
  const bool secondTimecode = ended.id == kTimecodeId && timecodeKept_;
  const bool misplaced =
      ended.definition != nullptr && ended.id != kSimpleBlockId && !isOneOf(kClusterChildIds, ended.id);
  if (whole && (secondTimecode || misplaced || (isBlock(ended.id) && !trackDeclared(block_, ended.id)))) {
    cluster.misfit = true;
    facts_.damaged = true;
    return;
  }
  if (!whole && ended.id == kBlockGroupId && ended.offset == group_.offset) return regroup(cluster, ended.end);
  if (!whole) return;
  if (ended.id == kTimecodeId) {
    keep(cluster, span);
    timecodeKept_ = true;
  } else if (isBlock(ended.id)) {
    keep(cluster, span);
    if (ended.id == kBlockGroupId) block_.key = !block_.referenced;
    if (ended.id != kEncryptedBlockId) endBlock(block_, ended.end);
  }
}

// Whether a block names a track that a TrackEntry declared: not where its
// track field is no number, nor where the Tracks declared others. Where no
// Tracks was read there is nothing to hold it to.
bool FixPlanner::trackDeclared(const Block& block, std::uint64_t id) const {
  if (id == kEncryptedBlockId || tracks_.empty()) return true;
  return block.known && trackOf(block.track) != nullptr;
}

const FixPlanner::Track* FixPlanner::trackOf(std::uint64_t number) const {
  if (number < kShortNumbers) return trackByNumber_[static_cast<std::size_t>(number)];
  const auto found = tracks_.find(number);
  return found == tracks_.end() ? nullptr : &found->second;
}

std::pair<std::uint64_t, std::uint64_t>& FixPlanner::lastTimesOf(std::uint64_t number) {
  if (number >= kShortNumbers) return facts_.lastTimes[number];
  auto*& times = lastTimesByNumber_[static_cast<std::size_t>(number)];
  if (times == nullptr) times = &facts_.lastTimes[number];
  return *times;
}

// A whole child of the BlockGroup being read, kept aside where it may stand
// there (not a CRC-32, which its group's loss would make false, nor an
// element of another parent, nor one more than its count allows).
void FixPlanner::keepGroupChild(const ElementEnd& ended, Span span) {
  const Schema& schema = Schema::instance();
  const SchemaRow* row = ended.definition != nullptr ? schema.of(ended.definition) : schema.byId(ended.id);
  if (row == nullptr || row->global || row->parent == nullptr || row->parent->id != kBlockGroupId) return;
  const auto count = std::count(group_.ids.begin(), group_.ids.end(), ended.id);
  if (row->maxOccurs && count >= static_cast<std::ptrdiff_t>(*row->maxOccurs)) return;
  group_.ids.push_back(ended.id);
  group_.children.push_back(span);
}

// A BlockGroup that damage reached: where its Block is whole and of a
// declared track, it is kept as a new group of its sound children, and its
// Cluster rebuilt around it; else it is left out, as the damage took it.
void FixPlanner::regroup(Cluster& cluster, std::uint64_t end) {
  const auto has = [this](std::uint64_t id) { return std::count(group_.ids.begin(), group_.ids.end(), id) != 0; };
  if (!has(kBlockId) || !trackDeclared(block_, kBlockId)) return;
  std::uint64_t size = 0;
  for (const Span& child : group_.children) size += child.end - child.offset;
  // The group's own head stands between what was kept before and its
  // first child, which therefore begins a kept span of its own.
  cluster.regroups.push_back({cluster.kept.size(), group_.offset, ebml::id(kBlockGroupId) + ebml::size(size)});
  for (const Span& child : group_.children) keep(cluster, child);
  cluster.misfit = true;
  facts_.damaged = true;
  ++facts_.regrouped;
  block_.key = !has(kReferenceBlockId);
  endBlock(block_, end);
}

void FixPlanner::keep(Cluster& cluster, Span span) {
  if (!cluster.kept.empty() && cluster.kept.back().end == span.offset)
    cluster.kept.back().end = span.end;
  else
    cluster.kept.push_back(span);
}

// A kept block: its time and end, and whether Cues point at it.
void FixPlanner::endBlock(const Block& block, std::uint64_t) {
  Cluster& cluster = facts_.clusters.back();
  const std::size_t index = facts_.clusters.size() - 1;
  if (!block.known) return;
  const std::int64_t at = static_cast<std::int64_t>(cluster.timecode.value_or(0)) + block.relative;
  const auto time = static_cast<std::uint64_t>(std::max<std::int64_t>(at, 0));
  const Track* track = trackOf(block.track);
  std::optional<std::uint64_t> duration = block.duration;
  if (!duration && track != nullptr && track->defaultDuration != 0)
    duration = track->defaultDuration * block.frames / facts_.timecodeScale;
  facts_.latestEnd = std::max(facts_.latestEnd, time + duration.value_or(0));
  if (!duration) {
    auto& [last, before] = lastTimesOf(block.track);
    before = last;
    last = time;
  }
  facts_.anyBlock = true;
  const CueBlock cue{time, block.track, index, block.offset};
  if (cluster.blocks++ == 0) facts_.firstBlocks.push_back(cue);
  if (block.key && track != nullptr && track->type == kVideoTrack) facts_.keyframes.push_back(cue);
}

FixPlan FixPlanner::plan(const ReadRange& read, const FixOptions& options) const {
  return layOutFix(facts_, read, options, watch_.laidOut && watch_.laidOut());
}

void FixPlanner::damage(const DamageReport& report) {
  facts_.damaged = true;
  facts_.allWhole = false;
  // Bytes skipped outside a Cluster; a Cluster's losses are the gaps
  // between the children it keeps.
  const bool inCluster = report.metIn != nullptr && report.metIn->id == kClusterId;
  if (report.resume && !inCluster && *report.resume > report.offset)
    facts_.losses.push_back({report.offset, *report.resume - report.offset});
}

}  // namespace tarvok
