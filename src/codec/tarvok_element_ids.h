// The IDs that the code names, each derived at compile time from the one
// element table by the element's name: an ID is written only there.
#pragma once

#include <cstdint>
#include <string_view>

#include "codec/tarvok_element_table.h"

namespace tarvok {

namespace element_ids_detail {
constexpr std::uint64_t idOf(const ElementRow& row) {
  std::uint64_t id = 0;
  // The first byte ends up highest: 1A 45 DF A3 gives 0x1A45DFA3. The loop must stop at idLength,
  // as idBytes has room for four bytes whatever the ID's length; going on over the unused ones
  // would turn Void's 0xEC into 0xEC000000.
  for (int k = 0; k < row.idLength; ++k) id = id << 8 | row.idBytes[k];
  return id;
}
// Not constant (so the build fails) for a name the table lacks.
std::uint64_t noSuchElement();
}  // namespace element_ids_detail

// The ID, with its length marker kept, of the element called name in the
// element table (the dictionary's first entry of that name), or among the
// elements beyond the dictionary.
constexpr std::uint64_t elementId(std::string_view name) {
  // Names must match in full and in case, so Seek does not find SeekHead. The first match returns
  // at once, which lets this table win over the second one for a name that both hold.
  for (const ElementRow& row : kElementTable)
    if (name == row.name) return element_ids_detail::idOf(row);
  for (const ElementRow& row : kElementsBeyondDictionary)
    if (name == row.name) return element_ids_detail::idOf(row);
  // Reached when both loops found no match. The constants below are constexpr, which forces the
  // whole search on the compiler; declared plain const, a misspelt name might not stop the build
  // here.
  return element_ids_detail::noSuchElement();
}

// Like the other constants, this keeps the marker bits, so it compares directly with
// Definition::id but not with a number whose marker was removed.
inline constexpr std::uint64_t kEbmlId = elementId("EBML");
inline constexpr std::uint64_t kSegmentId = elementId("Segment");
inline constexpr std::uint64_t kSeekHeadId = elementId("SeekHead");
inline constexpr std::uint64_t kInfoId = elementId("Info");
inline constexpr std::uint64_t kTracksId = elementId("Tracks");
inline constexpr std::uint64_t kClusterId = elementId("Cluster");
inline constexpr std::uint64_t kCuesId = elementId("Cues");
inline constexpr std::uint64_t kAttachmentsId = elementId("Attachments");
inline constexpr std::uint64_t kChaptersId = elementId("Chapters");
inline constexpr std::uint64_t kTagsId = elementId("Tags");

inline constexpr std::uint64_t kSimpleBlockId = elementId("SimpleBlock");
inline constexpr std::uint64_t kBlockGroupId = elementId("BlockGroup");
inline constexpr std::uint64_t kVoidId = elementId("Void");
// The hyphen belongs to the element's name in the table; the lookup would not find CRC32.
inline constexpr std::uint64_t kCrc32Id = elementId("CRC-32");
// Looked up by the table's spelling. RFC 9559 calls this element Timestamp, and TimecodeScale
// TimestampScale, so a rename in the table must be made here too.
inline constexpr std::uint64_t kTimecodeId = elementId("Timecode");
inline constexpr std::uint64_t kTrackNumberId = elementId("TrackNumber");
inline constexpr std::uint64_t kTimecodeScaleId = elementId("TimecodeScale");
inline constexpr std::uint64_t kDurationId = elementId("Duration");
inline constexpr std::uint64_t kSeekId = elementId("Seek");
// The ID of the element SeekID, whose content is in turn the ID of the element sought; kSeekId is
// its parent's.
inline constexpr std::uint64_t kSeekIdId = elementId("SeekID");
// The element's value counts from the start of the Segment's data, not of the file, as do those of
// CueClusterPosition and Position.
inline constexpr std::uint64_t kSeekPositionId = elementId("SeekPosition");
inline constexpr std::uint64_t kCueClusterPositionId = elementId("CueClusterPosition");
inline constexpr std::uint64_t kSilentTracksId = elementId("SilentTracks");
inline constexpr std::uint64_t kPositionId = elementId("Position");
inline constexpr std::uint64_t kPrevSizeId = elementId("PrevSize");
inline constexpr std::uint64_t kEbmlVersionId = elementId("EBMLVersion");
inline constexpr std::uint64_t kEbmlReadVersionId = elementId("EBMLReadVersion");
inline constexpr std::uint64_t kMaxIdLengthId = elementId("EBMLMaxIDLength");
inline constexpr std::uint64_t kMaxSizeLengthId = elementId("EBMLMaxSizeLength");
inline constexpr std::uint64_t kDocTypeId = elementId("DocType");
inline constexpr std::uint64_t kDocTypeVersionId = elementId("DocTypeVersion");
inline constexpr std::uint64_t kDocTypeReadVersionId = elementId("DocTypeReadVersion");
inline constexpr std::uint64_t kTrackEntryId = elementId("TrackEntry");
inline constexpr std::uint64_t kTrackTypeId = elementId("TrackType");
// This element's value is in nanoseconds whatever TimecodeScale says, while BlockDuration's
// depends on that scale.
inline constexpr std::uint64_t kDefaultDurationId = elementId("DefaultDuration");
inline constexpr std::uint64_t kBlockId = elementId("Block");
inline constexpr std::uint64_t kBlockDurationId = elementId("BlockDuration");
inline constexpr std::uint64_t kReferenceBlockId = elementId("ReferenceBlock");
inline constexpr std::uint64_t kEncryptedBlockId = elementId("EncryptedBlock");
inline constexpr std::uint64_t kMuxingAppId = elementId("MuxingApp");
inline constexpr std::uint64_t kWritingAppId = elementId("WritingApp");
inline constexpr std::uint64_t kCuePointId = elementId("CuePoint");
inline constexpr std::uint64_t kCueTimeId = elementId("CueTime");
inline constexpr std::uint64_t kCueTrackPositionsId = elementId("CueTrackPositions");
inline constexpr std::uint64_t kCueTrackId = elementId("CueTrack");
// Counts from the start of the Cluster's data, unlike CueClusterPosition.
inline constexpr std::uint64_t kCueRelativePositionId = elementId("CueRelativePosition");

}  // namespace tarvok
