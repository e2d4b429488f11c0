// libFuzzer target: reads any input through the reader and printer that the
// program uses, into a discarded output, then again through the checker
// that tarvok-check uses, verifying CRC-32s on even sizes and passing data
// over on odd ones, and plans its fix as tarvok-fix does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/tarvok_dump.h"
#include "check/tarvok_check_input.h"
#include "codec/tarvok_input.h"
#include "fix/tarvok_fix_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  {
    tarvok::Input input(data, size);
    tarvok::Output out(sink);
    tarvok::dumpInput(input, "fuzz", out);
  }
  {
    tarvok::Input input(data, size);
    tarvok::checkInput(input, "fuzz", size % 2 == 0);
  }
  tarvok::Input input(data, size);
  const auto read = [&](std::uint64_t offset, std::uint64_t length) {
    if (offset >= size) return std::string();
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, size - offset));
    return std::string(reinterpret_cast<const char*>(data) + offset, n);
  };
  tarvok::FixPlan plan;
  tarvok::fixInput(input, read, tarvok::FixOptions{size % 3 == 0}, plan);
  return 0;
}
