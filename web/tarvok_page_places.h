// Where the elements of a dump lie, in the compact form in which the web
// page keeps them: one record for each line of the dump that stands for a
// place, and the regions and damage of the file's map.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "check/tarvok_findings.h"
#include "tarvok_engine_codes.h"
#include "tree/tarvok_places.h"

namespace tarvok {

// Four streams of records, each flushed in pieces to send(kind, bytes,
// size). Numbers are LEB128 varints; a signed one is zigzag-coded; offsets
// are deltas from the stream's previous offset, which starts at 0 for each
// file.
//   kDiagnostics: one record per report line and per unknown element (its
//     two lines), in the order printed: the offset where it was met.
//   kTree: one record per line of the tree that is an element or a folded
//     run, in the order printed: the offset delta zigzag-coded, shifted left
//     by one, with the folded flag in the lowest bit; for a run, its extent
//     too: from its first element to the end of its last.
//   kRegions: the file's top level and each Segment's children, as each
//     ends: the definition's code (0: unknown), its lane (a byte: 0 for the
//     top level, 1 for a Segment's children), start delta (signed),
//     extent as the reader took it, and the index of its line's record
//     (in kTree; an unknown one's in kDiagnostics).
//   kMarks: each piece of damage, and each element that neither the
//     dictionary nor the format's specifications define: kind (kReport, kUnknown, kResumed); the
//     kind of finding that its damage makes (a byte: tarvok_kind_name's
//     code; 0 for an unknown element and a report that is not damage); the
//     offset delta (signed), and the index of its line's record (a report's
//     and an unknown element's in kDiagnostics, a resumption's in kTree: the
//     element read there).
class PagePlaces : public Places {
 public:
  using Stream = engine_codes::Stream;
  using Mark = engine_codes::Mark;
  using enum engine_codes::Stream;
  using enum engine_codes::Mark;
  using Send = std::function<void(int kind, const std::uint8_t* bytes, std::size_t size)>;

  // length: the file's, which tells the file's end from other damage.
  PagePlaces(Send send, std::uint64_t length);
  ~PagePlaces() override;

  // The code of a finding's kind in the marks: never 0.
  static std::uint8_t kindCode(FindingKind kind) { return static_cast<std::uint8_t>(static_cast<int>(kind) + 1); }

  void element(const Path& path, const ElementHead& head, const Definition* definition, const LeafData& data) override;
  void elementEnd(const Path& path, const ElementEnd& ended) override;
  void damage(const DamageReport& report) override;
  void report(std::uint64_t offset, int code) override;
  void runFolded(const Path& path, std::uint64_t start, std::uint64_t end) override;

  // Elements that the tree keeps.
  double elements() const { return elements_; }

 private:
  static constexpr std::int8_t kNoLane = -1;
  static std::int8_t laneOf(const Path& path);
  void treeRecord(std::uint64_t offset, bool folded, std::uint64_t extent);
  void diagnosticsRecord(std::uint64_t offset);
  void mark(Mark kind, std::uint8_t findingKind, std::uint64_t offset, std::uint64_t index);
  void reportLine(std::uint64_t offset, std::uint8_t findingKind);
  void put(int stream, std::uint64_t value);
  void putSigned(int stream, std::int64_t value);
  void flush(int stream, std::size_t atLeast);

  Send send_;
  std::uint64_t length_;
  std::vector<std::uint8_t> out_[kStreams];
  std::uint64_t previous_[kStreams] = {};  // offsets
  std::uint64_t treeRecords_ = 0;
  std::uint64_t diagnosticsRecords_ = 0;
  // Of the element open in each lane: the record it began at (the tree's,
  // or the diagnostics' for one that the dictionary lacks).
  std::uint64_t regionRecord_[2] = {};
  double elements_ = 0;
};

}  // namespace tarvok
