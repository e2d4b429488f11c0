// The dump of one file: its diagnostics, then its path line and its tree.
#pragma once

#include <cstdio>

#include "codec/tarvok_input.h"
#include "codec/tarvok_output.h"
#include "tree/tarvok_master.h"

namespace tarvok {

// Reads the file at path and writes its dump to out: the diagnostics printed
// while reading, then, if the file yielded at least one top-level element,
// "[path]" and the tree. A path that cannot be opened or read prints nothing.
// Returns false when memory ran out while the file was read: then nothing
// of its tree is printed (the diagnostics printed before stay) and all that
// was read is released.
bool dumpPath(const char* path, std::FILE* out);

// The same for an input already opened (one that is not open prints
// nothing); name stands for the path. places, when given, is told where
// things lie while it is read.
bool dumpInput(Input& input, const char* name, Output& out, Places* places = nullptr);

}  // namespace tarvok
