// Reading and printing of numeric leaf elements.
#include "tree/tarvok_primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "codec/tarvok_number.h"

namespace tarvok {

namespace {
constexpr std::uint64_t kAllBits = ~std::uint64_t{0};

// std::bit_cast, which some standard libraries still lack.
template <class To, class From>
To bitCast(const From& from) {
  static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<From>);
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

// Prints value as "%f" does with glibc, on every platform. C runtimes
// disagree on the words for NaN ("-nan(ind)", "1.#QNAN0"), so those are
// written here; finite values go through "%f", which every runtime tarvok
// is built with prints as the exact decimal expansion rounded to six places
// (MinGW's through its own ISO C stdio).
void printFloat(Output& out, double value) {
  if (std::isnan(value) || std::isinf(value)) {
    if (std::signbit(value)) out.put('-');
    out.write(std::isnan(value) ? "nan" : "inf");
    return;
  }
  out.format("%f", value);
}
}  // namespace

Primitives::Primitives(const Definition* definition, Input& input, std::uint64_t size, bool sizeUnknown)
    : Element(definition) {
  if (sizeUnknown && input.hasLength()) {
    // With a known length the extent is known too, and can be read as such.
    size = std::min(size, input.remaining());
    sizeUnknown = false;
  }
  if (sizeUnknown)
    size = readToEnd(input, size);
  else
    readKnown(input, size);
  applyWidth(size);
}

Primitives::Primitives(const Definition* definition, std::uint64_t size, CutShort)
    : Element(definition), number_(kAllBits) {
  applyWidth(size);
}

void Primitives::readKnown(Input& input, std::uint64_t size) {
  if (size > 8) {
    const std::uint64_t lead = size - 8;
    if (input.skip(lead) < lead) {
      number_ = kAllBits;
      return;
    }
  }
  for (std::uint64_t i = 0, n = std::min<std::uint64_t>(size, 8); i < n; ++i) {
    const int byte = input.get();
    if (byte < 0) {
      number_ = kAllBits;
      return;
    }
    number_ = (number_ << 8) | static_cast<std::uint8_t>(byte);
  }
}

// Reads up to size bytes of a stream, keeping the last 8; returns the count.
std::uint64_t Primitives::readToEnd(Input& input, std::uint64_t size) {
  std::uint64_t count = 0;
  while (count < size) {
    const int byte = input.get();
    if (byte < 0) break;
    number_ = (number_ << 8) | static_cast<std::uint8_t>(byte);
    ++count;
  }
  return count;
}

// Gives narrow INT values their sign and 4-byte FLOAT values their double.
void Primitives::applyWidth(std::uint64_t width) {
  const std::int32_t type = definition()->type;
  if (type == INT) number_ = widenNumber(NumberKind::kSigned, number_, width);
  if (type == FLOAT) number_ = widenNumber(NumberKind::kFloat, number_, width);
}

void Primitives::print(Output& out) const {
  Element::print(out);
  switch (definition()->type) {
    case INT:
      out.number(intValue());
      break;
    case UINT:
    case DATE:
      out.number(number_);
      break;
    case FLOAT:
      printFloat(out, doubleValue());
      break;
    default:
      break;
  }
}

std::int64_t Primitives::intValue() const { return bitCast<std::int64_t>(number_); }

double Primitives::doubleValue() const { return bitCast<double>(number_); }

void Primitives::setIntValue(std::int64_t value) { number_ = bitCast<std::uint64_t>(value); }

void Primitives::setDoubleValue(double value) { number_ = bitCast<std::uint64_t>(value); }

}  // namespace tarvok
