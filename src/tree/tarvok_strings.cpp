// Reading and printing of string and binary leaf elements.
#include "tree/tarvok_strings.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

namespace tarvok {

namespace {
// A declared size is no promise: buffers start at what the input can still
// hold and grow with the bytes that actually arrive.
constexpr std::uint64_t kFirstCapacity = 64 * 1024;

struct Free {
  void operator()(void* memory) const { std::free(memory); }
};

// Makes the block bytes long, keeping its bytes. When memory runs out the
// block is left as it was, to its owner, and std::bad_alloc is thrown.
template <class T>
void resize(std::unique_ptr<T, Free>& block, std::uint64_t bytes) {
  // On a 32-bit system a string of 4 GiB or more cannot be held: that is
  // memory running out, not a size to wrap.
  if (bytes > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
  void* memory = std::realloc(block.get(), static_cast<std::size_t>(bytes));
  if (memory == nullptr) throw std::bad_alloc();
  static_cast<void>(block.release());
  block.reset(static_cast<T*>(memory));
}
}  // namespace

Strings::Strings(const Definition* definition, Input& input, std::uint64_t size) : Element(definition) {
  if (definition->type != BINARY)
    readText(input, size);
  else
    setLow(std::min(input.skip(size), kLowMax));
}

Strings::~Strings() {
  if (isText()) std::free(heldText());
}

void Strings::readText(Input& input, std::uint64_t size) {
  std::uint64_t capacity = std::min(size, kFirstCapacity);
  // A file's bytes up to its end or the container's are there to be read.
  if (input.hasLength()) capacity = std::min(size, input.remaining());
  if (capacity == 0) return;  // nothing to hold: no block
  std::unique_ptr<Text, Free> text;
  resize(text, sizeof(Text) + capacity);
  std::uint64_t held = 0;
  while (held < size) {
    if (held == capacity) {
      if (input.atEnd()) break;
      capacity = std::min(size, std::max(capacity * 2, kFirstCapacity));
      resize(text, sizeof(Text) + capacity);
    }
    const std::uint64_t got = input.read(reinterpret_cast<std::uint8_t*>(text->bytes) + held, capacity - held);
    if (got == 0) break;
    held += got;
  }
  text->size = held;
  text->bytes[held] = '\0';
  setLowPointer(text.get());
  static_cast<void>(text.release());  // the element owns it now
}

void Strings::print(Output& out) const {
  Element::print(out);
  const std::int32_t type = definition()->type;
  if (type != STRING && type != UTF8) return;
  out.put('"');
  out.write(text());
  out.put('"');
}

}  // namespace tarvok
