// What the child reader carries down while it builds one file's tree.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "codec/tarvok_dictionary.h"
#include "codec/tarvok_input.h"
#include "tree/tarvok_path.h"
#include "tree/tarvok_places.h"
#include "tree/tarvok_recovery.h"

namespace tarvok {

// Containers this deep keep no children; their data is passed over. This
// bounds every recursion, over a file and over a tree.
inline constexpr int kMaxDepth = 256;

struct ReadContext {
  ReadContext(Input& from, Output& diagnostics, const char* name, Places* listener)
      : input(from), dictionary(Dictionary::instance()), out(diagnostics), rootName(name), places(listener) {}

  Input& input;
  const Dictionary& dictionary;
  Output& out;              // where diagnostics go while the file is read
  const char* rootName;     // stands for the root in diagnostics: the path as given
  int depth = 0;            // depth of the container being read; the root is 0
  bool fileIsEbml = false;  // the file's top level has kept an EBML header
  bool knownAtTop = false;  // the file's top holds an element the dictionary knows
  TrackNumbers tracks;      // declared so far, for the search after damage
  Places* places;           // told where things lie; null when no one asks
  // Where the Segment of a file whose first bytes were lost begins, from
  // the damage that tells of it until the reader reads on there; 0 for none.
  std::uint64_t lostStartSegment = 0;
  // The containers being read, outermost (the file's top) first: what a
  // listener is told an element stands in, and a report of damage names.
  std::vector<OpenContainer> opened;
  // The container that ended last, as it was when it ended.
  OpenContainer closed;
  // What the leaf being read holds, for the listener.
  LeafData leafData;
  // Whether the listener wants leads, and the last one.
  bool leads = false;
  std::array<char, LeafData::kLeadBytes> lead{};
  // Whether the listener wants containers that only the schema defines
  // entered, and the text of the last such leaf.
  bool entersSchema = false;
  std::string schemaText;
};

}  // namespace tarvok
