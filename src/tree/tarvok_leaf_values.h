// What a leaf's data holds, read for a listener: a number of at most 8
// bytes, and its value by the element's type.
#pragma once

#include <cstdint>
#include <optional>

#include "codec/tarvok_definition.h"
#include "codec/tarvok_input.h"
#include "tree/tarvok_places.h"

namespace tarvok {

// Up to 8 bytes of data as a big-endian number, the input left after them;
// none when the input ends first.
inline std::optional<std::uint64_t> readNumber(Input& input, std::uint64_t size) {
  std::uint64_t value = 0;
  if (input.bufferedCount() >= size) {
    const std::uint8_t* bytes = input.buffered();
    for (std::uint64_t k = 0; k < size; ++k) value = value << 8 | bytes[k];
    input.take(static_cast<std::size_t>(size));
    return value;
  }
  for (std::uint64_t k = 0; k < size; ++k) {
    const int byte = input.get();
    if (byte < 0) return std::nullopt;
    value = value << 8 | static_cast<std::uint8_t>(byte);
  }
  return value;
}

// Decodes data.number, read from dataSize bytes, by the element's type:
// the schema's where the schema defines the element (by definition, else
// by id), else the dictionary's.
void decodeNumber(const Definition* definition, std::uint64_t id, std::uint64_t dataSize, LeafData& data);

}  // namespace tarvok
