// What is wrong with one file: its findings, from one forward pass of the
// child reader that builds its tree.
#pragma once

#include <optional>
#include <vector>

#include "codec/tarvok_input.h"
#include "tree/tarvok_findings.h"

namespace tarvok {

// Reads input (an open one) to its end, printing nothing, and gives its
// findings in file order; name stands for it as a path does. With crc,
// every CRC-32 is verified, which reads every byte of the input; without,
// data is passed over as the dump passes it. None when memory ran out
// while it was read (all that was read is released).
std::optional<std::vector<Finding>> checkInput(Input& input, const char* name, bool crc);

}  // namespace tarvok
