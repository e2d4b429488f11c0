// Per-file framing of the dump.
#include "app/tarvok_dump.h"

#include "tree/tarvok_master.h"

namespace tarvok {

namespace {
void printRoot(const Master& root, const char* name, std::FILE* out) {
  if (root.childCount() == 0) return;
  std::fprintf(out, "[%s]\n", name);
  root.print(out);
}

// Every element below container; the depth is bounded by the reader.
std::uint64_t countElements(const Master& container) {
  std::uint64_t count = static_cast<std::uint64_t>(container.childCount());
  for (int i = 0; i < container.childCount(); ++i) {
    const Element* child = container.child(i);
    if (child->definition()->type == MASTER) count += countElements(static_cast<const Master&>(*child));
  }
  return count;
}
}  // namespace

void dumpPath(const char* path, std::FILE* out, std::uint64_t* elements) {
  const Master root(path, out);
  printRoot(root, path, out);
  if (elements != nullptr) *elements = countElements(root);
}

void dumpInput(Input& input, const char* name, std::FILE* out) {
  const Master root(input, name, out);
  printRoot(root, name, out);
}

}  // namespace tarvok
