// tarvok: prints the element tree of each EBML file named on the command line.
#include <cstdio>

#include "app/tarvok_dump.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // The dump is the same bytes on every platform: no CR before each LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // One large buffer: a dump of millions of lines then costs few writes,
  // to a pipe as to a file, and little memory.
  static char buffer[256 << 10];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  // Bad input never fails a run. A file too large for the memory at hand
  // does, though the others are dumped, and so does output that could not
  // be written: a dump with a tree left out, or truncated, must not pass
  // for a complete one.
  bool complete = true;
  for (int i = 1; i < argc; ++i) {
    if (!tarvok::dumpPath(argv[i], stdout)) {
      std::fflush(stdout);  // its diagnostics before the message
      std::fprintf(stderr, "tarvok: %s: memory ran out while reading it; its tree is not printed\n", argv[i]);
      complete = false;
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fputs("tarvok: cannot write the dump to standard output\n", stderr);
    return 1;
  }
  return complete ? 0 : 1;
}
