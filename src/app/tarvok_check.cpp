// One file's findings: the reader with a Checker listening.
#include "app/tarvok_check.h"

#include <new>

#include "codec/tarvok_output.h"
#include "tree/tarvok_checker.h"
#include "tree/tarvok_master.h"

namespace tarvok {

std::optional<std::vector<Finding>> checkInput(Input& input, const char* name, bool crc) {
  try {
    Checker checker(input, crc);
    {
      Output nowhere(nullptr);
      const Master root(input, name, nowhere, &checker);
    }  // the tree goes before the rest of the input is read
    return checker.finish();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace tarvok
