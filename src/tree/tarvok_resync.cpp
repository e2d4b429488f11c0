// The byte-by-byte search for a top-level element's ID.
#include "tree/tarvok_resync.h"

#include <cstdint>

#include "tree/tarvok_top_level_ids.h"

namespace tarvok {

void findTopLevelElement(Input& input) {
  std::uint32_t window = 0;  // the last four bytes taken, the first highest
  unsigned taken = 0;
  for (int byte = input.get(); byte >= 0; byte = input.get()) {
    window = (window << 8) | static_cast<std::uint32_t>(byte);
    // Every one of these IDs is four bytes long and begins with 0x1_.
    if (++taken >= 4 && (window >> 28) == 1 && (isFileLevelId(window) || isSegmentLevelId(window))) {
      input.unread(4);
      return;
    }
  }
}

}  // namespace tarvok
