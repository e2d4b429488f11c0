// What is wrong with one file: its findings, from one forward pass of the
// child reader, which keeps no tree for it.
#pragma once

#include <optional>

#include "check/tarvok_findings.h"
#include "codec/tarvok_input.h"

namespace tarvok {

// Reads input (an open one) to its end, printing nothing, and gives its
// findings in file order; name stands for it as a path does. With crc,
// every CRC-32 that stands first in its master is verified, which reads
// that master's bytes; other data is passed over as the dump passes it.
// None when memory ran out while it was read (all that was read is
// released).
std::optional<Findings> checkInput(Input& input, const char* name, bool crc);

class Checker;
// Once the reader that checker listened to has returned: reads the rest of
// input (the bytes that a CRC-32 still awaits, and a stream's length) and
// gives checker's findings.
Findings finishCheck(Input& input, Checker& checker);

}  // namespace tarvok
