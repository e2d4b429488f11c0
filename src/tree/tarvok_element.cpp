// The packed definition, header printing and written size shared by all elements.
#include "tree/tarvok_element.h"

#include <new>

namespace tarvok {

// The code is widened to 64 bits before the shift; the low 56 bits start at zero, so lowPointer()
// gives null until a pointer is set.
Element::Element(const Definition* definition)
    : word_(definition == nullptr ? 0 : std::uint64_t{Dictionary::instance().codeOf(definition)} << 56) {}

void Element::setLowPointer(const void* pointer) {
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  // Where an address has at most 7 bytes it fits in 56 bits, so no check is compiled.
  if constexpr (sizeof address > 7) {
    if (address > kLowMax) throw std::bad_alloc();
  }
  setLow(address);
}

void Element::print(Output& out) const {
  if (const Definition* own = definition()) own->printHeader(out, false);
}

std::uint32_t Element::encodedSize() const {
  return payloadSize() + static_cast<std::uint32_t>(definition()->idBytes.size()) + 8u;
}

}  // namespace tarvok
