// The head of a SimpleBlock's or Block's data: its track number, its time
// relative to its Cluster's, and its flags, read from the data's first
// bytes (a listener's lead).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "codec/tarvok_vint.h"

namespace tarvok {

struct BlockHead {
  std::uint64_t track;
  std::size_t trackLength;  // bytes of the track number's field
  std::int16_t time;
  std::uint8_t flags;
  // Bytes of the head, after which a laced block's frame count stands.
  std::size_t length() const { return trackLength + 3; }
};

// The head that lead begins with; none where its track field is no number
// (a first byte 0) or lead is too short to hold the whole head.
inline std::optional<BlockHead> readBlockHead(std::string_view lead) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(lead.data());
  if (lead.empty() || bytes[0] == 0) return std::nullopt;
  const std::size_t length = Vint::lengthOf(bytes[0]);
  if (lead.size() < length + 3) return std::nullopt;
  std::uint64_t track = bytes[0] & 0x7Fu;  // one byte, as nearly every file writes it
  if (length > 1) {
    Vint field;
    field.assign(bytes, bytes + length);
    track = field.sizeValue();
  }
  const auto time = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[length] << 8 | bytes[length + 1]));
  return BlockHead{track, length, time, bytes[length + 2]};
}

}  // namespace tarvok
