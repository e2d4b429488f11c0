// What a fix changes, in words and as JSON.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "codec/tarvok_element_table.h"
#include "codec/tarvok_format.h"
#include "codec/tarvok_schema.h"
#include "fix/tarvok_fix_layout.h"

namespace tarvok {

namespace {
std::string plural(std::uint64_t count, const char* one, const char* many) {
  return formatCount(count) + " " + (count == 1 ? one : many);
}

// Ticks of a time scale as nanoseconds, within what 64 bits hold (a
// damaged Duration may hold anything, NaN included).
std::uint64_t nanoseconds(double ticks, std::uint64_t scale) {
  const double ns = ticks * static_cast<double>(scale);
  // Written as a negation so that NaN, which fails every comparison, gives 0 as a negative count
  // does.
  if (!(ns >= 0)) return 0;
  // The largest double below 2^64. A conversion from 2^64 or more would be undefined, so such
  // values stop at the highest 64-bit number.
  if (ns >= 18446744073709549568.0) return ~std::uint64_t{0};
  return static_cast<std::uint64_t>(ns);
}
}  // namespace

std::string fixChangeJson(const FixChange& change) {
  std::string json = "{\"kind\":" + jsonString(change.kind) + ",\"message\":" + jsonString(change.message);
  // The kinds are compared as text, so these spellings must match those that the functions below
  // push. A "crc" change names a place but loses nothing there, and its bytes are 0.
  if (change.kind == "dropped" || change.kind == "left-out" || change.kind == "crc")
    json += ",\"offset\":" + std::to_string(change.offset) + ",\"bytes\":" + std::to_string(change.bytes);
  return json + "}";
}

// The time, in ns, of the last Cluster that begins at or before offset
// (before), or of the first that begins at or after it.
std::optional<std::uint64_t> FixFacts::clusterTimeNs(std::uint64_t offset, bool before) const {
  const Cluster* found = nullptr;
  // Relies on clusters standing in file order: with before, later matches replace earlier ones
  // until the last is left; otherwise the first match ends the search. With Clusters at 100 and
  // 500, offset 300 finds the one at 100 before it and the one at 500 after it.
  for (const Cluster& cluster : clusters) {
    if (before ? cluster.offset <= offset : cluster.offset >= offset) {
      found = &cluster;
      if (!before) break;
    }
  }
  // A Cluster found without a Timecode gives no time; the search does not go on to its neighbour.
  if (found == nullptr || !found->timecode) return std::nullopt;
  return tarvok::clusterTimeNs(*found->timecode, timecodeScale);
}

// The bytes the fix leaves out to damage: those a search skipped outside a
// Cluster, and the gaps between the children that a damaged Cluster keeps;
// in file order, merged where they touch.
namespace {
std::vector<FixFacts::Loss> allLosses(const FixFacts& facts) {
  using Loss = FixFacts::Loss;
  std::vector<Loss> losses = facts.losses;
  for (const FixFacts::Cluster& cluster : facts.clusters) {
    // A Cluster can end whole and still have children left out (misfit). Damage did not take
    // those, so they are not counted as losses.
    if (cluster.whole) continue;
    // The position up to which the Cluster's data is accounted for. With data from 100 to 200 and
    // kept spans 100-130 and 150-180, the losses are 20 bytes at 130 and 20 at 180. A Cluster with
    // nothing kept loses all its data.
    std::uint64_t at = cluster.dataStart;
    for (const FixFacts::Span& span : cluster.kept) {
      if (span.offset > at) losses.push_back({at, span.offset - at});
      // The maximum keeps the position from moving back where a span ends inside an earlier one.
      at = std::max(at, span.end);
    }
    if (cluster.end > at) losses.push_back({at, cluster.end - at});
  }
  // The gaps were appended after the losses outside Clusters, and the merge below compares each
  // loss with the last merged one alone, so it needs them in order.
  std::sort(losses.begin(), losses.end(), [](const Loss& a, const Loss& b) { return a.offset < b.offset; });
  std::vector<Loss> merged;
  for (const Loss& loss : losses) {
    // Equality joins losses that merely touch: 20 bytes at 130 and 10 at 150 become 30 at 130. The
    // maximum in the next step keeps the longer end where one loss lies within the other.
    if (!merged.empty() && merged.back().offset + merged.back().bytes >= loss.offset) {
      const std::uint64_t end = std::max(merged.back().offset + merged.back().bytes, loss.offset + loss.bytes);
      merged.back().bytes = end - merged.back().offset;
    } else {
      merged.push_back(loss);
    }
  }
  return merged;
}

// What the fix did to the Duration, where it did anything.
void durationChange(const FixFacts& facts, double duration, std::vector<FixChange>& changes) {
  if (duration <= 0) {
    // Nothing to time: no Duration is written.
    if (facts.duration && *facts.duration > 0)
      changes.push_back({"duration", "Duration left out, where it was " +
                                         formatTime(nanoseconds(*facts.duration, facts.timecodeScale)) +
                                         ": the blocks kept give no length"});
  } else if (!facts.duration) {
    changes.push_back({"duration", "Duration " + formatTime(nanoseconds(duration, facts.timecodeScale)) + " added"});
  } else if (std::fabs(*facts.duration - duration) >= 1) {
    // A difference of less than one tick gets no entry: 5000.4 against 5000 passes in silence,
    // 5001 does not.
    changes.push_back({"duration", "Duration " + formatTime(nanoseconds(duration, facts.timecodeScale)) +
                                       " set, where it was " +
                                       formatTime(nanoseconds(*facts.duration, facts.timecodeScale))});
  }
}
// What the fix left out whole, or kept of what damage reached.
void leftOutChanges(const FixFacts& facts, const FixSummary& summary, std::vector<FixChange>& changes) {
  if (facts.regrouped > 0) {
    changes.push_back({"left-out", "kept the Block of " + plural(facts.regrouped, "BlockGroup", "BlockGroups") +
                                       " that damage reached, and left out the group's damaged children"});
  }
  if (facts.strayBlocks > 0) {
    // The bytes are a total over the stray blocks, which need not lie together, so the offset is
    // given as 0.
    changes.push_back({"left-out",
                       "left out " + plural(facts.strayBlocks, "block", "blocks") +
                           " that lost their Cluster's head, and with it their time",
                       0, facts.strayBytes});
  }
  if (summary.untimedClusters > 0) {
    changes.push_back({"left-out", "left out " + plural(summary.untimedClusters, "Cluster", "Clusters") +
                                       " whose Timecode damage took, and with it the time of their " +
                                       plural(summary.untimedBlocks, "block", "blocks")});
  }
  // Of 10 Clusters, 7 written and 1 untimed leave 2 without a block. The two counts must not
  // overlap or exceed the Clusters found, or this unsigned difference would wrap.
  if (const std::size_t empty = facts.clusters.size() - summary.clustersWritten - summary.untimedClusters; empty > 0)
    changes.push_back(
        {"left-out", "left out " + plural(empty, "Cluster", "Clusters") + " that damage left without a block"});
}
}  // namespace

// Turns the pass's facts and the layout's counts into the plan's changes, in a fixed order, then
// sets its damage flags. It must run before describeCrcMismatch() on the same plan, because it
// assigns damaged outright and would overwrite what a mismatch had set.
void describeFix(const FixFacts& facts, const FixSummary& summary, FixPlan& plan) {
  const double duration = summary.duration;
  const unsigned version = summary.version;
  auto& changes = plan.changes;
  if (facts.segment.sizeUnknown || summary.sizesSet > 0) {
    std::string what = facts.segment.sizeUnknown ? "the Segment" : "";
    // Reads "the Segment", "3 Clusters" or "the Segment and 3 Clusters".
    if (summary.sizesSet > 0) what += (what.empty() ? "" : " and ") + plural(summary.sizesSet, "Cluster", "Clusters");
    changes.push_back({"sizes", "sizes set for " + what});
  }
  durationChange(facts, duration, changes);
  if (summary.statisticsLeftOut > 0) {
    changes.push_back({"tags", "left out " + plural(summary.statisticsLeftOut, "tag", "tags") +
                                   " of statistics (DURATION, NUMBER_OF_FRAMES and the like) that stated the old "
                                   "length"});
  }
  if (summary.cues > 0) {
    changes.push_back(
        {"cues", "Cues written for " + (summary.byKeyframes ? plural(summary.cues, "keyframe", "keyframes")
                                                            : plural(summary.cues, "Cluster", "Clusters"))});
  }
  // The one entry added without a condition, so a described plan has at least this change.
  changes.push_back({"seekhead", "SeekHead written for " + plural(summary.seeks, "element", "elements")});
  if (summary.offsetsLeftOut > 0) {
    changes.push_back({"offsets", "left out the Position and PrevSize of " +
                                      plural(summary.offsetsLeftOut, "Cluster", "Clusters") +
                                      ", which the copy's new places make false"});
  }
  // A header that states no version counts as version 1. A missing or broken header is left to the
  // next entry, as a fresh one has no old version to raise.
  if (version > facts.docTypeVersion.value_or(1) && facts.header.found && facts.header.whole) {
    changes.push_back({"header", "DocTypeVersion raised from " + std::to_string(facts.docTypeVersion.value_or(1)) +
                                     " to " + std::to_string(version)});
  }
  if (!facts.header.found || !facts.header.whole) changes.push_back({"header", "a fresh EBML header written"});
  if (facts.segment.headLost)
    changes.push_back({"header", "a new Segment written around what stood after its lost head"});
  for (const FixFacts::Loss& loss : allLosses(facts)) {
    std::string words =
        "dropped " + plural(loss.bytes, "damaged byte", "damaged bytes") + " at " + formatCount(loss.offset);
    // The loss is dated by the Clusters around it: the last to begin at or before its first byte,
    // and the first to begin at or after its end. A side without a time reads "start" or "end";
    // with neither, the times are left out.
    const auto from = facts.clusterTimeNs(loss.offset, true);
    const auto to = facts.clusterTimeNs(loss.offset + loss.bytes, false);
    if (from || to)
      words += " (" + (from ? formatTime(*from) : std::string("start")) + "\u2013" +
               (to ? formatTime(*to) : std::string("end")) + ")";
    changes.push_back({"dropped", words, loss.offset, loss.bytes});
  }
  leftOutChanges(facts, summary, changes);
  // Stray blocks count as a loss even where the reader met no damage.
  plan.lost = facts.damaged || facts.strayBlocks > 0;
  plan.damaged = plan.lost;
}

// Adds exactly one change per call: listPendingCrcs() passes an empty plan and takes its last
// change as the words.
void describeCrcMismatch(const FixFacts& facts, std::uint64_t offset, const Definition* definition, std::uint64_t id,
                         FixPlan& plan) {
  const SchemaRow* row = Schema::instance().byId(id);
  // The schema's name serves where the dictionary has no entry for the element.
  const std::string name = definition != nullptr ? definition->name : row != nullptr ? row->name : "element";
  std::string words = "the CRC-32 of the " + name + " at " + formatCount(offset);
  const auto from = facts.clusterTimeNs(offset, true);
  // One byte on, so that a Cluster beginning at offset is not found as its own successor, and the
  // range runs to the next Cluster.
  const auto to = facts.clusterTimeNs(offset + 1, false);
  if (definition != nullptr && definition->id == kClusterId && from)
    words += " (" + formatTime(*from) + "\u2013" + (to ? formatTime(*to) : std::string("end")) + ")";
  plan.changes.push_back({"crc", words + " does not match: its bytes changed, and are copied as they were", offset, 0});
  // Only damaged is set, not lost: the bytes are still copied.
  plan.damaged = true;
}

}  // namespace tarvok
