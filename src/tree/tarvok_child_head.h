// What the child reader's parts share: the head of one element as the
// reader judges it, the container being read, and the report lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "tree/tarvok_master.h"

namespace tarvok {

// Codes of the report line: damage of every kind, an element type outside
// the known eight, and nesting too deep.
inline constexpr int kReportDamage = 113;
inline constexpr int kReportUnknownType = 97;
inline constexpr int kReportTooDeep = Master::kMaxDepth;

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

// Tells the listener of an element in the innermost open container, and
// counts it among that container's children.
inline void tellElement(ReadContext& ctx, const ElementHead& head, const Definition* definition, const LeafData& data) {
  if (ctx.places != nullptr) ctx.places->element(Path(ctx.opened), head, definition, data);
  ++ctx.opened.back().children;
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
struct Master::Head : ElementHead {
  Damage damage = Damage::kNone;
  bool nothingRead = false;      // the container's data ended where this head would begin
  const Definition* definition;  // null when the dictionary lacks the ID
  std::uint64_t length;          // bytes of both fields
  std::uint64_t dataSize;        // for a child of unknown size, to the container's end
  bool sizeUnknown;
};

// The container whose children are read, as its reader sees it.
struct Master::Scope {
  Recovery recovery;
  bool sizeUnknown;
  std::uint64_t end;  // where a child may end at the latest
};

}  // namespace tarvok
