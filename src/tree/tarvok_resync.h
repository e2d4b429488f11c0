// Finding the next top-level element after damage inside a Segment.
#pragma once

#include "codec/tarvok_input.h"

namespace tarvok {

// Moves the input to the first position from which four bytes, all before the
// input's end or limit, hold the ID of an EBML header, a Segment or a
// Segment's top-level child (SeekHead, Info, Tracks, Cluster, Cues,
// Attachments, Chapters, Tags); to the end or the limit when there is none.
// Searches byte by byte, from the input's position on.
void findTopLevelElement(Input& input);

}  // namespace tarvok
