// The search after damage, and the look for a Cluster's head in stray data.
#include "tree/tarvok_block_chain.h"

#include <algorithm>
#include <cstring>

#include "codec/tarvok_element_table.h"
#include "codec/tarvok_id_set.h"
#include "codec/tarvok_vint.h"
#include "tree/tarvok_top_level.h"

namespace tarvok {

namespace {

// The one-byte IDs that a search looks for, as the bytes that stand for them.
constexpr auto kSimpleBlock = static_cast<std::uint8_t>(kSimpleBlockId);
constexpr auto kBlockGroup = static_cast<std::uint8_t>(kBlockGroupId);
constexpr auto kClusterFirstByte = static_cast<std::uint8_t>(kClusterId >> 24);
// A BlockGroup's Block stands among its first children.
constexpr std::size_t kGroupChildrenBeforeBlock = 8;
// A Block's flags may not set these: the SimpleBlock's reserved bits, and
// in a BlockGroup the keyframe bit as well.
constexpr std::uint8_t kSimpleBlockReserved = 0x70;
constexpr std::uint8_t kBlockReserved = 0xF0;

// The bytes at a place ahead of the input's position, as one look shows
// them: enough for an element's ID and size fields and a block's lead.
struct Sight {
  std::uint8_t bytes[16];
  long long count;  // -1 when the place lies beyond what the input can look ahead to
};

Sight look(Input& input, std::uint64_t ahead) {
  Sight sight{};
  sight.count = input.peek(ahead, sight.bytes, sizeof sight.bytes);
  return sight;
}

// An element's ID and size fields as a sight shows them at its start.
struct SeenHead {
  bool whole = false;  // both fields seen, neither beginning with a zero byte
  std::uint64_t id = 0;
  std::uint64_t length = 0;  // of both fields
  Vint size{};
};

SeenHead headIn(const Sight& sight) {
  SeenHead head;
  const std::uint8_t* bytes = sight.bytes;
  if (sight.count < 2 || bytes[0] == 0) return head;
  const std::size_t idLength = Vint::lengthOf(bytes[0]);
  if (idLength > 4 || sight.count <= static_cast<long long>(idLength) || bytes[idLength] == 0) return head;
  const std::size_t sizeLength = Vint::lengthOf(bytes[idLength]);
  if (sight.count < static_cast<long long>(idLength + sizeLength)) return head;
  Vint id;
  id.assign(bytes, bytes + idLength);
  head.size.assign(bytes + idLength, bytes + idLength + sizeLength);
  head.id = id.value(false);
  head.length = idLength + sizeLength;
  head.whole = true;
  return head;
}

// Where the element whose head stands ahead bytes past the input's position
// ends, counted from the position, when its data ends within the limit
// (and, unless allOnes, its size field is not all ones); else 0.
std::uint64_t endWithin(Input& input, std::uint64_t ahead, const SeenHead& head, bool allOnes = false) {
  if (!head.whole || (!allOnes && head.size.isAllOnes())) return 0;
  const std::uint64_t end = ahead + head.length + head.size.sizeValue();
  return input.reaches(end - 1) ? end : 0;
}

// Whether a block's data of size bytes, from at bytes past the position,
// holds at least 4 bytes, names a track that tracks allows and sets none of
// the reserved flags.
bool soundLead(Input& input, std::uint64_t at, std::uint64_t size, const TrackNumbers& tracks, std::uint8_t reserved) {
  std::uint8_t lead[4];
  if (size < sizeof lead || input.peek(at, lead, sizeof lead) != static_cast<long long>(sizeof lead)) return false;
  return tracks.allows(lead[0]) && (lead[3] & reserved) == 0;
}

// The end of a BlockGroup's child seen at at, when it may stand in a
// BlockGroup and ends by groupEnd; else 0.
std::uint64_t groupChildEnd(Input& input, std::uint64_t at, std::uint64_t groupEnd, SeenHead& child) {
  child = headIn(look(input, at));
  if (!child.whole || !isOneOf(kBlockGroupChildIds, child.id)) return 0;
  const std::uint64_t end = endWithin(input, at, child);
  return end != 0 && end <= groupEnd ? end : 0;
}

// Whether a BlockGroup's data, from from to groupEnd, holds a sound Block
// among its first children, as findReadingPoint asks.
bool soundGroup(Input& input, std::uint64_t from, std::uint64_t groupEnd, const TrackNumbers& tracks) {
  std::uint64_t at = from;
  for (std::size_t k = 0; k < kGroupChildrenBeforeBlock && at < groupEnd; ++k) {
    SeenHead child;
    const std::uint64_t end = groupChildEnd(input, at, groupEnd, child);
    if (end == 0) return false;
    if (child.id == kBlockId) {
      if (!soundLead(input, at + child.length, child.size.sizeValue(), tracks, kBlockReserved)) return false;
      SeenHead next;
      return end == groupEnd || groupChildEnd(input, end, groupEnd, next) != 0;
    }
    at = end;
  }
  return false;
}

// Where a sound block seen ahead bytes past the position ends; else 0.
std::uint64_t soundBlockEnd(Input& input, std::uint64_t ahead, const Sight& sight, const TrackNumbers& tracks) {
  const SeenHead head = headIn(sight);
  if (!head.whole || (head.id != kSimpleBlockId && head.id != kBlockGroupId)) return 0;
  const std::uint64_t end = endWithin(input, ahead, head);
  if (end == 0) return 0;
  const std::uint64_t data = ahead + head.length;
  if (head.id == kSimpleBlockId)
    return soundLead(input, data, head.size.sizeValue(), tracks, kSimpleBlockReserved) ? end : 0;
  return soundGroup(input, data, end, tracks) ? end : 0;
}

bool isTopLevelIdIn(const Sight& sight) {
  if (sight.count < 4) return false;
  const std::uint8_t* b = sight.bytes;
  return isTopLevelId(std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3]);
}

// Whether a block chain begins ahead bytes past the position.
bool isBlockChainAt(Input& input, std::uint64_t ahead, const Sight& sight, const TrackNumbers& tracks) {
  const std::uint64_t end = soundBlockEnd(input, ahead, sight, tracks);
  if (end == 0) return false;
  const Sight next = look(input, end);
  if (next.count == 0) return true;  // the limit, or the end, exactly
  if (isTopLevelIdIn(next)) {
    const SeenHead head = headIn(next);
    return head.whole && (head.size.isUnknownSize() || endWithin(input, end, head) != 0);
  }
  const SeenHead head = headIn(next);
  if (head.whole && head.id == kVoidId) return endWithin(input, end, head) != 0;
  return soundBlockEnd(input, end, next, tracks) != 0;
}

bool mayBeginReadingPoint(std::uint8_t byte) { return (byte >> 4) == 1 || byte == kSimpleBlock || byte == kBlockGroup; }

// Whether the search stops ahead bytes past the position, where sight shows.
bool isReadingPointAt(Input& input, std::uint64_t ahead, const Sight& sight, const TrackNumbers& tracks) {
  return (sight.bytes[0] >> 4) == 1 ? isTopLevelIdIn(sight) : isBlockChainAt(input, ahead, sight, tracks);
}

// Whether a sound Cluster head begins ahead bytes past the position.
bool isClusterHeadAt(Input& input, std::uint64_t ahead, const Sight& sight) {
  const SeenHead cluster = headIn(sight);
  if (!cluster.whole || cluster.id != kClusterId) return false;
  // A size of 1 to 4 bytes all ones is a plain number, as the reader takes it.
  if (!cluster.size.isUnknownSize() && endWithin(input, ahead, cluster, true) == 0) return false;
  std::uint64_t at = ahead + cluster.length;
  SeenHead child = headIn(look(input, at));
  if (child.whole && (child.id == kCRC32Id || child.id == kVoidId)) {
    at = endWithin(input, at, child, true);
    if (at == 0) return false;
    child = headIn(look(input, at));
  }
  const std::uint64_t length = child.size.sizeValue();
  return child.whole && child.id == kTimecodeId && length >= 1 && length <= 8 && endWithin(input, at, child) != 0;
}

// What a scan ahead sees at a place: from the window it reads through
// where that holds a whole sight, else by a look of its own.
template <class Test>
std::optional<std::uint64_t> scanAhead(Input& input, std::uint64_t ahead, std::uint64_t to, std::uint64_t& reached,
                                       Test isFound) {
  reached = ahead;
  std::uint8_t window[4096];  // small: the reader may stand deep in its recursion
  for (std::uint64_t at = ahead; at < to;) {
    const long long got =
        input.peek(at, window, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof window, to - at)));
    if (got <= 0) return std::nullopt;
    reached = at + static_cast<std::uint64_t>(got);
    const auto count = static_cast<std::size_t>(got);
    for (std::size_t k = 0; k < count; ++k) {
      Sight sight;
      if (k + sizeof sight.bytes <= count) {
        std::memcpy(sight.bytes, window + k, sizeof sight.bytes);
        sight.count = static_cast<long long>(sizeof sight.bytes);
      } else {
        sight = look(input, at + k);
      }
      if (isFound(at + k, sight)) return at + k;
    }
    at += count;
  }
  return std::nullopt;
}

}  // namespace

bool soundHeadAhead(Input& input, std::uint64_t ahead, std::uint64_t limit) {
  const Sight sight = look(input, ahead);
  if (sight.count < 0) return true;
  const SeenHead head = headIn(sight);
  if (!head.whole || (!isOneOf(kClusterChildIds, head.id) && !isTopLevelId(head.id))) return false;
  if (head.size.isUnknownSize()) return true;
  const std::uint64_t at = input.position() + ahead + head.length;
  return head.size.sizeValue() <= limit - std::min(limit, at);
}

bool findReadingPoint(Input& input, const TrackNumbers& tracks) {
  for (int byte = input.get(); byte >= 0; byte = input.get()) {
    if (mayBeginReadingPoint(static_cast<std::uint8_t>(byte))) {
      input.unread(1);
      if (isReadingPointAt(input, 0, look(input, 0), tracks)) return true;
      input.get();
    }
  }
  return false;
}

std::optional<std::uint64_t> findReadingPointAhead(Input& input, std::uint64_t ahead, std::uint64_t to,
                                                   const TrackNumbers& tracks, std::uint64_t& reached) {
  return scanAhead(input, ahead, to, reached, [&](std::uint64_t at, const Sight& sight) {
    return mayBeginReadingPoint(sight.bytes[0]) && isReadingPointAt(input, at, sight, tracks);
  });
}

std::optional<std::uint64_t> findClusterHeadAhead(Input& input, std::uint64_t ahead, std::uint64_t to,
                                                  std::uint64_t& reached) {
  return scanAhead(input, ahead, to, reached, [&](std::uint64_t at, const Sight& sight) {
    return sight.bytes[0] == kClusterFirstByte && isClusterHeadAt(input, at, sight);
  });
}

}  // namespace tarvok
