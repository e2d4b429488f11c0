// EBML elements as bytes.
#include "fix/tarvok_ebml_writer.h"

#include <cstring>

#include "codec/tarvok_crc32.h"
#include "codec/tarvok_element_table.h"

namespace tarvok::ebml {

std::string id(std::uint64_t value) {
  std::string bytes;
  // Leading zero bytes are skipped, so the marker kept in value settles the length: 0x1A45DFA3
  // gives four bytes. The test for shift 0 makes a zero value one byte.
  for (int shift = 56; shift >= 0; shift -= 8)
    if ((value >> shift) != 0 || shift == 0) bytes += static_cast<char>(value >> shift);
  return bytes;
}

std::string size(std::uint64_t value, int length) {
  if (length == 0) {
    // The all-ones value of each length is passed over, as it is no plain size: 126 fits one byte
    // (FE), 127 takes two (40 7F).
    length = 1;
    while (length < 8 && value >= (std::uint64_t{1} << (7 * length)) - 1) ++length;
  }
  std::string bytes;
  for (int k = length - 1; k >= 0; --k) {
    auto byte = static_cast<std::uint8_t>(k >= 8 ? 0 : value >> (8 * k));
    // The marker is ORed over the top byte, so a length that the caller gives must leave value's
    // bits clear of it.
    if (k == length - 1) byte = static_cast<std::uint8_t>(byte | (0x80u >> (length - 1)));
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

std::string element(std::uint64_t elementId, const std::string& data) {
  return id(elementId) + size(data.size()) + data;
}

std::string uinteger(std::uint64_t elementId, std::uint64_t value, int width) {
  if (width == 0) {
    width = 1;
    while (width < 8 && (value >> (8 * width)) != 0) ++width;
  }
  std::string data;
  for (int k = width - 1; k >= 0; --k) data += static_cast<char>(value >> (8 * k));
  return element(elementId, data);
}

std::string float64(std::uint64_t elementId, double value) {
  std::uint64_t bits = 0;
  // The bit pattern goes out high byte first, as EBML stores floats.
  std::memcpy(&bits, &value, sizeof bits);
  return uinteger(elementId, bits, 8);
}

std::string crc32Of(const std::string& data) {
  const std::uint32_t crc = tarvok::crc32(0, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  std::string stored;
  for (int k = 0; k < 4; ++k) stored += static_cast<char>(crc >> (8 * k));
  return element(kCRC32Id, stored);
}

}  // namespace tarvok::ebml
