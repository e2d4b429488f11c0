// The findings of the damage that the reader reports: one per piece of
// damage, but for the file's end, which makes one cut finding whatever
// number of elements it cuts.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "check/tarvok_findings.h"
#include "check/tarvok_segment_book.h"
#include "tree/tarvok_damage.h"

namespace tarvok {

// The kind of finding that a report of damage makes, in a file of length
// bytes: a zero byte, a stray ID and a lost start are their own; an element
// that claims too much is the file's end (cut) where its container ends
// with the file and no search read on, else an overrun.
FindingKind damageFindingKind(const DamageReport& report, std::uint64_t length);

class DamageFindings {
 public:
  void add(const DamageReport& report);
  // An element that the reader took from offset to end, short of its
  // declared end claimEnd (kNoEnd: none): the file's end lies in it if the
  // file ends there.
  void ended(std::uint64_t offset, std::uint64_t claimEnd, const Definition* definition, std::uint64_t end);
  // Moves the findings, in the order met, to found, with their times from
  // book; length is the file's.
  void finish(std::uint64_t length, const SegmentBook& book, Findings& found);

 private:
  static constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();
  // A report of an element that claims too much, and where its container
  // must end: at the file's end, or before it, as the length decides.
  struct Undecided {
    std::size_t index;  // in met_
    Damage kind;
    std::uint64_t containerEnd;
    std::uint64_t containerClaim;
    std::optional<DamageReport::Claimant> claimant;
  };
  struct Cut {
    std::uint64_t offset;
    const Definition* definition;
  };

  Findings met_;
  std::vector<Undecided> undecided_;
  // The cut elements ending furthest: the file's end lies in them if it is
  // there that the file was cut.
  std::vector<Cut> cuts_;
  std::uint64_t cutsEnd_ = 0;
};

}  // namespace tarvok
