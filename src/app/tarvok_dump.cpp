// Per-file framing of the dump, and memory running out while a file is read.
#include "app/tarvok_dump.h"

#include <new>
#include <optional>

namespace tarvok {

bool dumpInput(Input& input, const char* name, Output& out, Places* places) {
  if (!input.isOpen()) return true;
  std::optional<Master> root;
  try {
    root.emplace(input, name, out, places);
  } catch (const std::bad_alloc&) {
    return false;  // the reader has released what it read
  }
  if (root->childCount() == 0) return true;
  out.put('[');
  out.write(name);
  out.write("]\n");
  root->print(out);
  return true;
}

bool dumpPath(const char* path, std::FILE* out) {
  try {
    Input input(path);
    Output output(out);
    return dumpInput(input, path, output);
  } catch (const std::bad_alloc&) {
    return false;  // no room for the input's buffer
  }
}

}  // namespace tarvok
