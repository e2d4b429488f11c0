// The elements of a fix's SeekHead and Cues. Their numbers take 8 bytes
// whatever their values, so that their sizes do not hang on the positions
// they hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvok {

// A Seek: an element's ID and its position in the Segment's data.
std::string seekEntry(std::uint64_t id, std::uint64_t position);

// CuePoints, every one of the same size: one shape, its numbers set for
// each (the Cues of a recording name tens of thousands of blocks).
class CuePoints {
 public:
  CuePoints();
  std::size_t size() const { return shape_.size(); }  // of each
  // Appends the CuePoint of a block at time of track, in the Cluster at
  // cluster (in the Segment's data), relative bytes into its data.
  void append(std::string& bytes, std::uint64_t time, std::uint64_t track, std::uint64_t cluster,
              std::uint64_t relative);

 private:
  std::string shape_;
  // Where each number's 8 bytes end in the shape.
  std::size_t time_ = 0, track_ = 0, cluster_ = 0, relative_ = 0;
};

}  // namespace tarvok
