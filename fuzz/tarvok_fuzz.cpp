// libFuzzer target: reads any input through the reader and printer that the
// program uses, into a discarded output, then again through the checker
// that tarvok-check uses, verifying CRC-32s on even sizes and passing data
// over on odd ones.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/tarvok_dump.h"
#include "check/tarvok_check_input.h"
#include "codec/tarvok_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  {
    tarvok::Input input(data, size);
    tarvok::Output out(sink);
    tarvok::dumpInput(input, "fuzz", out);
  }
  tarvok::Input input(data, size);
  tarvok::checkInput(input, "fuzz", size % 2 == 0);
  return 0;
}
