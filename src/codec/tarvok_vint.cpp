// Reading, decoding, printing and writing of variable-length integers.
#include "codec/tarvok_vint.h"

namespace tarvok {

// The path of read() when the input buffers fewer than 8 bytes. The first byte is taken alone,
// since its marker tells how many follow; no byte past the integer is consumed.
int Vint::readByBytes(Input& input) {
  bytes[0] = static_cast<std::uint8_t>(input.get());
  length = lengthOf(bytes[0]);
  for (int i = 1; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(input.get());
  return length;
}

int Vint::assign(const std::uint8_t* begin, const std::uint8_t* end) {
  return assign(begin, static_cast<int>(end - begin));
}

int Vint::assign(const std::uint8_t* data, int count) {
  // More than eight bytes cannot be held; keep the first eight.
  if (count > 8) count = 8;
  length = static_cast<std::uint8_t>(count);
  for (int i = 0; i < count; ++i) bytes[i] = data[i];
  return length;
}

std::uint64_t Vint::value(bool stripMarker) const {
  std::uint64_t result = bytes[0];
  // At length 2 the mask is 0x3F, so 40 7F gives 127. At length 8 it is 0, and the first byte adds
  // nothing.
  if (stripMarker) result &= 0xFFu >> length;
  for (int i = 1; i < length; ++i) result = (result << 8) | bytes[i];
  return result;
}

void Vint::dump(Output& out) const {
  out.format("[vint] <%d> 0x", length);
  for (int i = 0; i < length; ++i) out.format("%02X", bytes[i]);
  out.put('\n');
}

void Vint::dump(std::FILE* out) const {
  Output output(out);
  dump(output);
}

int writeSize8(std::uint64_t value, std::FILE* stream) {
  std::fputc(0x01, stream);
  // Bits 48 to 55 go first. The lowest byte is left to the return, which hands on its fputc
  // result.
  for (int shift = 48; shift > 0; shift -= 8) std::fputc(static_cast<int>((value >> shift) & 0xFF), stream);
  return std::fputc(static_cast<int>(value & 0xFF), stream);
}

}  // namespace tarvok
