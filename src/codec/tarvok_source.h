// Where an Input's bytes come from when they are not in memory: a file
// (FileReader), or a reader that a caller supplies, such as the web engine's
// reader of a browser's File or of a Node.js file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvok {

class Source {
 public:
  virtual ~Source() = default;

  // The source's length, for one that has a length and can seek (a file);
  // false for a stream, which is read to its end.
  virtual bool measure(std::uint64_t& length) = 0;
  // Reads up to n bytes from the current position on; fewer only at the end
  // or on an error, after which failed() is true.
  virtual std::size_t read(std::uint8_t* destination, std::size_t n) = 0;
  // Moves to position, counted from the start; false when it cannot.
  virtual bool seek(std::uint64_t position) = 0;
  virtual bool failed() const = 0;
};

}  // namespace tarvok
