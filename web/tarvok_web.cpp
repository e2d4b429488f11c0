// The web page's entry points: the program's own dump of each file, handed
// to the page in chunks as it is printed, and the count of its elements.
//
// Element headers, most of a dump's bytes, leave in a compact form that the
// page expands: the byte 0, then the definition's code (Dictionary::codeOf).
// No byte 0 stands anywhere else in a dump (texts print up to their first
// zero byte, names and paths are C strings), and no code is a line end.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <new>

#include "app/tarvok_dump.h"
#include "codec/tarvok_dictionary.h"

namespace {

// Every read of a file is a round trip to the browser's process, which costs
// far more than the bytes: reads grow to 4 MiB.
constexpr std::size_t kLargestRead = std::size_t{4} << 20;
// The dump leaves in chunks of this size, and the last one at the end.
constexpr std::size_t kChunk = std::size_t{4} << 20;

// Hands bytes to the worker's script, which posts them to the page.
EM_JS(void, sendChunk, (const char* bytes, int size), { Module.onDumpChunk(HEAPU8.subarray(bytes, bytes + size)); });

ssize_t writeChunk(void*, const char* bytes, std::size_t size) {
  for (std::size_t sent = 0; sent < size; sent += kChunk) {
    sendChunk(bytes + sent, static_cast<int>(size - sent < kChunk ? size - sent : kChunk));
  }
  return static_cast<ssize_t>(size);
}

class PageOutput : public tarvok::Output {
 public:
  using Output::Output;
  void header(const tarvok::Definition& definition) override {
    put('\0');
    put(static_cast<char>(tarvok::Dictionary::instance().codeOf(&definition)));
  }
};

std::FILE* out = nullptr;
char buffer[kChunk];

// Every element below container; the depth is bounded by the reader.
double countElements(const tarvok::Master& container) {
  double count = container.childCount();
  for (int i = 0; i < container.childCount(); ++i) {
    const tarvok::Element* child = container.child(i);
    if (child->definition()->type == tarvok::MASTER) count += countElements(static_cast<const tarvok::Master&>(*child));
  }
  return count;
}

}  // namespace

extern "C" {

// The header that code stands for, with its colon; null past the last one.
EMSCRIPTEN_KEEPALIVE const char* tarvok_header(int code) {
  const tarvok::Dictionary& dictionary = tarvok::Dictionary::instance();
  const auto index = static_cast<std::size_t>(code - tarvok::Dictionary::kFirstCode);
  return code >= tarvok::Dictionary::kFirstCode && index < dictionary.entries().size()
             ? dictionary.byCode(static_cast<std::uint8_t>(code))->line().c_str()
             : nullptr;
}

// Opens the dump's sink; false when it cannot be opened.
EMSCRIPTEN_KEEPALIVE int tarvok_begin() {
  out = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, writeChunk, nullptr, nullptr});
  if (out == nullptr) return 0;
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  return 1;
}

// Dumps the file at path, framed as the program frames each path, and
// returns the number of its elements, or -1 when memory ran out while it was
// read (its diagnostics are in the dump, its tree is not).
EMSCRIPTEN_KEEPALIVE double tarvok_dump(const char* path) {
  double elements = 0;
  try {
    tarvok::Input input(path, kLargestRead);
    PageOutput page(out);
    const bool read = tarvok::dumpInput(input, path, page,
                                        [&elements](const tarvok::Master& root) { elements = countElements(root); });
    return read ? elements : -1;
  } catch (const std::bad_alloc&) {
    return -1;  // no room for the input's buffer
  }
}

// Sends the rest of the dump and closes the sink; false when it could not be
// written whole.
EMSCRIPTEN_KEEPALIVE int tarvok_end() {
  const bool written = std::ferror(out) == 0;
  return std::fclose(out) == 0 && written;
}
}
