// The head of every element: its ID field, then its size field. The child
// reader and the bench's walkers read heads through it.
#pragma once

#include <cstdint>

#include "codec/tarvok_input.h"
#include "codec/tarvok_vint.h"

namespace tarvok {

struct ElementHead {
  // How reading one field went: whole; begun by a zero byte, which carries
  // no length marker and so begins no field; or cut by the input's end.
  enum class Field { kWhole, kZeroByte, kCut };

  std::uint64_t offset;  // of the ID's first byte in the input
  Vint id;
  Vint size;

  Field readId(Input& input) {
    offset = input.position();
    id.read(input);
    return checked(input, id, id.length);
  }
  // Right after readId().
  Field readSize(Input& input) {
    size.read(input);
    return checked(input, size, length());
  }
  // Bytes of both fields.
  std::uint64_t length() const { return std::uint64_t{id.length} + size.length; }

 private:
  // A zero byte is taken whole, as a field of one byte.
  Field checked(const Input& input, const Vint& field, std::uint64_t taken) const {
    if (field.bytes[0] == 0) return Field::kZeroByte;
    return input.position() - offset < taken ? Field::kCut : Field::kWhole;
  }
};

}  // namespace tarvok
