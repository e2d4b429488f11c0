// Writes damaged copies of an intact EBML file, as disks, downloads and bit
// rot damage files, and lists a file's elements so that damage can be aimed.
//
//   make_damaged list IN                         one line per element: offset, depth, name, size field, data size
//   make_damaged flip IN OUT SEED [OFFSET BIT]   one value bit of an element's size field flipped
//   make_damaged hole IN OUT SEED [OFFSET SIZE]  a zero-filled hole of 512 B to 64 KiB (at most a quarter of the file)
//   make_damaged garbage IN OUT SEED [OFFSET]    16 random bytes
//   make_damaged cluster-id IN OUT SEED [OFFSET BYTE]    the first byte of a middle Cluster's ID: 00, 3F, 9F or FF
//   make_damaged cluster-size IN OUT SEED [OFFSET BIT]   any bit of a middle Cluster's size field
//   make_damaged segment-size IN OUT SEED [OFFSET BIT]   any bit of the Segment's size field
//   make_damaged header IN OUT SEED [WAY]        the file's first bytes lost: its first 4 bytes zeroed (WAY 0,
//                                                the default), its EBML header's size byte zeroed (1), or its
//                                                ID replaced by an unknown ID whose size claims past the end (2)
//
// The element, bit, place and bytes are drawn from SEED (the same on every
// platform) unless given. Prints what it did.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/tarvok_dictionary.h"
#include "codec/tarvok_element_head.h"
#include "codec/tarvok_input.h"
#include "tree/tarvok_top_level.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Element {
  std::uint64_t offset;
  int depth;
  const tarvok::Definition* definition;  // null when the dictionary lacks it
  std::uint64_t sizeOffset;
  int sizeLength;
  std::uint64_t dataSize;
  bool sizeUnknown;
};

// Every element of an intact file in file order, masters entered; a master
// of unknown size ends as the reader ends it.
void walk(const Bytes& file, std::uint64_t& at, std::uint64_t end, int depth, const tarvok::Definition* container,
          bool containerSizeUnknown, std::vector<Element>& found) {
  using Field = tarvok::ElementHead::Field;
  while (at < end) {
    tarvok::Input input(file.data() + at, static_cast<std::size_t>(end - at));
    tarvok::ElementHead head;
    if (head.readId(input) != Field::kWhole) return;
    if (containerSizeUnknown && tarvok::endsSizeUnknown(container, head.id.value(false))) return;
    if (head.readSize(input) != Field::kWhole) return;
    const tarvok::Vint& size = head.size;
    const tarvok::Definition* definition = tarvok::Dictionary::instance().findById(head.id.value(false));
    const bool unknown = size.isUnknownSize();
    found.push_back({at, depth, definition, at + head.id.length, size.length, size.sizeValue(), unknown});
    const std::uint64_t data = at + head.length();
    const std::uint64_t dataEnd = unknown || size.sizeValue() > end - data ? end : data + size.sizeValue();
    at = data;
    if (definition != nullptr && definition->type == tarvok::MASTER) {
      walk(file, at, dataEnd, depth + 1, definition, unknown, found);
      if (!unknown) at = dataEnd;
    } else {
      at = dataEnd;
    }
  }
}

std::vector<Element> elementsOf(const Bytes& file) {
  std::vector<Element> found;
  std::uint64_t at = 0;
  walk(file, at, file.size(), 0, nullptr, false, found);
  return found;
}

std::string nameOf(const Element& element) {
  return element.definition != nullptr ? element.definition->name : std::string("unknown");
}

Bytes readAll(const char* path) {
  Bytes bytes;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::perror(path);
    std::exit(1);
  }
  std::uint8_t chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

void writeAll(const char* path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::perror(path);
    std::exit(1);
  }
  std::fclose(file);
}

// A number below bound drawn from the generator, the same on every platform
// (the standard's distributions are not).
std::uint64_t draw(std::mt19937_64& random, std::uint64_t bound) { return bound == 0 ? 0 : random() % bound; }

std::uint64_t argument(char** argv, int index) { return std::strtoull(argv[index], nullptr, 0); }

// Flips bit of the element's size field; bit 0 is the lowest of its last byte.
void flipSizeBit(Bytes& file, const Element& target, unsigned bit, const char* kind) {
  file[target.sizeOffset + static_cast<unsigned>(target.sizeLength) - 1 - bit / 8] ^=
      static_cast<std::uint8_t>(1u << (bit % 8));
  std::printf("%s: bit %u of the size of %s at %" PRIu64 "\n", kind, bit, nameOf(target).c_str(), target.offset);
}

// The element at OFFSET (argument 5) when given, else one drawn from candidates.
const Element* pick(const std::vector<const Element*>& candidates, std::mt19937_64& random, int argc, char** argv) {
  if (candidates.empty()) return nullptr;
  const Element* target = candidates[draw(random, candidates.size())];
  if (argc > 6) {
    for (const Element* element : candidates) {
      if (element->offset == argument(argv, 5)) target = element;
    }
  }
  return target;
}

std::vector<const Element*> all(const std::vector<Element>& elements) {
  std::vector<const Element*> found;
  for (const Element& element : elements) found.push_back(&element);
  return found;
}

// The elements named name; for Clusters, those between the first and the
// last when there are three or more.
std::vector<const Element*> named(const std::vector<Element>& elements, const std::string& name) {
  std::vector<const Element*> found;
  for (const Element& element : elements) {
    if (nameOf(element) == name) found.push_back(&element);
  }
  if (name == "Cluster" && found.size() >= 3) found = {found.begin() + 1, found.end() - 1};
  return found;
}

// One value bit of any element's size field.
void flip(Bytes& file, std::mt19937_64& random, int argc, char** argv) {
  const std::vector<Element> elements = elementsOf(file);
  const Element* target = pick(all(elements), random, argc, argv);
  if (target == nullptr) return;
  const auto valueBits = static_cast<unsigned>(7 * target->sizeLength);
  flipSizeBit(file, *target, static_cast<unsigned>(argc > 6 ? argument(argv, 6) : draw(random, valueBits)), "flip");
}

// Any bit of a middle Cluster's size field, or of the Segment's.
void flipTopSize(Bytes& file, std::mt19937_64& random, int argc, char** argv, const char* name, const char* kind) {
  const std::vector<Element> elements = elementsOf(file);
  const Element* target = pick(named(elements, name), random, argc, argv);
  if (target == nullptr) return;
  const auto bits = static_cast<unsigned>(8 * target->sizeLength);
  flipSizeBit(file, *target, static_cast<unsigned>(argc > 6 ? argument(argv, 6) : draw(random, bits)), kind);
}

// The first byte of a middle Cluster's ID (1F) becomes 00, 3F, 9F or FF.
void clusterId(Bytes& file, std::mt19937_64& random, int argc, char** argv) {
  constexpr std::uint8_t kBytes[] = {0x00, 0x3F, 0x9F, 0xFF};
  const std::vector<Element> elements = elementsOf(file);
  const Element* target = pick(named(elements, "Cluster"), random, argc, argv);
  if (target == nullptr) return;
  const auto byte = static_cast<std::uint8_t>(argc > 6 ? argument(argv, 6) : kBytes[draw(random, 4)]);
  file[target->offset] = byte;
  std::printf("cluster-id: %02X for the ID of the Cluster at %" PRIu64 "\n", byte, target->offset);
}

void hole(Bytes& file, std::mt19937_64& random, int argc, char** argv) {
  const std::uint64_t largest = std::max<std::uint64_t>(512, std::min<std::uint64_t>(65536, file.size() / 4));
  std::uint64_t size = 512 + draw(random, largest - 512 + 1);
  size = std::min<std::uint64_t>(argc > 6 ? argument(argv, 6) : size, file.size());
  const std::uint64_t offset = argc > 5 ? argument(argv, 5) : draw(random, file.size() - size + 1);
  for (std::uint64_t i = offset; i < offset + size && i < file.size(); ++i) file[i] = 0;
  std::printf("hole: %" PRIu64 " zero bytes at %" PRIu64 "\n", size, offset);
}

void garbage(Bytes& file, std::mt19937_64& random, int argc, char** argv) {
  constexpr std::uint64_t kSize = 16;
  const std::uint64_t offset =
      argc > 5 ? argument(argv, 5) : draw(random, file.size() - std::min<std::uint64_t>(kSize, file.size()) + 1);
  for (std::uint64_t i = offset; i < offset + kSize && i < file.size(); ++i)
    file[i] = static_cast<std::uint8_t>(random());
  std::printf("garbage: %" PRIu64 " bytes at %" PRIu64 "\n", kSize, offset);
}

// Random bytes inserted, as a transfer glitch leaves them: 16, or as many
// as argument 6 says, at argument 5 (else anywhere).
void insert(Bytes& file, std::mt19937_64& random, int argc, char** argv) {
  const std::uint64_t count = argc > 6 ? argument(argv, 6) : 16;
  const std::uint64_t offset =
      std::min<std::uint64_t>(argc > 5 ? argument(argv, 5) : draw(random, file.size() + 1), file.size());
  Bytes inserted(static_cast<std::size_t>(count));
  for (std::uint8_t& byte : inserted) byte = static_cast<std::uint8_t>(random());
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(offset), inserted.begin(), inserted.end());
  std::printf("insert: %" PRIu64 " bytes at %" PRIu64 "\n", count, offset);
}

// The first bytes of the file, where its EBML header's ID and size stand.
void header(Bytes& file, int argc, char** argv) {
  const std::uint64_t way = argc > 5 ? argument(argv, 5) : 0;
  const std::vector<Element> elements = elementsOf(file);
  if (elements.empty() || file.size() < 5) return;
  if (way == 1) {
    file[elements.front().sizeOffset] = 0;
    std::printf("header: the size byte at %" PRIu64 " zeroed\n", elements.front().sizeOffset);
    return;
  }
  // 4A BC: an ID of 2 bytes that the dictionary lacks; 01 FF: the start of
  // an 8-byte size field of at least 2^55 bytes.
  const std::uint8_t unknown[4] = {0x4A, 0xBC, 0x01, 0xFF};
  for (std::size_t i = 0; i < 4; ++i) file[i] = way == 2 ? unknown[i] : 0;
  std::printf("header: the first 4 bytes %s\n", way == 2 ? "replaced by 4A BC 01 FF" : "zeroed");
}

void list(const Bytes& file) {
  for (const Element& element : elementsOf(file)) {
    std::printf("%" PRIu64 " %d %s %" PRIu64 " %d %" PRIu64 "%s\n", element.offset, element.depth,
                nameOf(element).c_str(), element.sizeOffset, element.sizeLength, element.dataSize,
                element.sizeUnknown ? " unknown" : "");
  }
}

int usage() {
  std::fprintf(stderr,
               "usage: make_damaged list IN | make_damaged "
               "flip|hole|garbage|insert|cluster-id|cluster-size|segment-size|header IN OUT SEED [...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string kind = argv[1];
  Bytes file = readAll(argv[2]);
  if (kind == "list") {
    list(file);
    return 0;
  }
  if (argc < 5 || file.empty()) return usage();
  std::mt19937_64 random(argument(argv, 4));
  if (kind == "flip")
    flip(file, random, argc, argv);
  else if (kind == "hole")
    hole(file, random, argc, argv);
  else if (kind == "garbage")
    garbage(file, random, argc, argv);
  else if (kind == "insert")
    insert(file, random, argc, argv);
  else if (kind == "cluster-id")
    clusterId(file, random, argc, argv);
  else if (kind == "cluster-size")
    flipTopSize(file, random, argc, argv, "Cluster", kind.c_str());
  else if (kind == "segment-size")
    flipTopSize(file, random, argc, argv, "Segment", kind.c_str());
  else if (kind == "header")
    header(file, argc, argv);
  else
    return usage();
  writeAll(argv[3], file);
  return 0;
}
