// Which damage makes a container search, and the search.
#include "tree/tarvok_recovery.h"

#include <vector>

#include "codec/tarvok_vint.h"
#include "tree/tarvok_top_level.h"

namespace tarvok {

Recovery::Recovery(const Definition* container) : kind_(Kind::kOther) {
  if (container == nullptr)
    kind_ = Kind::kFile;
  else if (container->id == kSegmentId)
    kind_ = Kind::kSegment;
  else if (container->id == kClusterId)
    kind_ = Kind::kCluster;
}

Damage Recovery::pastEnd(const Definition* child, bool containerSizeUnknown, bool fileIsEbml) const {
  const bool searched = kind_ == Kind::kSegment || (isFile() && fileIsEbml);
  if (child == nullptr && !containerSizeUnknown && searched) return Damage::kUnknownPastEnd;
  if (kind_ == Kind::kCluster && (child == nullptr || child->type != MASTER)) return Damage::kLeafPastEnd;
  return Damage::kNone;
}

bool Recovery::searchesAfter(Damage damage, bool fileIsEbml) const {
  switch (damage) {
    case Damage::kOutOfPlace:
      return kind_ == Kind::kCluster;
    case Damage::kZeroByte:
      return kind_ == Kind::kSegment || kind_ == Kind::kCluster || (isFile() && fileIsEbml);
    case Damage::kStrayId:
    case Damage::kUnknownPastEnd:
      return kind_ == Kind::kSegment || (isFile() && fileIsEbml);
    case Damage::kLeafPastEnd:
      // From the leaf's data, where the next block stands when the leaf's
      // size is wrong. A container child has read that data as its own
      // children: there is no search after it.
      return kind_ == Kind::kCluster;
    default:
      return false;
  }
}

bool isClusterChildId(std::uint64_t id) { return isOneOf(kClusterChildIds, id); }

bool endsAmissInCluster(Input& input, bool sizeUnknown, std::uint64_t dataSize, std::uint64_t limit) {
  if (sizeUnknown) return true;
  const std::uint64_t room = limit - std::min(limit, input.position());
  return dataSize > room || (dataSize < room && !soundHeadAhead(input, dataSize, limit));
}

Damage outOfPlaceInCluster(Input& input, std::uint64_t id, const Definition* definition, bool sizeUnknown,
                           std::uint64_t dataSize, std::uint64_t limit) {
  if (definition != nullptr) return isClusterChildId(id) ? Damage::kNone : Damage::kOutOfPlace;
  // An unknown element of unknown size may run to the Cluster's end.
  if (sizeUnknown) return Damage::kNone;
  return endsAmissInCluster(input, false, dataSize, limit) ? Damage::kOutOfPlace : Damage::kNone;
}

bool holds(Input& input, std::uint64_t size) {
  if (size == 0) return true;
  if (input.hasLength()) return size <= input.remaining();
  return input.reaches(std::min(size, Input::kLookAhead) - 1);
}

namespace {

constexpr auto kCrc32 = static_cast<std::uint8_t>(kCRC32Id);
constexpr auto kVoid = static_cast<std::uint8_t>(kVoidId);
constexpr auto kSegmentFirstByte = static_cast<std::uint8_t>(kSegmentId >> 24);

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// Whether a lost start's Segment begins at window[at]; the window holds the
// input's bytes from its position on, count of them.
bool isLostSegment(Input& input, const std::uint8_t* window, std::size_t count, std::size_t at) {
  if (count - at < 5 || bigEndian32(window + at) != kSegmentId || window[at + 4] == 0) return false;
  const std::size_t dataAt = at + 4 + Vint::lengthOf(window[at + 4]);
  if (dataAt > count) return false;
  Vint size;
  size.assign(window + at + 4, window + dataAt);
  if (!size.isUnknownSize() && !holds(input, dataAt + size.sizeValue())) return false;
  if (dataAt < count && (window[dataAt] == kVoid || window[dataAt] == kCrc32)) return true;
  return count - dataAt >= 4 && isSegmentLevelId(bigEndian32(window + dataAt));
}

}  // namespace

std::uint64_t findLostSegment(Input& input, std::uint64_t from) {
  if (from >= kLostStartLook) return 0;
  const auto back = static_cast<unsigned>(input.position() - from);
  input.unread(back);
  // A Segment's ID, size field and first child's ID take at most 16 bytes.
  std::vector<std::uint8_t> window(static_cast<std::size_t>(kLostStartLook - from) + 16);
  const long long peeked = input.peek(0, window.data(), window.size());
  const std::size_t count = peeked > 0 ? static_cast<std::size_t>(peeked) : 0;
  std::uint64_t found = 0;
  for (std::size_t at = 0; from + at < kLostStartLook && at < count; ++at) {
    if (window[at] == kSegmentFirstByte && isLostSegment(input, window.data(), count, at)) {
      found = from + at;
      break;
    }
  }
  input.skip(back);
  return found;
}

}  // namespace tarvok
