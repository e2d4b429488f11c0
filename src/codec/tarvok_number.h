// A number element's data as its type reads it: the one decoding of
// integers and floats that the dump, the checker and the fix share.
#pragma once

#include <cstdint>
#include <cstring>

namespace tarvok {

enum class NumberKind : std::uint8_t { kUnsigned, kSigned, kFloat };

// A number's data of width bytes, read big-endian into bits (the last 8
// bytes of a longer one), in 64 bits as its kind reads it: a signed one of
// 1 to 7 bytes sign-extended, a float of 4 bytes as the bits of the double
// it makes; anything else as it is (a float of 8 bytes is a double's bits).
inline std::uint64_t widenNumber(NumberKind kind, std::uint64_t bits, std::uint64_t width) {
  if (kind == NumberKind::kSigned && width >= 1 && width <= 7) {
    const auto shift = static_cast<unsigned>(width) * 8;
    if ((bits >> (shift - 1)) & 1u) bits |= ~std::uint64_t{0} << shift;
  } else if (kind == NumberKind::kFloat && width == 4) {
    const auto narrow = static_cast<std::uint32_t>(bits);
    float single = 0;
    std::memcpy(&single, &narrow, sizeof single);
    const double value = single;
    std::memcpy(&bits, &value, sizeof bits);
  }
  return bits;
}

// A widened number, read as what its kind makes of its 64 bits.
struct NumberValue {
  NumberKind kind = NumberKind::kUnsigned;
  std::uint64_t bits = 0;  // widened

  std::int64_t asSigned() const {
    std::int64_t value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  double asDouble() const {
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // The value as a double, whatever its kind: for ranges.
  double magnitude() const {
    switch (kind) {
      case NumberKind::kSigned:
        return static_cast<double>(asSigned());
      case NumberKind::kFloat:
        return asDouble();
      default:
        return static_cast<double>(bits);
    }
  }
};

}  // namespace tarvok
