// The floor for verifying a file's CRC-32s: one pass of zlib's crc32 over
// every byte of the file, read 1 MiB at a time. Prints the CRC.
//
//   crc_pass FILE
#include <zlib.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: crc_pass FILE\n", stderr);
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  std::vector<unsigned char> chunk(std::size_t{1} << 20);
  uLong crc = crc32(0, nullptr, 0);
  for (std::size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0;)
    crc = crc32(crc, chunk.data(), static_cast<uInt>(got));
  std::fclose(file);
  std::printf("%08lx\n", crc);
  return 0;
}
