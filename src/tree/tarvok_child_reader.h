// The child reader: reads one container's children from a read context in
// one forward pass, judges each head by the damage rules, meets damage and
// reads on where the search finds a place; what it reads goes to a sink
// and the context's listener. With it, what its parts share: the head
// of one element as the reader judges it, and the report lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "tree/tarvok_node_sink.h"
#include "tree/tarvok_read_context.h"

namespace tarvok {

// Codes of the report line: damage of every kind, an element type outside
// the known eight, and nesting too deep.
inline constexpr int kReportDamage = 113;
inline constexpr int kReportUnknownType = 97;
inline constexpr int kReportTooDeep = kMaxDepth;

// Prints a report line with code. The line names the child reader's source
// file as it has always been named, whatever the build calls it: stored
// dumps match these bytes.
inline void printReport(ReadContext& ctx, int code) {
  constexpr std::string_view kSourceName = "tarvok_master.cpp";
  ctx.out.mark(Output::Mark::kReport);
  ctx.out.format("[report] %.*s(%8d)\n", static_cast<int>(kSourceName.size()), kSourceName.data(), code);
}
// A report line for what the reader met at offset that is not damage.
inline void reportMet(ReadContext& ctx, std::uint64_t offset, int code) {
  printReport(ctx, code);
  if (ctx.places != nullptr) ctx.places->report(offset, code);
}

// Tells the listener that the run of folding children open in the
// innermost container, if any, has closed.
inline void closeRun(ReadContext& ctx) {
  OpenContainer& container = ctx.opened.back();
  if (container.runStart == kNoEnd) return;
  ctx.places->runFolded(Path(ctx.opened), container.runStart, container.runEnd);
  container.runStart = kNoEnd;
}

// Tells the listener of an element in the innermost open container, and
// counts it among that container's children. A folding element opens a run
// or continues it; another known one closes it. Notes an element the
// dictionary knows at the file's top.
inline void tellElement(ReadContext& ctx, const ElementHead& head, const Definition* definition, const LeafData& data) {
  if (ctx.places != nullptr) {
    if (definition != nullptr && !definition->folds())
      closeRun(ctx);
    else if (definition != nullptr && ctx.opened.back().runStart == kNoEnd)
      ctx.opened.back().runStart = head.offset;
    ctx.places->element(Path(ctx.opened), head, definition, data);
    ++ctx.opened.back().children;
  }
  if (ctx.depth == 0 && definition != nullptr) ctx.knownAtTop = true;
}

// How an element that claims to end at claimEnd came to end at end, in the
// innermost open container; stopped: damage among its own children ended
// it. A cut that falls short of the container's limit is the file's end.
inline Ending endingOf(const ReadContext& ctx, std::uint64_t claimEnd, std::uint64_t end, bool stopped) {
  if (claimEnd == kNoEnd) return stopped ? Ending::kCutByDamage : Ending::kWhole;
  if (end >= claimEnd) return Ending::kWhole;
  const std::uint64_t fileEnd = ctx.input.hasLength() ? ctx.input.length() : kNoEnd;
  return end < ctx.opened.back().limit || end >= fileEnd ? Ending::kCutByFileEnd : Ending::kCutByContainer;
}

// Tells the listener that the element last begun, a leaf or the container
// that ended last (ctx.closed), has ended at end.
inline void tellEnd(ReadContext& ctx, const ElementHead& head, const Definition* definition, std::uint64_t claimEnd,
                    std::uint64_t end, bool container) {
  if (ctx.places == nullptr) return;
  if (definition != nullptr && definition->folds()) ctx.opened.back().runEnd = end;
  const bool stopped = container && ctx.closed.stopped;
  const bool damaged = container && ctx.closed.damaged;
  ctx.places->elementEnd(Path(ctx.opened), ElementEnd{head.offset, head.id.value(false), definition, container, end,
                                                      claimEnd, endingOf(ctx, claimEnd, end, stopped), damaged});
}

// The end that head declares; kNoEnd for an unknown size.
inline std::uint64_t claimEndOf(const ElementHead& head, bool sizeUnknown, std::uint64_t dataSize) {
  return sizeUnknown ? kNoEnd : head.offset + head.length() + dataSize;
}

// What the reader learnt from an element's ID and size fields. The fields
// after damage are set once both fields are read whole, and read only then:
// a head is made for every element, so they are not set twice.
struct ChildHead : ElementHead {
  Damage damage = Damage::kNone;
  bool nothingRead = false;      // the container's data ended where this head would begin
  const Definition* definition;  // null when the dictionary lacks the ID
  std::uint64_t length;          // bytes of both fields
  std::uint64_t dataSize;        // for a child of unknown size, to the container's end
  bool sizeUnknown;
  std::uint64_t resumeAt;  // for kHoldsClusterHead: where the Cluster head begins
};

// The container whose children are read, as its reader sees it.
struct ChildScope {
  Recovery recovery;
  bool sizeUnknown;
  std::uint64_t end;  // where a child may end at the latest
  // Where stray data was looked into and nothing was found: no Cluster
  // head, no place for a search to stop.
  mutable LookedThrough noHead{}, noReadingPoint{};
};

// Reads over a sink (KeepingSink or PassingSink, tarvok_node_sink.h): the
// reading is the same, the sink decides what is kept. A template, so that
// the dump pays no call for the choice.
template <class Sink>
class ChildReader {
 public:
  // Reads the children of container (null for the file's top) over budget
  // bytes, or with sizeUnknown up to its natural end within them.
  ChildReader(ReadContext& ctx, Sink& sink, const Definition* container)
      : ctx_(ctx), sink_(sink), container_(container) {}
  void read(std::uint64_t budget, bool sizeUnknown);

 private:
  using Head = ChildHead;
  using Scope = ChildScope;
  bool readHead(const Scope& scope, std::uint64_t budget, Head& head);
  std::uint64_t readElement(const Head& head);
  void checkLostStart(Head& head);
  // Out of the way of every element: met only off the blocks' path.
  [[gnu::noinline]] Damage judgeStray(const Scope& scope, Head& head);
  std::optional<std::uint64_t> lookAhead(LookedThrough& looked, std::uint64_t from, std::uint64_t to, bool forHead);
  std::uint64_t readOnAtLostStart(const Head& head);
  std::optional<std::uint64_t> meetDamage(const Recovery& recovery, const Head& head);
  DamageReport damageReport(const Head& head, std::uint64_t fault, std::optional<std::uint64_t> resume) const;
  void readCutLeaf(const Head& head);
  template <bool cut>
  void readLeaf(const Head& head, LeafData& data);
  void passUnknown(const Head& head, bool cut, LeafData& data);
  void readBinaryLeaf(const Head& head, LeafData& data);
  void readNumberLeaf(const Head& head, bool small, std::optional<std::uint64_t>& value);
  void readNested(const Head& head);
  void printUnknown(const Head& head, std::uint64_t size);

  ReadContext& ctx_;
  Sink& sink_;
  const Definition* container_;
};

// Reads a whole input's elements with ctx into sink: the file's top, read
// as a container whose budget is the input's length, or, for a stream, as
// one of unknown size, which the stream's end ends.
template <class Sink>
void readTop(ReadContext& ctx, Sink& sink);

}  // namespace tarvok
