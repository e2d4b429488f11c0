// The IDs of the elements that stand at the top of a file: an EBML header, a
// Segment, and a Segment's own children. Containers of unknown size end
// before them, and reading picks up at them again after damage.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace tarvok {

// By ID rather than by dictionary entry: Chapters is not in the dictionary
// and still counts.
inline constexpr std::array<std::uint64_t, 2> kFileLevelIds = {
    0x1A45DFA3,  // EBML
    0x18538067,  // Segment
};
inline constexpr std::array<std::uint64_t, 8> kSegmentLevelIds = {
    0x114D9B74,  // SeekHead
    0x1549A966,  // Info
    0x1654AE6B,  // Tracks
    0x1F43B675,  // Cluster
    0x1C53BB6B,  // Cues
    0x1941A469,  // Attachments
    0x1043A770,  // Chapters
    0x1254C367,  // Tags
};
inline constexpr std::uint64_t kSegmentId = kFileLevelIds[1];

inline bool isFileLevelId(std::uint64_t id) {
  return std::find(kFileLevelIds.begin(), kFileLevelIds.end(), id) != kFileLevelIds.end();
}
inline bool isSegmentLevelId(std::uint64_t id) {
  return std::find(kSegmentLevelIds.begin(), kSegmentLevelIds.end(), id) != kSegmentLevelIds.end();
}

}  // namespace tarvok
