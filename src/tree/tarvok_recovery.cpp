// Which damage makes a container search, and the search.
#include "tree/tarvok_recovery.h"

#include "tree/tarvok_top_level.h"

namespace tarvok {

Recovery::Recovery(const Definition* container) : kind_(Kind::kOther) {
  if (container == nullptr)
    kind_ = Kind::kFile;
  else if (container->id == kSegmentId)
    kind_ = Kind::kSegment;
  else if (container->id == kClusterId)
    kind_ = Kind::kCluster;
}

bool Recovery::searchesAfter(Damage damage, bool fileIsEbml) const {
  switch (damage) {
    case Damage::kZeroByte:
    case Damage::kStrayId:
    case Damage::kUnknownPastEnd:
      return kind_ == Kind::kSegment || (isFile() && fileIsEbml);
    default:
      return false;
  }
}

bool findReadingPoint(Input& input) {
  std::uint32_t window = 0;  // the last four bytes taken, the first highest
  unsigned taken = 0;
  for (int byte = input.get(); byte >= 0; byte = input.get()) {
    window = (window << 8) | static_cast<std::uint32_t>(byte);
    if (++taken >= 4 && isTopLevelId(window)) {
      input.unread(4);
      return true;
    }
  }
  return false;
}

}  // namespace tarvok
