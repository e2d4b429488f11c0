// The child reader: reads a container's children in one forward pass,
// judges each head by the damage rules, meets damage and reads on where
// the search finds a place.
#include "tree/tarvok_child_reader.h"

#include <algorithm>
#include <limits>

#include "codec/tarvok_element_head.h"
#include "codec/tarvok_schema.h"
#include "tree/tarvok_listen.h"
#include "tree/tarvok_top_level.h"

namespace tarvok {

// Reads elements until the budget is spent. A known-size container counts
// each child by its declared length; a child of unknown size by the bytes it
// spans. The end of the input (or of an outer container) ends a container
// of unknown size normally and any other with a report. Reading goes on at
// each known-size child's declared end, whatever the child read, so that
// one damaged child does not misalign its siblings.
template <class Sink>
void ChildReader<Sink>::read(std::uint64_t budget, bool sizeUnknown) {
  ReadContext& ctx = ctx_;
  // Where a child may end at the latest: this container's declared end, or
  // the limit when its size is unknown. The budget counts down to it.
  const Scope scope{Recovery(container_), sizeUnknown, sizeUnknown ? ctx.input.limit() : ctx.input.position() + budget};
  while (budget > 0) {
    Head head;
    if (!readHead(scope, budget, head)) return;
    // Damage costs a test or two on the way of every element.
    if (head.damage == Damage::kNone) [[likely]] {
      const std::uint64_t spent = readElement(head);
      if (spent <= budget) [[likely]] {
        budget -= spent;
        continue;
      }
      head.damage = Damage::kChildPastEnd;
    }
    const std::optional<std::uint64_t> searched = meetDamage(scope.recovery, head);
    if (!searched) {
      ctx.opened[static_cast<std::size_t>(ctx.depth)].stopped = true;
      return;
    }
    budget -= std::min(budget, *searched);
  }
}

// Reads an element's ID and size fields into head, finds its definition and
// decides, by recovery's rules, whether they are damaged (head.damage).
// False at the container's normal end: the end of the input in a container
// of unknown size (also inside a field), or an element that cannot stand in
// it.
template <class Sink>
bool ChildReader<Sink>::readHead(const Scope& scope, std::uint64_t budget, Head& head) {
  ReadContext& ctx = ctx_;
  // Nothing the dictionary knows read yet at the file's top.
  const auto firstAtTop = [&] { return scope.recovery.isFileTop() && !ctx.knownAtTop; };
  using Field = ElementHead::Field;
  Input& input = ctx.input;
  // A field cut by the end ends a container of unknown size normally; one
  // of known size ends cut short, with budget left.
  const auto broken = [&](Field field) {
    head.damage = field == Field::kCut ? Damage::kCutShort : Damage::kZeroByte;
    if (field == Field::kZeroByte && firstAtTop()) checkLostStart(head);
    return field != Field::kCut || !scope.sizeUnknown;
  };
  if (input.atEnd()) {
    head.offset = input.position();
    head.nothingRead = true;
    return broken(Field::kCut);
  }
  if (const Field field = head.readId(input); field != Field::kWhole) return broken(field);
  const std::uint64_t id = head.id.value(false);
  if (scope.sizeUnknown && endsSizeUnknown(container_, id)) {
    input.unread(head.id.length);  // the element belongs to an outer container
    return false;
  }
  if (scope.recovery.isStray(head.id)) return (head.damage = Damage::kStrayId), true;
  if (const Field field = head.readSize(input); field != Field::kWhole) return broken(field);
  head.length = head.ElementHead::length();
  head.definition = ctx.dictionary.findById(id);
  head.sizeUnknown = head.size.isUnknownSize();
  // A child of unknown size may run to the end of this container.
  head.dataSize = !head.sizeUnknown ? head.size.sizeValue() : budget > head.length ? budget - head.length : 0;
  // In a Cluster of unknown size, only its own children stand; block
  // payload read as elements after damage does not.
  if (scope.sizeUnknown && scope.recovery.isCluster() &&
      (head.damage = outOfPlaceInCluster(input, id, head.definition, head.sizeUnknown, head.dataSize, scope.end)) !=
          Damage::kNone) [[unlikely]]
    return true;
  if (!head.sizeUnknown && head.dataSize > scope.end - input.position())
    head.damage = scope.recovery.pastEnd(head.definition, scope.sizeUnknown, ctx.fileIsEbml);
  // Beyond that, stray data among a Segment's or a Cluster's children may
  // hide a Cluster's head or a place to read on; blocks, met most, are none.
  if (head.damage == Damage::kNone && scope.recovery.looksIntoStrays() && id != kSimpleBlockId && id != kBlockGroupId &&
      (head.damage = judgeStray(scope, head)) != Damage::kNone) [[unlikely]]
    return true;
  if (head.definition == nullptr && firstAtTop()) [[unlikely]]
    checkLostStart(head);
  return true;
}

// Whether an element whose head was just read, in a Segment or a Cluster,
// is stray data to pass: an element the dictionary lacks, or a number of
// more than 8 bytes, that ends within the container and whose data holds a
// sound Cluster head (kHoldsClusterHead, read on there); or in a Cluster
// of known size, a known element that may not stand there and ends amiss,
// where a search from its second byte finds a place to read on
// (kOutOfPlace). A top-level ID is no stray.
template <class Sink>
Damage ChildReader<Sink>::judgeStray(const Scope& scope, Head& head) {
  Input& input = ctx_.input;
  const std::uint64_t id = head.id.value(false);
  if (isTopLevelId(id)) return Damage::kNone;
  const std::uint64_t dataAt = input.position();
  const std::uint64_t room = scope.end - std::min(scope.end, dataAt);
  const std::int32_t type = head.definition != nullptr ? head.definition->type : 0;
  const bool number = type == INT || type == UINT || type == FLOAT || type == DATE;
  const bool overlong = number && !head.sizeUnknown && head.dataSize > 8;
  if ((head.definition == nullptr || overlong) && (head.sizeUnknown || head.dataSize <= room)) {
    const std::uint64_t dataEnd = head.sizeUnknown ? scope.end : dataAt + head.dataSize;
    if (const auto at = lookAhead(scope.noHead, dataAt, dataEnd, true)) {
      head.resumeAt = *at;
      return Damage::kHoldsClusterHead;
    }
  }
  const bool outOfPlace = scope.recovery.isCluster() && !scope.sizeUnknown && head.definition != nullptr &&
                          !isClusterChildId(id) &&
                          endsAmissInCluster(input, head.sizeUnknown, head.dataSize, scope.end);
  if (!outOfPlace) return Damage::kNone;
  // The search would start at the element's second byte: its fields are
  // put back while it looks.
  const auto fields = static_cast<unsigned>(dataAt - (head.offset + 1));
  input.unread(fields);
  const bool found = lookAhead(scope.noReadingPoint, head.offset + 1, scope.end, false).has_value();
  input.skip(fields);
  return found ? Damage::kOutOfPlace : Damage::kNone;
}

// Looks ahead, from the offset from up to to, for a sound Cluster head
// (forHead) or a place where a search stops; where it is. looked keeps
// where nothing was found, which is not looked through again.
template <class Sink>
std::optional<std::uint64_t> ChildReader<Sink>::lookAhead(LookedThrough& looked, std::uint64_t from, std::uint64_t to,
                                                          bool forHead) {
  Input& input = ctx_.input;
  const std::uint64_t position = input.position();
  const bool continues = from >= looked.from && from <= looked.to;
  const std::uint64_t start = continues ? std::max(from, looked.to) : from;
  if (start >= to || start < position) return std::nullopt;
  std::uint64_t reached = 0;
  const auto found = forHead ? findClusterHeadAhead(input, start - position, to - position, reached)
                             : findReadingPointAhead(input, start - position, to - position, ctx_.tracks, reached);
  if (found) return position + *found;
  if (!continues) looked.from = start;
  looked.to = position + reached;
  return std::nullopt;
}

// At the top of a file that has kept nothing, a zero byte where an ID or
// size begins, or an element that the dictionary lacks claiming more than
// the file holds, is taken for the loss of the file's first bytes where a
// Segment follows within the first 64 KiB: ctx then names it, and the
// damage is met by reading on there. Else head is read as it was.
template <class Sink>
void ChildReader<Sink>::checkLostStart(Head& head) {
  ReadContext& ctx = ctx_;
  const bool zeroByte = head.damage == Damage::kZeroByte;
  const bool unknownPastEnd = head.damage == Damage::kNone && head.definition == nullptr && !head.sizeUnknown &&
                              !holds(ctx.input, head.dataSize);
  if (!zeroByte && !unknownPastEnd) return;
  ctx.lostStartSegment = findLostSegment(ctx.input, head.offset + 1);
  if (ctx.lostStartSegment != 0 && unknownPastEnd) head.damage = Damage::kLostStart;
}

// Meets the damage that head tells of: builds what a leaf cut by the
// container's end holds, and reports the damage. The container then stops
// (nothing returned), or searches and reads on where the search stops; the
// bytes from the damaged child's first byte to there are returned, for its
// budget.
template <class Sink>
std::optional<std::uint64_t> ChildReader<Sink>::meetDamage(const Recovery& recovery, const Head& head) {
  ReadContext& ctx = ctx_;
  Input& input = ctx.input;
  // A zero byte is taken as a field of one byte: the last byte taken.
  const std::uint64_t fault = head.damage == Damage::kZeroByte ? input.position() - 1 : head.offset;
  // The search starts one byte after the damaged child's first; after a cut
  // leaf, at its data, where the next block stands when its size is wrong.
  std::uint64_t searchFrom = head.offset + 1;
  if (head.damage == Damage::kLeafPastEnd) {
    searchFrom = input.position();
    readCutLeaf(head);
  }
  printReport(ctx, kReportDamage);
  std::optional<std::uint64_t> spent;
  std::optional<std::uint64_t> resume;
  if (ctx.lostStartSegment != 0) {
    spent = readOnAtLostStart(head);
    resume = input.position();
  } else if (head.damage == Damage::kHoldsClusterHead) {
    input.skip(head.resumeAt - input.position());
    resume = input.position();
    spent = input.position() - head.offset;
  } else if (recovery.searchesAfter(head.damage, ctx.fileIsEbml)) {
    // The bytes taken since searchFrom (a damaged child's ID and size
    // fields) are put back.
    input.unread(static_cast<unsigned>(input.position() - searchFrom));
    const bool resumed = findReadingPoint(input, ctx.tracks);
    if (resumed) resume = input.position();
    if (resumed || !recovery.stopsAfterFruitlessSearch()) spent = input.position() - head.offset;
  }
  for (OpenContainer& open : ctx.opened) open.damaged = true;
  if (resume) ctx.opened.back().resumed = true;
  if (ctx.places != nullptr) ctx.places->damage(damageReport(head, fault, resume));
  return spent;
}

// What a listener is told of the damage that head tells of.
template <class Sink>
DamageReport ChildReader<Sink>::damageReport(const Head& head, std::uint64_t fault,
                                             std::optional<std::uint64_t> resume) const {
  const ReadContext& ctx = ctx_;
  const auto depth = static_cast<std::size_t>(ctx.depth);
  const OpenContainer& here = ctx.opened[depth];
  DamageReport report;
  report.kind = head.damage;
  report.offset = fault;
  report.metIn = container_;
  report.container = here.definition;
  report.containerEnd = here.limit;
  report.containerClaim = here.claimEnd;
  report.resume = resume;
  switch (head.damage) {
    case Damage::kZeroByte:
    case Damage::kStrayId:
    case Damage::kOutOfPlace:
    case Damage::kHoldsClusterHead:
      break;
    case Damage::kCutShort:
      if (head.nothingRead && depth > 0) {
        // The container's own data is cut short: it claims too much.
        const OpenContainer& outer = ctx.opened[depth - 1];
        report.claimant = DamageReport::Claimant{here.offset, here.definition, true};
        report.container = outer.definition;
        report.containerEnd = outer.limit;
        report.containerClaim = outer.claimEnd;
      } else if (!head.nothingRead) {
        report.claimant = DamageReport::Claimant{head.offset, nullptr, false};
      }
      break;
    default:
      report.claimant = DamageReport::Claimant{head.offset, head.definition, true};
      break;
  }
  return report;
}

// Reads on at the Segment that follows a file's lost first bytes; from
// there on the file counts as EBML. Returns the bytes from the damaged
// element's first byte to the Segment.
template <class Sink>
std::uint64_t ChildReader<Sink>::readOnAtLostStart(const Head& head) {
  ReadContext& ctx = ctx_;
  Input& input = ctx.input;
  // The Segment may begin inside the damaged element's own fields.
  const std::uint64_t segment = ctx.lostStartSegment;
  if (segment < input.position())
    input.unread(static_cast<unsigned>(input.position() - segment));
  else
    input.skip(segment - input.position());
  ctx.lostStartSegment = 0;
  ctx.fileIsEbml = true;
  return input.position() - head.offset;
}

// A nested container of known size ends the input for its children at its
// declared end, or at this container's limit if that is nearer; its reader
// passes over to that limit whatever the children read.
template <class Sink>
void ChildReader<Sink>::readNested(const Head& head) {
  ReadContext& ctx = ctx_;
  Input& input = ctx.input;
  const std::uint64_t size = head.dataSize;
  tellElement(ctx, head, head.definition, LeafData{});
  const std::uint64_t claimEnd = claimEndOf(head, head.sizeUnknown, size);
  if (ctx.depth + 1 >= kMaxDepth) {
    ctx.closed = OpenContainer{head.definition->id, head.offset, input.position(), claimEnd, kNoEnd, head.definition};
    input.skip(size);
    reportMet(ctx, head.offset, kReportTooDeep);
    sink_.childlessContainer(head.definition);
    return;
  }
  if (!head.sizeUnknown) input.pushLimit(size > ~input.position() ? ~std::uint64_t{0} : input.position() + size);
  // The schema's row only for a listener: the dump alone needs none.
  const SchemaRow* row = ctx.places != nullptr ? Schema::instance().of(head.definition) : nullptr;
  ctx.opened.push_back(
      OpenContainer{head.definition->id, head.offset, input.position(), claimEnd, input.limit(), head.definition, row});
  ++ctx.depth;
  sink_.openContainer(head.definition);
  ChildReader(ctx, sink_, head.definition).read(size, head.sizeUnknown);
  if (ctx.places != nullptr) closeRun(ctx);  // its children's last run
  sink_.closeContainer();
  --ctx.depth;
  ctx.closed = ctx.opened.back();
  ctx.opened.pop_back();
  if (!head.sizeUnknown) input.popLimit();
  if (ctx.depth == 0 && head.definition->id == kEBMLId) ctx.fileIsEbml = true;
}

template <class Sink>
void readTop(ReadContext& ctx, Sink& sink) {
  Input& input = ctx.input;
  ctx.opened.reserve(static_cast<std::size_t>(kMaxDepth) + 1);
  ctx.opened.push_back(OpenContainer{0, 0, 0, kNoEnd, input.limit()});
  ctx.leads = ctx.places != nullptr && ctx.places->wantsLeads();
  ctx.entersSchema = ctx.places != nullptr && ctx.places->entersSchemaContainers();
  // A stream has no length: it is read like a container of unknown size,
  // whose normal end is the end of the stream.
  const bool stream = !input.hasLength();
  ChildReader<Sink>(ctx, sink, nullptr)
      .read(stream ? std::numeric_limits<std::uint64_t>::max() : input.length() - input.position(), stream);
  if (ctx.places != nullptr) closeRun(ctx);
}

void listen(Input& input, const char* name, Output& out, Places& places) {
  PassingSink sink;
  ReadContext ctx(input, out, name, &places);
  readTop(ctx, sink);
}

// The reader's two instances; the leaf reader's parts are instantiated
// with its own.
template void ChildReader<KeepingSink>::readNested(const ChildHead&);
template void ChildReader<PassingSink>::readNested(const ChildHead&);
template void readTop(ReadContext&, KeepingSink&);
template void readTop(ReadContext&, PassingSink&);

}  // namespace tarvok
