// Writing EBML elements: heads, numbers and floats, as the fix's new bytes.
#pragma once

#include <cstdint>
#include <string>

namespace tarvok::ebml {

// An ID's bytes, from its value with the length marker kept.
std::string id(std::uint64_t id);
// A size field of length bytes (0: the shortest that holds size).
std::string size(std::uint64_t size, int length = 0);
// A whole element: ID, the shortest size field, data.
std::string element(std::uint64_t id, const std::string& data);
// An unsigned integer element of width bytes (0: the fewest, at least 1).
std::string uinteger(std::uint64_t id, std::uint64_t value, int width = 0);
// A float element of 8 bytes.
std::string float64(std::uint64_t id, double value);
// A CRC-32 element holding the CRC-32 of data, little-endian.
std::string crc32Of(const std::string& data);

}  // namespace tarvok::ebml
