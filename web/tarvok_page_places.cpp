// The page's records of where things lie.
#include "tarvok_page_places.h"

#include "check/tarvok_damage_findings.h"
#include "codec/tarvok_dictionary.h"
#include "codec/tarvok_schema.h"
#include "tree/tarvok_top_level.h"

namespace tarvok {

namespace {
// A threshold, not a cap: a stream goes out once its buffer has reached this size, so a piece can
// run over by part of a record.
constexpr std::size_t kPiece = std::size_t{1} << 20;
}  // namespace

PagePlaces::PagePlaces(Send send, std::uint64_t length) : send_(std::move(send)), length_(length) {}

PagePlaces::~PagePlaces() {
  // Threshold 0 sends whatever is left, so send and all it refers to must outlive this object.
  for (int stream = 0; stream < kStreams; ++stream) flush(stream, 0);
}

// The file's top level and a Segment's children make the map's regions,
// in its two lanes; kNoLane for other elements.
std::int8_t PagePlaces::laneOf(const Path& path) {
  const int level = path.level();
  if (level == 0) return 0;
  const OpenContainer* parent = path.parent();
  // parent is read at level 1 only; deeper elements fall through to kNoLane by the short circuit.
  return level == 1 && parent->id == kSegmentId ? 1 : kNoLane;
}

void PagePlaces::element(const Path& path, const ElementHead& head, const Definition* definition, const LeafData&) {
  const std::int8_t lane = laneOf(path);
  if (definition == nullptr) {
    // The count before the record is added is that record's index, so this and the mark must come
    // before diagnosticsRecord below.
    if (lane != kNoLane) regionRecord_[lane] = diagnosticsRecords_;
    // Marked unless the format's specifications define it (Colour): a sound file
    // shows no red.
    if (Schema::instance().byId(head.id.value(false)) == nullptr) mark(kUnknown, 0, head.offset, diagnosticsRecords_);
    diagnosticsRecord(head.offset);
    return;
  }
  ++elements_;
  // A folding element's line is its run's, which comes when the run
  // closes: the next tree record.
  if (lane != kNoLane) regionRecord_[lane] = treeRecords_;
  if (!definition->folds()) treeRecord(head.offset, false, 0);
}

void PagePlaces::runFolded(const Path&, std::uint64_t start, std::uint64_t end) {
  treeRecord(start, true, end - start);
}

void PagePlaces::elementEnd(const Path& path, const ElementEnd& ended) {
  const Definition* definition = ended.definition;
  const std::int8_t lane = laneOf(path);
  if (lane == kNoLane) return;
  const std::uint8_t code = definition != nullptr ? Dictionary::instance().codeOf(definition) : 0;
  out_[kRegions].push_back(code);
  out_[kRegions].push_back(static_cast<std::uint8_t>(lane));
  // Regions come as elements end, so a Segment follows its children and its delta is negative:
  // after a child at 5000, a Segment at 40 gives -4960. The unsigned difference wraps, and the
  // cast restores the sign.
  putSigned(kRegions, static_cast<std::int64_t>(ended.offset - previous_[kRegions]));
  previous_[kRegions] = ended.offset;
  put(kRegions, ended.end > ended.offset ? ended.end - ended.offset : 0);
  // One slot per lane is enough: a Segment's children overwrite lane 1 while the Segment's own
  // index waits in lane 0.
  put(kRegions, regionRecord_[lane]);
  flush(kRegions, kPiece);
}

void PagePlaces::damage(const DamageReport& report) {
  reportLine(report.offset, kindCode(damageFindingKind(report, length_)));
  // treeRecords_ is the index that the next tree record will take.
  if (report.resume) mark(kResumed, kindCode(damageFindingKind(report, length_)), *report.resume, treeRecords_);
}

void PagePlaces::report(std::uint64_t offset, int) { reportLine(offset, 0); }

void PagePlaces::reportLine(std::uint64_t offset, std::uint8_t findingKind) {
  mark(kReport, findingKind, offset, diagnosticsRecords_);
  diagnosticsRecord(offset);
}

void PagePlaces::treeRecord(std::uint64_t offset, bool folded, std::uint64_t extent) {
  const auto delta = static_cast<std::int64_t>(offset - previous_[kTree]);
  previous_[kTree] = offset;
  // Zigzag, then the flag in the lowest bit.
  const std::uint64_t zigzag = (static_cast<std::uint64_t>(delta) << 1) ^ static_cast<std::uint64_t>(delta >> 63);
  // A delta of 3 becomes 6, then 12, or 13 if folded; -3 becomes 5, then 10 or 11. The flag tells
  // the reader whether an extent follows.
  put(kTree, zigzag << 1 | (folded ? 1u : 0u));
  if (folded) put(kTree, extent);
  ++treeRecords_;
  flush(kTree, kPiece);
}

void PagePlaces::diagnosticsRecord(std::uint64_t offset) {
  putSigned(kDiagnostics, static_cast<std::int64_t>(offset - previous_[kDiagnostics]));
  previous_[kDiagnostics] = offset;
  ++diagnosticsRecords_;
  flush(kDiagnostics, kPiece);
}

void PagePlaces::mark(Mark kind, std::uint8_t findingKind, std::uint64_t offset, std::uint64_t index) {
  out_[kMarks].push_back(kind);
  out_[kMarks].push_back(findingKind);
  putSigned(kMarks, static_cast<std::int64_t>(offset - previous_[kMarks]));
  previous_[kMarks] = offset;
  put(kMarks, index);
  flush(kMarks, kPiece);
}

void PagePlaces::put(int stream, std::uint64_t value) {
  std::vector<std::uint8_t>& out = out_[stream];
  // Seven bits a byte, lowest first, the high bit set while more follow: 300 gives 0xAC, 0x02.
  // Zero still takes one byte.
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

void PagePlaces::putSigned(int stream, std::int64_t value) {
  // The right shift gives all ones for a negative value, so small magnitudes stay short: -1
  // becomes 1, 1 becomes 2, -2 becomes 3.
  put(stream, (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
}

void PagePlaces::flush(int stream, std::size_t atLeast) {
  std::vector<std::uint8_t>& out = out_[stream];
  // Callers flush only after a whole record, so no piece splits one.
  if (out.empty() || out.size() < atLeast) return;
  send_(stream, out.data(), out.size());
  // The buffer is reused from here on, so send_ must have used or copied the bytes before it
  // returns.
  out.clear();
}

}  // namespace tarvok
