// Output capture through a temporary file, which any FILE* writer accepts.
#include "test_utils/capture.h"

#include <algorithm>
#include <string>

#include "app/tarvok_dump.h"
#include "codec/tarvok_input.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tarvok::test {

std::string capture(const std::function<void(std::FILE*)>& write) {
  std::FILE* file = std::tmpfile();
  write(file);
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
  std::fclose(file);
  return text;
}

namespace {
// The dump of what input holds, named name.
std::string dumpOf(Input& input, const char* name) {
  return capture([&](std::FILE* out) {
    Output output(out);
    dumpInput(input, name, output);
  });
}
}  // namespace

std::string dump(const Bytes& bytes, const char* name) {
  Input input(bytes.data(), bytes.size());
  return dumpOf(input, name);
}

#ifndef _WIN32
std::string dumpThroughPipe(const Bytes& bytes, const char* name) {
  // The bytes fit in the pipe's buffer (grown for them where Linux allows),
  // so they are written whole before the reader starts, and the write end
  // is closed for the reader to see the end. Bytes that do not fit fail the
  // dump rather than block the write.
  int ends[2];
  if (pipe(ends) != 0) return "";
  std::size_t room = 65536;
#ifdef F_SETPIPE_SZ
  if (bytes.size() > room) fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(bytes.size()));
  room = static_cast<std::size_t>(std::max(0, fcntl(ends[1], F_GETPIPE_SZ)));
#endif
  const bool written =
      bytes.size() <= room && write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(ends[1]);
  std::string text;
  if (written) {
    Input input(("/dev/fd/" + std::to_string(ends[0])).c_str());
    text = dumpOf(input, name);
  }
  close(ends[0]);
  return text;
}
#endif

std::string readFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "";
  return capture([&](std::FILE* out) {
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) std::fwrite(chunk, 1, got, out);
    std::fclose(file);
  });
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string header(const char* name, const char* type) {
  char text[64];
  std::snprintf(text, sizeof text, "%32s(%8s):", name, type);
  return text;
}

}  // namespace tarvok::test
