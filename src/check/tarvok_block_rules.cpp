// A block's head against RFC 9559's Block Structure, SimpleBlock
// Structure and Block Lacing, from the lead bytes the reader tells: its
// track, its flags, and where its lacing head fits in them, its frames'
// sizes against its data.
#include <optional>
#include <utility>

#include "check/tarvok_rule_codes.h"
#include "check/tarvok_rules.h"
#include "codec/tarvok_block_head.h"
#include "codec/tarvok_element_table.h"
#include "codec/tarvok_vint.h"

namespace tarvok {

namespace {
constexpr std::uint8_t kSimpleBlockReserved = 0x70;  // bits 1 to 3
constexpr std::uint8_t kBlockReserved = 0xF0;        // bits 0 to 3
enum Lacing { kNoLacing = 0, kXiph = 1, kFixed = 2, kEbml = 3 };

// The sum of the sizes that a Xiph lacing head of count frames gives (all
// but the last frame's), and the head's length; none where it runs past
// the lead.
std::optional<std::pair<std::uint64_t, std::size_t>> xiphSizes(const std::uint8_t* lead, std::size_t count,
                                                               std::size_t frames) {
  std::uint64_t sum = 0;
  std::size_t at = 0;
  for (std::size_t frame = 0; frame + 1 < frames; ++frame) {
    std::uint64_t size = 0;
    do {
      if (at >= count) return std::nullopt;
      size += lead[at];
    } while (lead[at++] == 0xFF);
    sum += size;
  }
  return std::make_pair(sum, at);
}

// The same for an EBML lacing head: the first size, then signed
// differences; none where it runs past the lead or a size goes below 0.
std::optional<std::pair<std::uint64_t, std::size_t>> ebmlSizes(const std::uint8_t* lead, std::size_t count,
                                                               std::size_t frames) {
  std::uint64_t sum = 0;
  std::int64_t size = 0;
  std::size_t at = 0;
  for (std::size_t frame = 0; frame + 1 < frames; ++frame) {
    if (at >= count || lead[at] == 0) return std::nullopt;
    const std::size_t length = Vint::lengthOf(lead[at]);
    if (at + length > count) return std::nullopt;
    Vint field;
    field.assign(lead + at, lead + at + length);
    at += length;
    const auto value = static_cast<std::int64_t>(field.sizeValue());
    // A difference is the field's value less half its range.
    const std::int64_t bias = (std::int64_t{1} << (7 * length - 1)) - 1;
    size = frame == 0 ? value : size + (value - bias);
    if (size < 0) return std::make_pair(~std::uint64_t{0}, at);
    sum += static_cast<std::uint64_t>(size);
  }
  return std::make_pair(sum, at);
}
}  // namespace

// The tracks that TrackEntries declare, with their FlagLacing.
void Rules::trackValue(const OpenContainer& entry, std::uint64_t id, std::uint64_t value) {
  if (entry.offset != pendingTrack_.entry) pendingTrack_ = {entry.offset, 0, true};
  if (id == kTrackNumberId) pendingTrack_.number = value;
  if (id == kFlagLacingId) pendingTrack_.lacing = value != 0;
}
void Rules::trackEnded(std::uint64_t entry) {
  if (entry == pendingTrack_.entry && pendingTrack_.number != 0) tracks_[pendingTrack_.number] = pendingTrack_.lacing;
}

// A SimpleBlock or Block of dataSize bytes: its lead as the reader told it,
// or a block of at most 8 bytes, which the reader read whole as a number.
void Rules::blockData(const Open& opened, const LeafData& data, std::uint64_t dataSize) {
  char scratch[8];
  if (const auto lead = blockLead(data, dataSize, scratch)) block(opened, *lead, dataSize);
}

std::optional<std::string_view> blockLead(const LeafData& data, std::uint64_t dataSize, char (&scratch)[8]) {
  if (data.lead) return data.lead;
  if (!data.number || dataSize > 8) return std::nullopt;
  for (std::uint64_t k = 0; k < dataSize; ++k) scratch[k] = static_cast<char>(*data.number >> (8 * (dataSize - 1 - k)));
  return std::string_view(scratch, static_cast<std::size_t>(dataSize));
}

// A SimpleBlock or Block whose lead the reader told, of dataSize bytes.
void Rules::block(const Open& opened, std::string_view leadText, std::uint64_t dataSize) {
  const auto* lead = reinterpret_cast<const std::uint8_t*>(leadText.data());
  const std::size_t count = leadText.size();
  const auto finding = [&](std::uint8_t code, std::uint64_t detail) {
    add(ruleFinding(FindingKind::kBlock, code, opened, detail));
  };
  if (count > 0 && lead[0] == 0) return finding(rule::kTrackField, 0);
  const std::size_t trackLength = count > 0 ? Vint::lengthOf(lead[0]) : 1;
  if (dataSize < trackLength + 3) return finding(rule::kHeadCut, dataSize);
  const auto blockHead = readBlockHead(leadText);
  if (!blockHead) return;  // the input ended: the reader's damage says it
  const std::uint64_t track = blockHead->track;
  const auto declared = tracks_.find(track);
  if (tracksEnded_ && declared == tracks_.end()) finding(rule::kNoSuchTrack, track);
  const std::uint8_t flags = blockHead->flags;
  const bool simple = opened.id == kSimpleBlockId;
  if ((flags & (simple ? kSimpleBlockReserved : kBlockReserved)) != 0) finding(rule::kReservedFlags, flags);
  const auto lacing = static_cast<Lacing>((flags >> 1) & 3u);
  if (lacing == kNoLacing) return;
  if (declared != tracks_.end() && !declared->second) finding(rule::kLacedAgainst, track);
  const std::size_t head = trackLength + 4;  // with the frame count
  if (dataSize < head) return finding(rule::kHeadCut, dataSize);
  if (count < head) return;
  const std::size_t frames = std::size_t{lead[head - 1]} + 1;
  const std::uint64_t payload = dataSize - head;
  if (lacing == kFixed) {
    if (payload % frames != 0) finding(rule::kLacingMisfit, dataSize);
    return;
  }
  const auto sizes =
      lacing == kXiph ? xiphSizes(lead + head, count - head, frames) : ebmlSizes(lead + head, count - head, frames);
  // Where the lacing head runs past the lead, its sizes are not judged.
  if (sizes && (sizes->second > payload || sizes->first > payload - sizes->second))
    finding(rule::kLacingMisfit, dataSize);
}

}  // namespace tarvok
