// The CRC-32 of ISO 3309 (as zlib's crc32 and EBML's CRC-32 element compute
// it), by zlib where the build found it, else by a portable table: the same
// results everywhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvok {

// The CRC-32 of the bytes that gave crc, followed by n more: crc32(0, ...)
// starts, and runs of bytes may follow each other in any sizes.
std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t n);

}  // namespace tarvok
