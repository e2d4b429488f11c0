// Finds what is wrong with a file while the child reader reads it: a Places
// listener, told where each element lies, the values of small leaves, and
// each piece of damage with all that the reader knows of it. It hands each
// to the part that judges it: the damage, the Segments' indexes and notes,
// the CRC-32s, the format's own rules and the Cues against the blocks. Its
// memory grows with the file's Clusters, Cues, Seeks and findings, and
// with its blocks only up to a bound (8 bytes each, for the Cues).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "check/tarvok_cue_rules.h"
#include "check/tarvok_damage_findings.h"
#include "check/tarvok_findings.h"
#include "check/tarvok_rules.h"
#include "check/tarvok_segment_book.h"
#include "codec/tarvok_input.h"
#include "tree/tarvok_crc_verifier.h"
#include "tree/tarvok_places.h"

namespace tarvok {

class Checker : public Places {
 public:
  // Listens to the reading of input. With crc, each CRC-32 that stands
  // first in its master is verified: the input then reads that master's
  // bytes rather than seek over them.
  Checker(Input& input, bool crc);

  void element(const Path& path, const ElementHead& head, const Definition* definition, const LeafData& data) override;
  void elementEnd(const Path& path, const ElementEnd& ending) override;
  void damage(const DamageReport& report) override;
  void report(std::uint64_t, int) override {}
  // A block's lead: its track, flags and lacing head.
  bool wantsLeads() const override { return true; }
  // Chapters, Colour and the rest are judged by the rules as all else.
  bool entersSchemaContainers() const override { return true; }

  // Once the input has been read to its end, which is at length: the
  // findings in file order.
  Findings finish(std::uint64_t length);

 private:
  static constexpr std::size_t kNone = SegmentBook::kNone;

  std::size_t segmentOf(const Path& path) const;
  std::size_t clusterOf(const Path& path) const;
  void beginMaster(const Path& path, const ElementHead& head, const Definition* definition);

  std::unique_ptr<CrcVerifier> crc_;  // null: CRC-32s are not verified
  SegmentBook book_;
  DamageFindings damage_;
  Rules rules_;
  CueRules cues_;
};

}  // namespace tarvok
