// The two sinks: one that keeps the tree, one that keeps nothing.
#include "tree/tarvok_node_sink.h"

#include "tree/tarvok_master.h"

namespace tarvok {

KeepingSink::KeepingSink(Master& root, NodeArena& arena, int maxDepth)
    : arena_(arena), dictionary_(Dictionary::instance()) {
  gathered_.resize(static_cast<std::size_t>(maxDepth) + 1);
  open_.reserve(static_cast<std::size_t>(maxDepth) + 1);
  open_.push_back(&root);
  found_ = &gathered_[0];
}

KeepingSink::~KeepingSink() = default;

void KeepingSink::openContainer(const Definition* definition) {
  Master* nested = make<Master>(definition);
  open_.push_back(nested);
  found_ = &gathered_[open_.size() - 1];
  found_->clear();
}

// Only texts hold memory of their own, so a container is walked at its
// release only when a text lies somewhere below it.
void KeepingSink::closeContainer() {
  const bool release = found_->release;
  open_.back()->keepChildren(arena_, *found_);
  found_->clear();
  open_.pop_back();
  found_ = &gathered_[open_.size() - 1];
  if (release) found_->release = true;
}

void KeepingSink::finish() {
  Gathered& found = gathered_[0];
  open_.front()->keepChildren(arena_, found);
  found.clear();
}

void KeepingSink::releasePending() {
  for (std::size_t depth = 0; depth < open_.size(); ++depth) {
    const Gathered& found = gathered_[depth];
    const Master::ChildList pending{&arena_, static_cast<std::size_t>(found.count), found.runs.data(),
                                    found.runs.size(), true};
    Master::releaseChildren(pending);
  }
}

void KeepingSink::childlessContainer(const Definition* definition) { make<Master>(definition); }

// A cut text gives its bytes back to the input for the search that follows.
std::optional<std::string_view> KeepingSink::text(const Definition* definition, Input& input, std::uint64_t size,
                                                  bool cut, bool) {
  found_->release = true;  // the text's block
  const Strings* text = make<Strings>(definition, input, size);
  if (cut) {
    input.replay(reinterpret_cast<const std::uint8_t*>(text->text()), static_cast<std::size_t>(text->size()));
    return std::nullopt;
  }
  return std::string_view(text->text(), static_cast<std::size_t>(text->size()));
}

// A cut text takes nothing; a sound one is read only when wanted.
std::optional<std::string_view> PassingSink::text(const Definition* definition, Input& input, std::uint64_t size,
                                                  bool cut, bool wanted) {
  if (cut) return std::nullopt;
  if (!wanted) {
    input.skip(size);
    return std::nullopt;
  }
  lastText_.reset();
  const Strings& text = lastText_.emplace(definition, input, size);
  return std::string_view(text.text(), static_cast<std::size_t>(text.size()));
}

}  // namespace tarvok
