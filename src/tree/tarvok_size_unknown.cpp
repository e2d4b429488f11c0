// The IDs that end a container of unknown size.
#include "tree/tarvok_size_unknown.h"

#include "tree/tarvok_top_level_ids.h"

namespace tarvok {

bool endsSizeUnknown(const Definition* container, std::uint64_t nextId) {
  if (container == nullptr) return false;
  if (isFileLevelId(nextId)) return true;
  return !isFileLevelId(container->id) && isSegmentLevelId(nextId);
}

}  // namespace tarvok
