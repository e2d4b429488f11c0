// What a fix changes, in words and as JSON.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "codec/tarvok_format.h"
#include "fix/tarvok_fix_planner.h"

namespace tarvok {

namespace {
std::string plural(std::uint64_t count, const char* one, const char* many) {
  return formatCount(count) + " " + (count == 1 ? one : many);
}

// Ticks of a time scale as nanoseconds, within what 64 bits hold (a
// damaged Duration may hold anything, NaN included).
std::uint64_t nanoseconds(double ticks, std::uint64_t scale) {
  const double ns = ticks * static_cast<double>(scale);
  if (!(ns >= 0)) return 0;
  if (ns >= 18446744073709549568.0) return ~std::uint64_t{0};
  return static_cast<std::uint64_t>(ns);
}

std::string jsonString(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') json += '\\';
    json += c;
  }
  return json + "\"";
}
}  // namespace

std::string fixChangeJson(const FixChange& change) {
  std::string json = "{\"kind\":" + jsonString(change.kind) + ",\"message\":" + jsonString(change.message);
  if (change.kind == "dropped" || change.kind == "left-out")
    json += ",\"offset\":" + std::to_string(change.offset) + ",\"bytes\":" + std::to_string(change.bytes);
  return json + "}";
}

// The time, in ns, of the last Cluster that begins at or before offset
// (before), or of the first that begins at or after it.
std::optional<std::uint64_t> FixPlanner::clusterTimeNs(std::uint64_t offset, bool before) const {
  const Cluster* found = nullptr;
  for (const Cluster& cluster : clusters_) {
    if (before ? cluster.offset <= offset : cluster.offset >= offset) {
      found = &cluster;
      if (!before) break;
    }
  }
  if (found == nullptr || !found->timecode) return std::nullopt;
  return *found->timecode * timecodeScale_;
}

// The bytes the fix leaves out to damage: those a search skipped outside a
// Cluster, and the gaps between the children that a damaged Cluster keeps;
// in file order, merged where they touch.
std::vector<FixPlanner::Loss> FixPlanner::allLosses() const {
  std::vector<Loss> losses = losses_;
  for (const Cluster& cluster : clusters_) {
    if (cluster.whole) continue;
    std::uint64_t at = cluster.dataStart;
    for (const Span& span : cluster.kept) {
      if (span.offset > at) losses.push_back({at, span.offset - at, std::nullopt, std::nullopt});
      at = std::max(at, span.end);
    }
    if (cluster.end > at) losses.push_back({at, cluster.end - at, std::nullopt, std::nullopt});
  }
  std::sort(losses.begin(), losses.end(), [](const Loss& a, const Loss& b) { return a.offset < b.offset; });
  std::vector<Loss> merged;
  for (const Loss& loss : losses) {
    if (!merged.empty() && merged.back().offset + merged.back().bytes >= loss.offset) {
      const std::uint64_t end = std::max(merged.back().offset + merged.back().bytes, loss.offset + loss.bytes);
      merged.back().bytes = end - merged.back().offset;
    } else {
      merged.push_back(loss);
    }
  }
  return merged;
}

void FixPlanner::describe(FixPlan& plan, std::size_t clusters, unsigned sizesSet, double duration, std::size_t cues,
                          bool byKeyframes, std::size_t seeks, unsigned version) const {
  auto& changes = plan.changes;
  if (segment_.sizeUnknown || sizesSet > 0) {
    std::string what = segment_.sizeUnknown ? "the Segment" : "";
    if (sizesSet > 0) what += (what.empty() ? "" : " and ") + plural(sizesSet, "Cluster", "Clusters");
    changes.push_back({"sizes", "sizes set for " + what});
  }
  if (!anyBlock_) {
    // Nothing to time.
  } else if (!duration_) {
    changes.push_back({"duration", "Duration " + formatTime(nanoseconds(duration, timecodeScale_)) + " added"});
  } else if (std::fabs(*duration_ - duration) >= 1) {
    changes.push_back({"duration", "Duration " + formatTime(nanoseconds(duration, timecodeScale_)) +
                                       " set, where it was " + formatTime(nanoseconds(*duration_, timecodeScale_))});
  }
  if (cues > 0) {
    changes.push_back({"cues", "Cues written for " + (byKeyframes ? plural(cues, "keyframe", "keyframes")
                                                                  : plural(cues, "Cluster", "Clusters"))});
  }
  changes.push_back({"seekhead", "SeekHead written for " + plural(seeks, "element", "elements")});
  if (version > docTypeVersion_.value_or(1) && header_.found && header_.whole) {
    changes.push_back({"header", "DocTypeVersion raised from " + std::to_string(docTypeVersion_.value_or(1)) + " to " +
                                     std::to_string(version)});
  }
  if (!header_.found || !header_.whole) changes.push_back({"header", "a fresh EBML header written"});
  for (const Loss& loss : allLosses()) {
    std::string words =
        "dropped " + plural(loss.bytes, "damaged byte", "damaged bytes") + " at " + formatCount(loss.offset);
    const auto from = clusterTimeNs(loss.offset, true);
    const auto to = clusterTimeNs(loss.offset + loss.bytes, false);
    if (from || to)
      words += " (" + (from ? formatTime(*from) : std::string("start")) + "\u2013" +
               (to ? formatTime(*to) : std::string("end")) + ")";
    changes.push_back({"dropped", words, loss.offset, loss.bytes});
  }
  if (strayBlocks_ > 0) {
    changes.push_back({"left-out",
                       "left out " + plural(strayBlocks_, "block", "blocks") +
                           " that lost their Cluster's head, and with it their time",
                       0, strayBytes_});
  }
  if (clusters < clusters_.size()) {
    changes.push_back({"left-out", "left out " + plural(clusters_.size() - clusters, "Cluster", "Clusters") +
                                       " that damage left without a block"});
  }
  plan.lost = damaged_ || strayBlocks_ > 0;
}

}  // namespace tarvok
