// One input's fix: the pass, then the plan.
#include "fix/tarvok_fix_input.h"

#include <algorithm>
#include <new>

#include "codec/tarvok_element_table.h"
#include "codec/tarvok_output.h"
#include "fix/tarvok_fix_layout.h"
#include "tree/tarvok_crc_verifier.h"
#include "tree/tarvok_listen.h"
#include "tree/tarvok_schema_walk.h"

namespace tarvok {

namespace {
// The planner, with the CRC-32s of what the fix copies verified as the
// reader passes them: those inside Chapters and the like too, which the
// reader walks for the verifier alone; the planner is told what the dump
// reads.
class PlannerAndCrc : public Places {
 public:
  PlannerAndCrc(FixPlanner& planner, CrcVerifier& crc) : planner_(planner), crc_(crc) {}
  void element(const Path& path, const ElementHead& head, const Definition* definition, const LeafData& data) override {
    if (!inWalkedContainer(path)) planner_.element(path, head, definition, data);
    if (head.id.value(false) == kCRC32Id) crc_.element(path, head, kCRC32Id, data.number);
  }
  void elementEnd(const Path& path, const ElementEnd& ended) override {
    if (isWalkedContainerEnd(ended))
      planner_.elementEnd(path, passedOver(ended));
    else if (!inWalkedContainer(path))
      planner_.elementEnd(path, ended);
  }
  void damage(const DamageReport& report) override { planner_.damage(report); }
  void report(std::uint64_t offset, int code) override { planner_.report(offset, code); }
  void runFolded(const Path& path, std::uint64_t start, std::uint64_t end) override {
    planner_.runFolded(path, start, end);
  }
  bool wantsLeads() const override { return planner_.wantsLeads(); }
  bool entersSchemaContainers() const override { return true; }

 private:
  FixPlanner& planner_;
  CrcVerifier& crc_;
};

// Each CRC-32 that does not match and each still to verify, in the order
// their bytes end, with its change's words ready: the facts that date a
// Cluster are gone once the fix is planned.
void listPendingCrcs(const FixFacts& facts, const CrcVerifier& crc, std::vector<PendingCrc>& pending) {
  const auto add = [&](const CrcVerifier::Expected& expected, bool mismatched) {
    FixPlan words;
    describeCrcMismatch(facts, expected.master.offset, expected.master.definition, expected.master.id, words);
    pending.push_back({expected, std::move(words.changes.back()), mismatched});
  };
  for (const CrcVerifier::Mismatch& mismatch : crc.mismatches()) add({mismatch, 0, mismatch.end, 0}, true);
  for (const CrcVerifier::Expected& expected : crc.expected()) add(expected, false);
  std::stable_sort(pending.begin(), pending.end(),
                   [](const PendingCrc& a, const PendingCrc& b) { return a.expected.end < b.expected.end; });
}
}  // namespace

void addCrcMismatch(const PendingCrc& pending, FixPlan& plan) {
  plan.changes.push_back(pending.change);
  plan.damaged = true;
}

FixOutcome fixInput(Input& input, const FixPlanner::ReadRange& read, const FixOptions& options, FixPlan& plan,
                    std::vector<PendingCrc>* pending, const FixPlanner::ClusterWatch& watch) {
  try {
    FixPlanner planner;
    planner.watchClusters(watch);
    CrcVerifier crc(input, pending != nullptr);
    {
      Output nowhere(nullptr);
      PlannerAndCrc listener(planner, crc);
      listen(input, "", nowhere, listener);
    }
    // The bytes the input still holds go to the CRC-32s' verifier too.
    input.syncTap();
    const FixFacts& facts = planner.facts();
    // Not EBML only where nothing EBML was read: an EBML header whose claim
    // swallowed the Segment leaves no Tracks to read.
    if (!planner.hasSegment()) return facts.header.found ? FixOutcome::kNoTracks : FixOutcome::kNotEbml;
    const bool tracks = std::any_of(facts.kept.begin(), facts.kept.end(),
                                    [](const FixFacts::Child& kept) { return kept.id == kTracksId; });
    if (!tracks) return FixOutcome::kNoTracks;
    if (!facts.anyBlock) return FixOutcome::kNoBlocks;
    plan = planner.plan(read, options);
    plan.allWhole = facts.allWhole;
    if (pending != nullptr) {
      listPendingCrcs(facts, crc, *pending);
      return FixOutcome::kPlanned;
    }
    for (const CrcVerifier::Mismatch& mismatch : crc.mismatches())
      describeCrcMismatch(facts, mismatch.offset, mismatch.definition, mismatch.id, plan);
    return FixOutcome::kPlanned;
  } catch (const std::bad_alloc&) {
    return FixOutcome::kMemory;
  }
}

}  // namespace tarvok
