// Block allocation for NodeArena.
#include "tree/tarvok_node_arena.h"

#include <algorithm>

namespace tarvok {

// Starts a new block for nodes, at least bytes long. When memory runs out,
// std::bad_alloc leaves the arena as it was.
void NodeArena::startBlock(std::size_t bytes) {
  // Beyond the last index a reference cannot name a block: that is memory
  // running out as well.
  if (blocks_.size() > (~Ref{0} >> kOffsetBits)) throw std::bad_alloc();
  const std::size_t size = std::max(bytes, nextBlockSize_);
  // Left uninitialised: every byte is written by what is placed on it. Owned
  // before it is recorded, so that a failure to record releases it.
  std::unique_ptr<std::byte[]> block(new std::byte[size]);
  blockRef_ = static_cast<Ref>(blocks_.size() << kOffsetBits);
  current_ = blocks_.emplace_back(std::move(block)).get();
  blockSize_ = size;
  nextBlockSize_ = std::min(nextBlockSize_ * 2, kLargestBlockSize);
  used_ = 0;
}

void* NodeArena::allocateRaw(std::size_t bytes) {
  bytes = rounded(bytes);
  // A large request gets a block of its own, so that node blocks stay small
  // enough for references.
  if (bytes > kLargestBlockSize / 4) {
    std::unique_ptr<std::byte[]> block(new std::byte[bytes]);
    return large_.emplace_back(std::move(block)).get();
  }
  if (bytes > blockSize_ - used_) startBlock(bytes);
  void* result = current_ + used_;
  used_ += bytes;
  return result;
}

const NodeArena::Run* NodeArena::keepRuns(std::vector<Run>& runs) {
  constexpr std::size_t kAdoptFrom = 1024;
  const Run* kept = nullptr;
  if (runs.size() >= kAdoptFrom) {
    kept = adopted_.emplace_back(std::move(runs)).data();
  } else if (!runs.empty()) {
    auto* copy = static_cast<Run*>(allocateRaw(runs.size() * sizeof(Run)));
    std::copy(runs.begin(), runs.end(), copy);
    kept = copy;
  }
  runs.clear();
  return kept;
}

}  // namespace tarvok
