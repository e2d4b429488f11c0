// The base of every node of the element tree.
#pragma once

#include <cstdint>
#include <cstdio>

#include "codec/tarvok_definition.h"
#include "codec/tarvok_dictionary.h"

namespace tarvok {

// A node is its vtable pointer and one 64-bit word: the definition's code
// (Dictionary::codeOf) in the top 8 bits, and 56 bits that each kind of
// element uses for itself (a block's size, the address of a text or of a
// container's child list).
class Element {
 public:
  // definition is an entry of Dictionary::instance() and is not owned; it is
  // null only for the root of a file's tree.
  explicit Element(const Definition* definition);
  virtual ~Element() = default;
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  // Bytes of data this element would have if written again with eight-byte
  // size fields throughout (32-bit arithmetic).
  virtual std::uint32_t payloadSize() const { return 0; }
  // Prints the element's dump line without its line end: here the header
  // only; the leaves add their value.
  virtual void print(Output& out) const;

  const Definition* definition() const { return Dictionary::instance().byCode(static_cast<std::uint8_t>(word_ >> 56)); }
  // payloadSize() + the ID's length + an eight-byte size field. Only for
  // elements with a definition.
  std::uint32_t encodedSize() const;

 protected:
  static constexpr std::uint64_t kLowMax = (std::uint64_t{1} << 56) - 1;
  std::uint64_t low() const { return word_ & kLowMax; }
  // Keeps the low 56 bits of value.
  void setLow(std::uint64_t value) { word_ = (word_ & ~kLowMax) | (value & kLowMax); }
  bool isRoot() const { return (word_ >> 56) == Dictionary::kNone; }
  // A pointer kept in the low 56 bits, where user-space addresses lie on
  // every 64-bit system (and every 32-bit one). One that would not fit
  // throws std::bad_alloc, as memory running out does, and is never kept
  // as a wrong pointer.
  template <class T>
  T* lowPointer() const {
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(low()));
  }
  void setLowPointer(const void* pointer);

 private:
  std::uint64_t word_;  // the definition's code (0: none) above 56 bits of the derived class's
};

}  // namespace tarvok
