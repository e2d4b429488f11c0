// EBML variable-length integers: the element IDs and data sizes at the head
// of every element.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "codec/tarvok_input.h"
#include "codec/tarvok_output.h"

namespace tarvok {

// One integer of 1 to 8 bytes, held as the raw bytes that the file stores.
//
//   first byte   length  value bits
//   1xxx xxxx    1        7
//   01xx xxxx    2       14
//   001x xxxx    3       21
//   ...
//   0000 0001    8       56
//
// A first byte 0x00 has no length marker; read() takes it as a one-byte
// integer and the reader treats it as broken input.
class Vint {
 public:
  // Set by read() and assign(), the only ways to fill an integer: a head is
  // read for every element, and is not cleared first.
  std::uint8_t length;
  std::uint8_t bytes[8];

  // Reads one integer from the input's current position. A byte that the
  // input cannot deliver reads as 0xFF; compare the input's position before
  // and after to learn whether the whole integer was there. Returns length.
  int read(Input& input) {
    // Read for every element twice: straight from the input's buffer where
    // it holds the longest integer.
    if (input.bufferedCount() < sizeof bytes) return readByBytes(input);
    std::memcpy(bytes, input.buffered(), sizeof bytes);
    length = lengthOf(bytes[0]);
    input.take(length);
    return length;
  }
  // Copies 1 to 8 bytes (a longer sequence is cut to its first 8). Returns length.
  int assign(const std::uint8_t* begin, const std::uint8_t* end);
  int assign(const std::uint8_t* data, int count);

  // The bytes as one big-endian number; with stripMarker, the length marker
  // and every bit above it are cleared first.
  std::uint64_t value(bool stripMarker) const;
  std::uint64_t sizeValue() const { return value(true); }
  // True for a size field of 5 to 8 bytes whose value bits are all ones,
  // EBML's mark of an element whose size was not known when it was written
  // (0F FF FF FF FF, ..., 01 FF FF FF FF FF FF FF). A field with any value
  // bit at 0, such as 08 FF FF FF FF (4,294,967,295), and the all-ones
  // fields of 1 to 4 bytes are plain numbers.
  bool isUnknownSize() const { return length >= 5 && isAllOnes(); }
  // True when every value bit is set, whatever the length: the all-ones
  // value that no real size has.
  bool isAllOnes() const { return sizeValue() == (std::uint64_t{1} << (7 * length)) - 1; }
  // Prints "[vint] <length> 0x" and the bytes in upper-case hex, then "\n".
  void dump(Output& out) const;
  void dump(std::FILE* out) const;

  // The length that a first byte's marker gives; 1 for a zero byte.
  static std::uint8_t lengthOf(std::uint8_t first) {
    return first == 0 ? 1 : static_cast<std::uint8_t>(std::countl_zero(first) + 1);
  }

 private:
  int readByBytes(Input& input);
};

// Writes value as an eight-byte size field: 0x01 and bits 0 to 55, big-endian
// (higher bits are dropped). Returns the result of the last fputc.
int writeSize8(std::uint64_t value, std::FILE* stream);

}  // namespace tarvok
