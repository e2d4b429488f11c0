// CRC-32 by zlib, or by eight tables of 256 entries (a byte of eight at a
// time), which zlib-less builds (cross builds, Windows, WebAssembly) use.
#include "codec/tarvok_crc32.h"

#include <array>
#include <limits>

#ifdef TARVOK_HAVE_ZLIB
#include <zlib.h>
#endif

namespace tarvok {

#ifdef TARVOK_HAVE_ZLIB

std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t n) {
  // zlib takes a length of its own type: larger runs go in pieces.
  constexpr std::size_t kPiece = std::numeric_limits<uInt>::max();
  uLong value = crc;
  for (; n > kPiece; bytes += kPiece, n -= kPiece) value = ::crc32(value, bytes, static_cast<uInt>(kPiece));
  return static_cast<std::uint32_t>(::crc32(value, bytes, static_cast<uInt>(n)));
}

#else

namespace {

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

// tables[0] is the usual byte-at-a-time table of the reflected polynomial
// EDB88320; tables[k][b] is the CRC of b followed by k zero bytes.
constexpr Tables makeTables() {
  Tables tables{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t c = b;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][b] = c;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t b = 0; b < 256; ++b) tables[k][b] = (tables[k - 1][b] >> 8) ^ tables[0][tables[k - 1][b] & 0xFF];
  }
  return tables;
}

constexpr Tables kTables = makeTables();

}  // namespace

std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t n) {
  std::uint32_t c = ~crc;
  for (; n >= 8; bytes += 8, n -= 8) {
    // The bytes are taken one by one, so the order is the same on every
    // CPU, big-endian ones included.
    const std::uint32_t low = c ^ (std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                   std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
    c = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
        kTables[4][low >> 24] ^ kTables[3][bytes[4]] ^ kTables[2][bytes[5]] ^ kTables[1][bytes[6]] ^
        kTables[0][bytes[7]];
  }
  for (; n > 0; ++bytes, --n) c = kTables[0][(c ^ *bytes) & 0xFF] ^ (c >> 8);
  return ~c;
}

#endif

}  // namespace tarvok
