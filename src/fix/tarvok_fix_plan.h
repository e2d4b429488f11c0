// A fix as a plan: the output file as a short list of pieces, each new
// bytes or a range of the input to copy, and the changes it makes. Carried
// out by the program with buffered reads and writes, or by a browser as a
// Blob of slices. Its memory grows with Clusters and keyframes, never with
// blocks' bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvok {

struct FixPiece {
  // New bytes, or (when bytes is empty and length is not 0) length bytes of
  // the input from offset on.
  std::string bytes;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t size() const { return bytes.empty() ? length : bytes.size(); }
};

// One change, as the program says it: a kind and its words.
struct FixChange {
  // "sizes", "duration", "tags", "cues", "seekhead", "offsets", "header", "dropped", "left-out", "crc"
  std::string kind;
  std::string message;       // a plain sentence
  std::uint64_t offset = 0;  // where in the input, for "dropped" and "crc"
  std::uint64_t bytes = 0;   // how many bytes, for "dropped"
};

struct FixPlan {
  std::vector<FixPiece> pieces;
  std::vector<FixChange> changes;
  bool lost = false;     // damage was left out
  bool damaged = false;  // damage was met: left out, or kept (a CRC-32 that does not match)
  // No damage was met and every element ended whole: a reading as a stream
  // plans what a reading as a file does (they differ only where a stream's
  // end, whose length was not known, cuts an element).
  bool allWhole = false;
  // The Clusters' pieces: from clustersFrom to clustersTo, merged with none
  // before or after, so that they can be written apart from the rest.
  std::size_t clustersFrom = 0, clustersTo = 0;
  // How many Clusters the output holds. Where they were written as each
  // ended (clustersLaidOut), their pieces are left out of the plan, and
  // clustersBytes (which size() counts) stand at clustersFrom.
  std::size_t clusterCount = 0;
  bool clustersLaidOut = false;
  std::uint64_t clustersBytes = 0;
  // No piece joins one before index sealed.
  std::size_t sealed = 0;
  void seal() { sealed = pieces.size(); }
  std::uint64_t size() const {
    std::uint64_t total = clustersBytes;
    for (const FixPiece& piece : pieces) total += piece.size();
    return total;
  }
  void addBytes(std::string bytes) {
    if (bytes.empty()) return;
    // Short bytes join the piece before; long ones (Cues) move in whole.
    if (pieces.size() > sealed && !pieces.back().bytes.empty() && bytes.size() < 4096) {
      pieces.back().bytes += bytes;
      return;
    }
    pieces.push_back({std::move(bytes), 0, 0});
  }
  void addCopy(std::uint64_t offset, std::uint64_t length) {
    if (length == 0) return;
    if (pieces.size() > sealed && pieces.back().bytes.empty() &&
        pieces.back().offset + pieces.back().length == offset) {
      pieces.back().length += length;
      return;
    }
    pieces.push_back({std::string(), offset, length});
  }
};

// A change as one JSON object, without a line end.
std::string fixChangeJson(const FixChange& change);

}  // namespace tarvok
