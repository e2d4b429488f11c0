// Reading a file for a listener alone: no tree is built.
#pragma once

#include "codec/tarvok_input.h"
#include "codec/tarvok_output.h"
#include "tree/tarvok_places.h"

namespace tarvok {

// Reads input to its end as the tree's reader would, telling places where
// each element and each piece of damage lies, and keeping nothing: data
// the reader itself does not need is passed over. Diagnostics go to out;
// name stands for the input in them.
void listen(Input& input, const char* name, Output& out, Places& places);

}  // namespace tarvok
