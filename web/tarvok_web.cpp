// The web page's entry points: the program's own dump of each file, written
// to a file of the in-memory file system that the page reads back whole.
#include <emscripten/emscripten.h>

#include <cstdio>

#include "app/tarvok_dump.h"

namespace {
std::FILE* out = nullptr;
}  // namespace

extern "C" {

// Opens the dump's file; false when it cannot be opened.
EMSCRIPTEN_KEEPALIVE int tarvok_begin(const char* outPath) {
  out = std::fopen(outPath, "wb");
  return out != nullptr;
}

// Dumps the file at path, framed as the program frames each path, and
// returns the number of its elements (a double: JavaScript's number).
EMSCRIPTEN_KEEPALIVE double tarvok_dump(const char* path) {
  std::uint64_t elements = 0;
  tarvok::dumpPath(path, out, &elements);
  return static_cast<double>(elements);
}

// Closes the dump's file; false when it could not be written whole.
EMSCRIPTEN_KEEPALIVE int tarvok_end() {
  const bool written = std::ferror(out) == 0;
  return std::fclose(out) == 0 && written;
}
}
