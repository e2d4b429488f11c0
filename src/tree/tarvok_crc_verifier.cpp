// CRC-32s verified as the input passes their masters' bytes.
#include "tree/tarvok_crc_verifier.h"

#include <algorithm>

#include "codec/tarvok_crc32.h"
#include "codec/tarvok_element_table.h"

namespace tarvok {

CrcVerifier::CrcVerifier(Input& input, bool deferred) : input_(input), deferred_(deferred) {
  input_.setTap(this, false);
}

CrcVerifier::~CrcVerifier() { input_.setTap(nullptr, false); }

void CrcVerifier::element(const Path& path, const ElementHead& head, std::uint64_t id,
                          const std::optional<std::uint64_t>& value) {
  const OpenContainer* parent = path.parent();
  // A CRC-32 counts only as its container's first child: at its data's start.
  if (id != kCRC32Id || parent == nullptr || head.offset != parent->dataStart) return;
  const OpenContainer& master = *parent;
  if (!value || head.size.isUnknownSize() || head.size.sizeValue() != 4 || master.claimEnd == kNoEnd) return;
  for (int depth = 1; depth < path.level(); ++depth)
    if (path.at(depth).claimEnd < master.claimEnd) return;
  expect(master.offset, master.definition, master.id, *value, head.offset + head.length() + 4, master.claimEnd);
}

void CrcVerifier::expect(std::uint64_t master, const Definition* definition, std::uint64_t id, std::uint64_t value,
                         std::uint64_t from, std::uint64_t end) {
  // Stored little-endian; value reads big-endian.
  const auto big = static_cast<std::uint32_t>(value);
  const std::uint32_t stored = (big >> 24) | ((big >> 8) & 0xFF00u) | ((big << 8) & 0xFF0000u) | (big << 24);
  const Range range{master, definition, id, from, end, stored};
  if (deferred_ && range.end - range.next >= kDeferredBytes) return deferredRanges_.push_back(range);
  if (range.next == range.end) return judge(range);  // no data: its CRC-32 is that of nothing
  ranges_.push_back(range);
  input_.setTapEveryByte(true);
}

std::vector<CrcVerifier::Expected> CrcVerifier::expected() const {
  std::vector<Expected> all;
  all.reserve(deferredRanges_.size());
  for (const Range& range : deferredRanges_)
    all.push_back({{range.master, range.definition, range.id, range.end}, range.next, range.end, range.stored});
  // Passing bytes in order, a master nested in another ends first, and of
  // two that end together the one that began first is judged first.
  std::stable_sort(all.begin(), all.end(), [](const Expected& a, const Expected& b) { return a.end < b.end; });
  return all;
}

std::optional<bool> CrcVerifier::matches(Source& source, const Expected& expected, std::vector<std::uint8_t>& buffer) {
  if (!source.seek(expected.from)) return std::nullopt;
  std::uint32_t crc = 0;
  for (std::uint64_t left = expected.end - expected.from; left > 0;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    const std::size_t got = source.read(buffer.data(), want);
    if (got != want) return std::nullopt;
    crc = crc32(crc, buffer.data(), got);
    left -= got;
  }
  return crc == expected.stored;
}

void CrcVerifier::passed(std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) {
  if (ranges_.empty()) return;
  for (Range& range : ranges_) feed(range, offset, bytes, n);
  // Ranges whose bytes have all come, or that cannot be verified, go.
  ranges_.erase(std::remove_if(ranges_.begin(), ranges_.end(),
                               [](const Range& range) { return range.broken || range.next == range.end; }),
                ranges_.end());
  if (ranges_.empty()) input_.setTapEveryByte(false);
}

void CrcVerifier::feed(Range& range, std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) {
  if (offset > range.next) {
    range.broken = true;
    return;
  }
  if (offset + n <= range.next) return;
  const std::uint64_t take = std::min(offset + n, range.end) - range.next;
  range.crc = crc32(range.crc, bytes + (range.next - offset), static_cast<std::size_t>(take));
  range.next += take;
  if (range.next == range.end) judge(range);
}

void CrcVerifier::judge(const Range& range) {
  if (range.crc != range.stored) mismatches_.push_back({range.master, range.definition, range.id, range.end});
}

}  // namespace tarvok
