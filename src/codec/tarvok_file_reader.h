// A file opened for reading in large pieces, with 64-bit positions on every
// platform: the part of Input that touches the file itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/tarvok_source.h"

namespace tarvok {

class FileReader : public Source {
 public:
  FileReader();
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Opens path in binary mode; false when it cannot be opened.
  bool open(const char* path);
  // Measures the file by seeking to its end and back to its start; false
  // for a pipe or another stream, which cannot seek.
  bool measure(std::uint64_t& length) override;
  // Reads up to n bytes; fewer only at the end of the file or on an error,
  // after which failed() is true.
  std::size_t read(std::uint8_t* destination, std::size_t n) override;
  // Moves to position, counted from the start; false when it cannot.
  bool seek(std::uint64_t position) override;
  bool failed() const override { return failed_; }

 private:
  struct Handle;  // the standard library's own file, chosen where it reads best
  std::unique_ptr<Handle> handle_;
  bool failed_ = false;
};

}  // namespace tarvok
