// tarvok-check: says what is wrong with each EBML file named on the command
// line, and where: one line per finding, or one JSON object per line.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "check/tarvok_check_input.h"
#include "codec/tarvok_source.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Standard input, read as a stream.
class StandardInput : public tarvok::Source {
 public:
  // Length and seeking are refused even when standard input is redirected from a regular file, so
  // it is handled as a stream in every case.
  bool measure(std::uint64_t&) override { return false; }
  std::size_t read(std::uint8_t* destination, std::size_t n) override {
    const std::size_t got = std::fread(destination, 1, n, stdin);
    // A short count alone may just be the end of the input; ferror tells a read error apart, and
    // the flag then stays set.
    if (got < n && std::ferror(stdin) != 0) failed_ = true;
    return got;
  }
  bool seek(std::uint64_t) override { return false; }
  bool failed() const override { return failed_; }

 private:
  bool failed_ = false;
};

std::unique_ptr<tarvok::Input> open(const char* path) {
  if (std::strcmp(path, "-") == 0) return std::make_unique<tarvok::Input>(std::make_unique<StandardInput>());
  return std::make_unique<tarvok::Input>(path);
}

void printLine(const char* path, const tarvok::Finding& finding) {
  // %s needs a terminating zero, so both name functions must return zero-terminated text.
  std::printf("%s:%" PRIu64 ": %s: %s: %s\n", path, finding.offset, tarvok::severityName(finding).data(),
              tarvok::kindName(finding.kind).data(), tarvok::findingMessage(finding).c_str());
}

void printJson(const char* path, const tarvok::Finding& finding) {
  std::printf("%s\n", tarvok::findingJson(path, finding).c_str());
}

int usage() {
  std::fputs(
      "usage: tarvok-check [--json] FILE...\n"
      "Says what is wrong with each EBML file (Matroska, WebM), and where; - reads standard input.\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Windows text mode would translate line ends, and on input take Ctrl-Z for the end, which would
  // shift offsets and cut files short.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  int first = 1;
  const bool json = argc > 1 && std::strcmp(argv[1], "--json") == 0;
  if (json) ++first;
  // "--" ends the options, so "--json -- -x.mkv" moves first from 1 to 3 and reads -x.mkv as a
  // file; a lone "-" passes as one too.
  if (first < argc && std::strcmp(argv[first], "--") == 0)
    ++first;
  else if (first < argc && argv[first][0] == '-' && argv[first][1] != '\0')
    return usage();
  if (first >= argc) return usage();
  bool unreadable = false;
  bool errors = false;
  for (int i = first; i < argc; ++i) {
    const char* path = argv[i];
    const std::unique_ptr<tarvok::Input> input = open(path);
    if (!input->isOpen()) {
      // Findings already buffered go out first, keeping them ahead of this message when both
      // streams share a terminal.
      std::fflush(stdout);
      std::fprintf(stderr, "tarvok-check: %s: cannot read it\n", path);
      unreadable = true;
      continue;
    }
    const auto findings = tarvok::checkInput(*input, path, true);
    // An empty list is a file without findings; only a missing list means that the check was not
    // completed.
    if (!findings) {
      std::fflush(stdout);
      std::fprintf(stderr, "tarvok-check: %s: memory ran out while reading it; it is not checked\n", path);
      unreadable = true;
      continue;
    }
    for (const tarvok::Finding& finding : *findings) {
      (json ? printJson : printLine)(path, finding);
      errors = errors || tarvok::isError(finding);
    }
  }
  // Buffered output may fail only when flushed, while ferror remembers earlier failures; either
  // overrides the result of the checks.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fputs("tarvok-check: cannot write to standard output\n", stderr);
    return 2;
  }
  // An unreadable file outranks errors: one of each gives 2, not 1. Findings that are not errors
  // leave 0.
  return unreadable ? 2 : errors ? 1 : 0;
}
