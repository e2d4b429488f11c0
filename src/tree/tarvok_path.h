// What the reader tells a listener of where an element stands and how it
// ended: the containers open around it, each as the reader holds it, and
// the end it came to.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "codec/tarvok_definition.h"
#include "codec/tarvok_schema.h"

namespace tarvok {

// Where an end is not bounded: an unknown size, or a stream's end.
inline constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

// One container being read. The file's top level is one too, the
// outermost, with ID 0 and no definition.
struct OpenContainer {
  std::uint64_t id = 0;
  std::uint64_t offset = 0;         // of its head
  std::uint64_t dataStart = 0;      // where its first child begins
  std::uint64_t claimEnd = kNoEnd;  // its declared end; kNoEnd for an unknown size
  std::uint64_t limit = kNoEnd;     // where its children must end: the nearer of that and its container's limit
  const Definition* definition = nullptr;
  const SchemaRow* row = nullptr;  // null where the schema defines none (or no one listens)
  std::uint64_t children = 0;      // children begun in it so far (counted where someone listens)
  bool damaged = false;            // damage was met inside it, at any depth
  bool resumed = false;            // reading went on among its own children after damage
  bool stopped = false;            // damage among its children ended it
  // The run of folding children (Definition::folds) open in it, where
  // someone listens: where its first begins (kNoEnd: none open) and its
  // last ended.
  std::uint64_t runStart = kNoEnd;
  std::uint64_t runEnd = 0;
};

// The containers an element stands in, outermost (the file's top) first.
class Path {
 public:
  explicit Path(const std::vector<OpenContainer>& open) : open_(open) {}
  // How many containers below the file's top: 0 for an element at the top.
  int level() const { return static_cast<int>(open_.size()) - 1; }
  // The container at depth (0: the file's top), depth <= level().
  const OpenContainer& at(int depth) const { return open_[static_cast<std::size_t>(depth)]; }
  // The innermost: the element's container (the file's top at level 0).
  const OpenContainer& container() const { return open_.back(); }
  // The element's container, null at the file's top.
  const OpenContainer* parent() const { return open_.size() > 1 ? &open_.back() : nullptr; }
  // The innermost open container with id, null where there is none.
  const OpenContainer* find(std::uint64_t id) const {
    for (std::size_t k = open_.size(); k-- > 1;)
      if (open_[k].id == id) return &open_[k];
    return nullptr;
  }

 private:
  const std::vector<OpenContainer>& open_;
};

// How an element ended.
enum class Ending : std::uint8_t {
  kWhole,           // at its declared end, or for an unknown size where its data ended normally
  kCutByContainer,  // it claims more than its container holds: the container's limit cut it
  kCutByDamage,     // of unknown size, damage among its children ended it
  kCutByFileEnd,    // the file ended first
};

// An element's end: which element, where it ended and how.
struct ElementEnd {
  std::uint64_t offset;          // of its head
  std::uint64_t id;              // as its head gives it
  const Definition* definition;  // null for an ID that the dictionary lacks
  bool container;                // a container's end, after its children's
  std::uint64_t end;             // one past its last byte as the reader took it
  std::uint64_t claimEnd;        // its declared end; kNoEnd for an unknown size
  Ending how;
  bool damaged;  // a container inside which damage was met, at any depth
  bool whole() const { return how == Ending::kWhole && !damaged; }
};

}  // namespace tarvok
