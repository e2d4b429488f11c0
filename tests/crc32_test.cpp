// CRC-32 as ISO 3309 and zlib define it, whichever implementation the build
// uses, in any pieces.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "codec/tarvok_crc32.h"

namespace tarvok {
namespace {

std::uint32_t crcOf(std::string_view text) {
  return crc32(0, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(Crc32, KnownValues) {
  EXPECT_EQ(crcOf(""), 0u);
  EXPECT_EQ(crcOf("123456789"), 0xCBF43926u);  // the check value of CRC-32/ISO-HDLC
  EXPECT_EQ(crcOf("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(Crc32, PiecesGiveTheWhole) {
  std::vector<std::uint8_t> bytes(1000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const std::uint32_t whole = crc32(0, bytes.data(), bytes.size());
  for (const std::size_t cut : {1u, 7u, 8u, 9u, 500u, 999u}) {
    const std::uint32_t first = crc32(0, bytes.data(), cut);
    EXPECT_EQ(crc32(first, bytes.data() + cut, bytes.size() - cut), whole) << cut;
  }
}

}  // namespace
}  // namespace tarvok
