// Bulk storage for the nodes of one file's tree: millions of small nodes
// cost one pointer bump each, are named by 32-bit references, and are
// released together with the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace tarvok {

class NodeArena {
 public:
  // A node's place: its block's index and its offset there in 8-byte units.
  //
  //   bits 31..15  block index (131,072 blocks)
  //   bits 14..0   offset / 8   (blocks of at most 256 KiB)
  //
  // 2^32 units of 8 bytes: 32 GiB of nodes, over a billion elements.
  using Ref = std::uint32_t;

  NodeArena() = default;
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;

  // Constructs a T in the arena and returns it with its reference. The
  // caller runs its destructor; the memory is released with the arena.
  template <class T, class... Args>
  std::pair<T*, Ref> make(Args&&... args) {
    static_assert(alignof(T) <= kAlignment && sizeof(T) <= kLargestBlockSize);
    const auto [storage, ref] = allocateNode(sizeof(T));
    return {new (storage) T(std::forward<Args>(args)...), ref};
  }
  // Room for bytes bytes, 8-aligned and uninitialised, with no reference.
  void* allocateRaw(std::size_t bytes);
  // References that step evenly through the arena: child k of the run is
  // first + k * step. Nodes of one kind made one after another form one
  // run, so the thousands of blocks of a Cluster cost one run, not a
  // reference each.
  struct Run {
    static constexpr std::uint32_t kMaxStep = (1u << 24) - 1;
    static constexpr std::uint8_t kMixed = 0;  // the tag of a run whose nodes differ; others are nonzero
    std::uint64_t start;                       // the index of the run's first child in its list
    Ref first;
    std::uint32_t step : 24;  // 0 while the run holds one reference
    std::uint32_t tag : 8;    // what all its nodes share, for the caller, or kMixed
  };
  // Keeps runs for the arena's lifetime and leaves the vector empty: a short
  // list is copied into a block, a long one adopted whole, so that it is
  // never held twice. Null for an empty list.
  const Run* keepRuns(std::vector<Run>& runs);
  // Resolves references to the storage they name, with the block table held
  // in hand, for passes over many nodes that allocate nothing meanwhile.
  class Resolver {
   public:
    explicit Resolver(const NodeArena& arena) : blocks_(arena.blocks_.data()) {}
    void* at(Ref ref) const { return blocks_[ref >> kOffsetBits].get() + (ref & kOffsetMask) * kAlignment; }

   private:
    const std::unique_ptr<std::byte[]>* blocks_;
  };

 private:
  // Tree nodes hold pointers and 64-bit numbers; nothing needs more.
  static constexpr std::size_t kAlignment = alignof(std::uint64_t);
  static constexpr unsigned kOffsetBits = 15;
  static constexpr Ref kOffsetMask = (Ref{1} << kOffsetBits) - 1;
  // Blocks double from the first size to the largest: a small file's tree
  // costs a small block, a large one's few allocations.
  static constexpr std::size_t kFirstBlockSize = 4 * 1024;
  static constexpr std::size_t kLargestBlockSize = (std::size_t{kOffsetMask} + 1) * kAlignment;

  static std::size_t rounded(std::size_t bytes) { return (bytes + kAlignment - 1) & ~(kAlignment - 1); }
  std::pair<void*, Ref> allocateNode(std::size_t bytes) {
    bytes = rounded(bytes);
    if (bytes > blockSize_ - used_) startBlock(bytes);
    const std::pair<void*, Ref> node{current_ + used_, blockRef_ | static_cast<Ref>(used_ / kAlignment)};
    used_ += bytes;
    return node;
  }
  void startBlock(std::size_t bytes);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;  // the nodes' blocks, in reference order
  std::vector<std::unique_ptr<std::byte[]>> large_;   // raw requests too large to share a block
  std::vector<std::vector<Run>> adopted_;             // long lists of runs
  std::byte* current_ = nullptr;                      // the last block
  Ref blockRef_ = 0;                                  // its index, placed as in a reference
  std::size_t blockSize_ = 0;                         // of the last block
  std::size_t used_ = 0;                              // bytes of the last block given out
  std::size_t nextBlockSize_ = kFirstBlockSize;
};

}  // namespace tarvok
