// A master's new bytes from its children's, and Tags without the
// statistics of the old length.
#include "fix/tarvok_fix_rewrite.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "codec/tarvok_crc32.h"
#include "codec/tarvok_element_table.h"
#include "codec/tarvok_vint.h"
#include "fix/tarvok_ebml_writer.h"

namespace tarvok {

using Child = FixFacts::Child;
using Span = FixFacts::Span;

// Walks the children in order and appends each one's bytes, or what stands in for them, to a fresh
// body, so the size field written at the end fits whatever was dropped or swapped. data must be
// the whole old data, dropped children included, as the old CRC-32 is checked against it.
std::string rebuiltMaster(std::uint64_t id, const std::string& data, std::uint64_t dataStart,
                          const std::vector<Child>& children, std::uint64_t replaced, const std::string& replacement,
                          bool crc, const std::map<std::uint64_t, std::string>& byOffset) {
  std::string body;
  bool hadCrc = false;
  bool matched = false;
  bool placed = false;
  for (std::size_t k = 0; k < children.size(); ++k) {
    const Child& child = children[k];
    // A child the bytes read again do not hold (the input changed): left out.
    if (child.span.offset < dataStart || child.span.end > dataStart + data.size() || child.span.end < child.span.offset)
      continue;
    const std::string bytes = data.substr(static_cast<std::size_t>(child.span.offset - dataStart),
                                          static_cast<std::size_t>(child.span.end - child.span.offset));
    // A CRC-32 counts only as the first child, with a one-byte ID, a one-byte size and four bytes
    // of value. It covers all the data after itself, so rest runs to the end of data, not just
    // over the listed children.
    if (child.id == kCRC32Id && k == 0 && bytes.size() == 6) {
      hadCrc = true;
      const std::string rest = data.substr(static_cast<std::size_t>(child.span.end - dataStart));
      const std::uint32_t computed = crc32(0, reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
      std::uint32_t stored = 0;
      // The value is stored lowest byte first: 11 22 33 44 gives 0x44332211.
      for (int b = 3; b >= 0; --b)
        stored = stored << 8 | static_cast<std::uint8_t>(bytes[2 + static_cast<std::size_t>(b)]);
      matched = computed == stored;
      continue;
    }
    if (child.id == kCRC32Id || child.id == kVoidId) continue;
    // Looked up before the replaced ID, so a child with an entry here is never taken for the one
    // to replace. An empty entry drops the child.
    if (const auto other = byOffset.find(child.span.offset); other != byOffset.end()) {
      body += other->second;
      continue;
    }
    if (child.id == replaced) {
      // A second child with the replaced ID is dropped, so the replacement stands once.
      if (!placed) body += replacement;
      placed = true;
      continue;
    }
    body += bytes;
  }
  if (!placed) body += replacement;
  // A master whose old CRC-32 did not match gets none, even when crc is asked: a fresh one would
  // make damaged data look intact.
  if ((hadCrc && matched) || (!hadCrc && crc)) body = ebml::crc32Of(body) + body;
  return ebml::element(id, body);
}

namespace {

// The children that stand in bytes from from to to (offsets in bytes, which
// begin at base in the input), as far as their heads read whole.
std::vector<Child> childrenIn(const std::string& bytes, std::size_t from, std::size_t to, std::uint64_t base) {
  std::vector<Child> children;
  for (std::size_t at = from; at < to;) {
    const auto first = static_cast<std::uint8_t>(bytes[at]);
    const std::size_t idLength = Vint::lengthOf(first);
    // The size field's first byte must lie before to, as the next step reads it.
    if (first == 0 || idLength > 4 || at + idLength >= to || bytes[at + idLength] == 0) break;
    const std::size_t sizeLength = Vint::lengthOf(static_cast<std::uint8_t>(bytes[at + idLength]));
    if (at + idLength + sizeLength > to) break;
    Vint id, size;
    id.assign(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), static_cast<int>(idLength));
    size.assign(reinterpret_cast<const std::uint8_t*>(bytes.data() + at + idLength), static_cast<int>(sizeLength));
    const std::size_t dataAt = at + idLength + sizeLength;
    // Compared with the room left, not added to dataAt first, so a huge size cannot overflow the
    // sum.
    if (size.isUnknownSize() || size.sizeValue() > to - dataAt) break;
    const std::size_t end = dataAt + static_cast<std::size_t>(size.sizeValue());
    // Spans are offsets in the input: with base 1000, a child at bytes 12 to 20 becomes 1012 to
    // 1020.
    children.push_back({id.value(false), {base + at, base + end}});
    at = end;
  }
  return children;
}

// Where the data of the element at offset (in bytes) begins.
std::size_t dataOf(const std::string& bytes, std::size_t offset) {
  const std::size_t idLength = Vint::lengthOf(static_cast<std::uint8_t>(bytes[offset]));
  return offset + idLength + Vint::lengthOf(static_cast<std::uint8_t>(bytes[offset + idLength]));
}

}  // namespace

std::optional<std::string> tagsWithout(const Child& tags, const std::vector<Span>& statistics, const ReadRange& read,
                                       bool crc, std::size_t& left) {
  const auto length = static_cast<std::size_t>(tags.span.end - tags.span.offset);
  const std::string bytes = read(tags.span.offset, length);
  if (bytes.size() != length || length < 2) return std::nullopt;  // the input changed: copied as it is
  const std::uint64_t base = tags.span.offset;
  const auto within = [](const Span& inner, const Span& outer) {
    return inner.offset >= outer.offset && inner.end <= outer.end;
  };
  std::map<std::uint64_t, std::string> tagsByOffset;
  std::size_t tagsLeft = 0;
  const std::size_t tagsData = dataOf(bytes, 0);
  for (const Child& tag : childrenIn(bytes, tagsData, length, base)) {
    if (tag.id != kTagId) continue;
    const auto at = static_cast<std::size_t>(tag.span.offset - base);
    const std::size_t tagData = dataOf(bytes, at);
    std::vector<Child> kept;
    std::size_t simpleTags = 0, stale = 0;
    for (const Child& child : childrenIn(bytes, tagData, static_cast<std::size_t>(tag.span.end - base), base)) {
      // Both sides are input offsets, and only the Tag's direct children are compared.
      if (std::any_of(statistics.begin(), statistics.end(),
                      [&](const Span& s) { return s.offset == child.span.offset && within(s, tag.span); })) {
        ++stale;
        continue;
      }
      simpleTags += child.id == kSimpleTagId ? 1 : 0;
      kept.push_back(child);
    }
    // Added to, not set, so a caller can sum over several Tags; it counts those of Tags dropped
    // whole too.
    left += stale;
    // With no entry in tagsByOffset, the Tag's bytes are copied unchanged, its own Voids and
    // CRC-32 included.
    if (stale == 0) {  // as it was
      ++tagsLeft;
      continue;
    }
    // A Tag with two SimpleTags, both stale, ends here even if other children were kept.
    if (simpleTags == 0) {
      tagsByOffset[tag.span.offset] = std::string();  // a Tag must hold a SimpleTag
      continue;
    }
    ++tagsLeft;
    // Still holds the stale SimpleTags, which the Tag's old CRC-32 covers; kept alone decides what
    // is written.
    const std::string data = bytes.substr(tagData, static_cast<std::size_t>(tag.span.end - base) - tagData);
    tagsByOffset[tag.span.offset] = rebuiltMaster(kTagId, data, base + tagData, kept, 0, std::string(), crc);
  }
  if (tagsLeft == 0) return std::string();  // a Tags must hold a Tag
  const std::string data = bytes.substr(tagsData);
  // No listed child has the ID 0, so nothing is replaced by ID; the changes come from tagsByOffset
  // alone.
  return rebuiltMaster(kTagsId, data, base + tagsData, childrenIn(bytes, tagsData, length, base), 0, std::string(), crc,
                       tagsByOffset);
}

}  // namespace tarvok
