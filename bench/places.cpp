// Prints where tarvok's reader finds things in a file, as the library's
// Places tells them, one line each:
//   OFFSET LEVEL NAME END      an element ("unknown" for an ID that the
//                              dictionary lacks), its end as the reader took it
//   report OFFSET CODE         a report line and where it was met
//   resumed OFFSET             where reading went on after damage
// bench/damage counts with it the blocks shown that are not in the file.
//
//   places FILE
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <vector>

#include "codec/tarvok_input.h"
#include "codec/tarvok_output.h"
#include "tree/tarvok_master.h"
#include "tree/tarvok_places.h"

namespace {

class PrintedPlaces : public tarvok::Places {
 public:
  void element(const tarvok::Path&, const tarvok::ElementHead&, const tarvok::Definition*,
               const tarvok::LeafData&) override {}
  void elementEnd(const tarvok::Path& path, const tarvok::ElementEnd& ended) override {
    std::printf("%" PRIu64 " %d %s %" PRIu64 "\n", ended.offset, path.level(),
                ended.definition != nullptr ? ended.definition->name.c_str() : "unknown", ended.end);
  }
  void damage(const tarvok::DamageReport& report) override {
    std::printf("report %" PRIu64 " 113\n", report.offset);
    if (report.resume) std::printf("resumed %" PRIu64 "\n", *report.resume);
  }
  void report(std::uint64_t offset, int code) override { std::printf("report %" PRIu64 " %d\n", offset, code); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: places FILE\n");
    return 2;
  }
  tarvok::Input input(argv[1]);
  if (!input.isOpen()) return 1;
  tarvok::Output nowhere(nullptr);  // the dump's diagnostics are not wanted here
  PrintedPlaces places;
  const tarvok::Master root(input, argv[1], nowhere, &places);
  return 0;
}
