// Which rule of its kind a finding of the format's rules breaks: the codes
// that Finding::rule holds, and from which its words are made.
#pragma once

#include <cstdint>

namespace tarvok::rule {

// header
inline constexpr std::uint8_t kEbmlVersion = 1;       // EBMLVersion other than 1
inline constexpr std::uint8_t kEbmlReadVersion = 2;   // EBMLReadVersion other than 1
inline constexpr std::uint8_t kReadAboveVersion = 3;  // EBMLReadVersion above EBMLVersion
inline constexpr std::uint8_t kDocTypeReadAbove = 4;  // DocTypeReadVersion above DocTypeVersion
inline constexpr std::uint8_t kNoDocType = 5;         // DocType missing
inline constexpr std::uint8_t kEmptyDocType = 6;      // DocType empty
inline constexpr std::uint8_t kMaxIdLength = 7;       // EBMLMaxIDLength out of bounds
inline constexpr std::uint8_t kMaxSizeLength = 8;     // EBMLMaxSizeLength out of bounds
inline constexpr std::uint8_t kVersionZero = 9;       // DocTypeVersion or DocTypeReadVersion 0
inline constexpr std::uint8_t kNoHeader = 10;         // no EBML header begins the file, whose Segment is read
// size-length
inline constexpr std::uint8_t kInEbmlHeaderSize = 1;  // over 4 bytes inside the EBML header
// id-encoding
inline constexpr std::uint8_t kIdTooLong = 1;       // a shorter length would do
inline constexpr std::uint8_t kIdAllZeroOrOne = 2;  // value bits all 0 or all 1
// placement
inline constexpr std::uint8_t kWrongParent = 1;   // in a parent its path does not allow
inline constexpr std::uint8_t kAtTop = 2;         // at the top level, where it needs a parent
inline constexpr std::uint8_t kNotAtTop = 3;      // an EBML or Segment below the top level
inline constexpr std::uint8_t kCrcAtTop = 4;      // a CRC-32 at the top level
inline constexpr std::uint8_t kCrcNotFirst = 5;   // a CRC-32 not its master's first child
inline constexpr std::uint8_t kInEbmlHeader = 6;  // in the EBML header, which RFC 8794 alone defines
// zeros and overrun, inside a container that only the schema defines
inline constexpr std::uint8_t kChildOverruns = 1;  // a child claims more than it holds (detail: its ID)
inline constexpr std::uint8_t kNoHead = 2;         // no head can be read where one must begin
// count
inline constexpr std::uint8_t kTooMany = 1;    // more than maxOccurs
inline constexpr std::uint8_t kMissing = 2;    // a mandatory child without a default missing
inline constexpr std::uint8_t kNotUnique = 4;  // a value that another of its kind in its container has
inline constexpr std::uint8_t kNoTargets = 3;  // a Tag without Targets: a note, as RFC 9559's text allows it
// value
inline constexpr std::uint8_t kUnknownSize = 1;   // an unknown size its row does not allow
inline constexpr std::uint8_t kNumberLength = 2;  // a data length its type does not allow
inline constexpr std::uint8_t kFixedLength = 3;   // a binary of another length than its own
inline constexpr std::uint8_t kEmpty = 4;         // an empty string that must not be
inline constexpr std::uint8_t kOutOfRange = 5;    // a number outside its range
inline constexpr std::uint8_t kNotAscii = 6;      // a string byte outside 0x20-0x7E
inline constexpr std::uint8_t kNotUtf8 = 7;       // a UTF-8 string that is not
inline constexpr std::uint8_t kNotInEnum = 8;     // a number none of its enumeration's values (bits: none of its bits)
inline constexpr std::uint8_t kWrongPosition = 10;  // a Cluster's Position that is not its place (nor 0)
inline constexpr std::uint8_t kWrongPrevSize = 11;  // a PrevSize that is not the size of the Cluster before
inline constexpr std::uint8_t kReserved = 9;        // a value its enumeration reserves: a note
// block (detail: the track number, the flags, or the data's size, as the words say)
inline constexpr std::uint8_t kNoSuchTrack = 1;    // a track number that no TrackEntry declares
inline constexpr std::uint8_t kHeadCut = 2;        // data too short for the block's head or lacing head
inline constexpr std::uint8_t kReservedFlags = 3;  // flags that set bits RFC 9559 reserves
inline constexpr std::uint8_t kLacedAgainst = 4;   // laced, in a track whose FlagLacing is 0
inline constexpr std::uint8_t kLacingMisfit = 5;   // frame sizes that do not fit the block's data
inline constexpr std::uint8_t kTrackField = 6;     // a track number field that is no number (a first byte 0x00)
// cues (0: a CueClusterPosition at no Cluster; number: where a Cue points,
// detail: its track or time, as the words say)
inline constexpr std::uint8_t kCueNoTrack = 1;         // a CueTrack that no TrackEntry declares (number: it)
inline constexpr std::uint8_t kCueMissesBlock = 2;     // a CueRelativePosition at no block of the CueTrack
inline constexpr std::uint8_t kCueTimeDiffers = 3;     // a CueTime other than its block's (number: the block's)
inline constexpr std::uint8_t kCueNotKeyframe = 4;     // a video block cued that is not a keyframe: a note
inline constexpr std::uint8_t kCueNoBlockOfTrack = 5;  // a Cluster cued that holds no block of the CueTrack
// version: an element's note holds the file's version; a DocTypeVersion
// above every minver is the note with Finding::kOther (detail: it).

}  // namespace tarvok::rule
