/*
 * Builds the entries of a SeekHead and of Cues with numbers of a fixed width. A CuePoint is
 * encoded once, with zeros, and the constructor works out where each number ends in it. Each
 * append then overwrites all four numbers in place and copies the shape out, so no size field is
 * computed again and nothing of the previous CuePoint stays.
 */
#include "fix/tarvok_fix_index.h"

#include "codec/tarvok_element_table.h"
#include "fix/tarvok_ebml_writer.h"

namespace tarvok {
namespace {

// Fills backwards from end, which is one past the number's last byte.
void setNumber(std::string& bytes, std::size_t end, std::uint64_t value) {
  for (std::size_t k = 1; k <= 8; ++k, value >>= 8) bytes[end - k] = static_cast<char>(value & 0xff);
}

}  // namespace

std::string seekEntry(std::uint64_t id, std::uint64_t position) {
  return ebml::element(kSeekId, ebml::element(kSeekIDId, ebml::id(id)) + ebml::uinteger(kSeekPositionId, position, 8));
}

CuePoints::CuePoints() {
  const std::string track = ebml::uinteger(kCueTrackId, 0, 8);
  const std::string cluster = ebml::uinteger(kCueClusterPositionId, 0, 8);
  const std::string relative = ebml::uinteger(kCueRelativePositionId, 0, 8);
  const std::string positions = ebml::element(kCueTrackPositionsId, track + cluster + relative);
  shape_ = ebml::element(kCuePointId, ebml::uinteger(kCueTimeId, 0, 8) + positions);
  // The CueTime's number ends where the CueTrackPositions begins, whose
  // numbers close the CuePoint in this order.
  relative_ = shape_.size();
  // Stepping back over a whole element gives the end of the number before it. With Matroska's
  // one-byte IDs the shape has 44 bytes, and the ends are 44, 34, 24 and 12.
  cluster_ = relative_ - relative.size();
  track_ = cluster_ - cluster.size();
  time_ = relative_ - positions.size();
}

void CuePoints::append(std::string& bytes, std::uint64_t time, std::uint64_t track, std::uint64_t cluster,
                       std::uint64_t relative) {
  setNumber(shape_, time_, time);
  setNumber(shape_, track_, track);
  setNumber(shape_, cluster_, cluster);
  setNumber(shape_, relative_, relative);
  bytes += shape_;
}

}  // namespace tarvok
