// One file's findings: the reader with a Checker listening.
#include "check/tarvok_check_input.h"

#include <limits>
#include <new>

#include "check/tarvok_checker.h"
#include "codec/tarvok_output.h"
#include "tree/tarvok_listen.h"

namespace tarvok {

std::optional<Findings> checkInput(Input& input, const char* name, bool crc) {
  try {
    Checker checker(input, crc);
    {
      Output nowhere(nullptr);
      listen(input, name, nowhere, checker);
    }
    return finishCheck(input, checker);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

Findings finishCheck(Input& input, Checker& checker) {
  // Skipping by the largest count runs the input out, so position() below is the file's length,
  // from which finish() tells a cut file from an overrun.
  input.skip(std::numeric_limits<std::uint64_t>::max());
  // Has to precede finish(), which collects the CRC-32 mismatches.
  input.syncTap();
  return checker.finish(input.position());
}

}  // namespace tarvok
