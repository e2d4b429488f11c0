// FileReader over the standard library's files. libstdc++'s filebuf reads a
// large request straight into the caller's memory and seeks with 64-bit
// offsets everywhere, MinGW's Windows included. libc++'s filebuf (Emscripten,
// Apple, clang builds) reads one byte per call when unbuffered; there the
// file is read through stdio, whose offsets (off_t) are 64-bit on the
// systems libc++ serves.
#include "codec/tarvok_file_reader.h"

#include <cstdio>
#include <fstream>
#include <ios>

namespace tarvok {

#ifdef _LIBCPP_VERSION

struct FileReader::Handle {
  std::FILE* file = nullptr;
  ~Handle() {
    if (file != nullptr) std::fclose(file);
  }
};

bool FileReader::open(const char* path) {
  handle_->file = std::fopen(path, "rb");
  if (handle_->file == nullptr) return false;
  std::setvbuf(handle_->file, nullptr, _IONBF, 0);  // the caller buffers
  return true;
}

bool FileReader::measure(std::uint64_t& length) {
  std::FILE* file = handle_->file;
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(file);
  if (end < 0 || fseeko(file, 0, SEEK_SET) != 0) return false;
  length = static_cast<std::uint64_t>(end);
  return true;
}

std::size_t FileReader::read(std::uint8_t* destination, std::size_t n) {
  const std::size_t got = std::fread(destination, 1, n, handle_->file);
  if (got < n && std::ferror(handle_->file) != 0) failed_ = true;
  return got;
}

bool FileReader::seek(std::uint64_t position) {
  return fseeko(handle_->file, static_cast<off_t>(position), SEEK_SET) == 0;
}

#else

static_assert(sizeof(std::streamoff) >= 8, "file positions need 64 bits");

struct FileReader::Handle {
  std::filebuf file;
};

bool FileReader::open(const char* path) {
  // Unbuffered: the caller buffers. This must come before open() to count.
  handle_->file.pubsetbuf(nullptr, 0);
  return handle_->file.open(path, std::ios::in | std::ios::binary) != nullptr;
}

bool FileReader::measure(std::uint64_t& length) {
  const std::streampos end = handle_->file.pubseekoff(0, std::ios::end, std::ios::in);
  if (end == std::streampos(std::streamoff(-1)) || handle_->file.pubseekpos(0, std::ios::in) != std::streampos(0))
    return false;
  length = static_cast<std::uint64_t>(std::streamoff(end));
  return true;
}

std::size_t FileReader::read(std::uint8_t* destination, std::size_t n) {
  // libstdc++ throws for a read error; it ends the input as its end would.
  try {
    const std::streamsize got =
        handle_->file.sgetn(reinterpret_cast<char*>(destination), static_cast<std::streamsize>(n));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  } catch (const std::ios_base::failure&) {
    failed_ = true;
    return 0;
  }
}

bool FileReader::seek(std::uint64_t position) {
  const auto target = static_cast<std::streamoff>(position);
  return handle_->file.pubseekpos(target, std::ios::in) == std::streampos(target);
}

#endif

FileReader::FileReader() : handle_(std::make_unique<Handle>()) {}
FileReader::~FileReader() = default;

}  // namespace tarvok
