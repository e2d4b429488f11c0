// Writes the hostile inputs: files shaped to break EBML readers by depth,
// count, size arithmetic, end-of-file handling and allocation from declared
// sizes. Each is named for what it attacks; tests/data/hostile/README.md
// describes them.
//
//   make_hostile DIR
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void add(Bytes& out, std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }

// An eight-byte size field.
void size8(Bytes& out, std::uint64_t value) {
  out.push_back(0x01);
  for (int shift = 48; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

Bytes deepKnown(int levels) {
  Bytes out;
  for (int level = 0; level < levels; ++level) {
    out.push_back(0xA0);  // BlockGroup
    size8(out, static_cast<std::uint64_t>(9) * static_cast<std::uint64_t>(levels - level - 1));
  }
  return out;
}

Bytes deepUnknown(int levels) {
  Bytes out;
  for (int level = 0; level < levels; ++level) add(out, {0xA0, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  return out;
}

Bytes repeated(std::initializer_list<std::uint8_t> unit, std::size_t count, Bytes head = {}) {
  Bytes out = std::move(head);
  for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), unit);
  return out;
}

Bytes emptyBlocksInOneCluster(std::size_t count) {
  Bytes out = {0x1F, 0x43, 0xB6, 0x75};
  size8(out, 2 * count);
  return repeated({0xA3, 0x80}, count, out);
}

Bytes randomBytes(std::size_t count) {
  std::mt19937_64 generator(20261211);
  Bytes out(count);
  for (auto& byte : out) byte = static_cast<std::uint8_t>(generator());
  return out;
}

// Masters whose sizes are just under 2^56 at every level, over a few bytes.
Bytes sizesNear256(int levels) {
  Bytes out;
  for (int level = 0; level < levels; ++level) {
    out.push_back(0xA0);
    size8(out, (std::uint64_t{1} << 56) - 2 - static_cast<std::uint64_t>(level));
  }
  add(out, {0xE7, 0x81, 0x01});
  return out;
}

// Elements whose position plus size passes 2^64 if added without care: a
// Void claiming 2^56 - 2 bytes after others, then more elements.
Bytes wrappingSizes() {
  Bytes out = {0x1A, 0x45, 0xDF, 0xA3, 0x80};
  add(out, {0xEC});
  size8(out, (1ull << 56) - 2);
  add(out, {0x1F, 0x43, 0xB6, 0x75, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xEC});
  size8(out, (1ull << 56) - 2);
  add(out, {0xE7, 0x81, 0x00});
  return out;
}

// A Cluster whose SimpleBlock and BlockGroup data (block header, lacing
// header) is all 0xFF, and then 0xFF to the end.
Bytes ffBlockHeaders() {
  Bytes out = {0x1F, 0x43, 0xB6, 0x75, 0xA8, 0xA3, 0x90};
  out.insert(out.end(), 16, 0xFF);
  add(out, {0xA0, 0x92, 0xA1, 0x90});
  out.insert(out.end(), 16, 0xFF);
  out.insert(out.end(), 1000, 0xFF);
  return out;
}

// A Cluster of known size whose data is body.
Bytes clusterAround(const Bytes& body) {
  Bytes out = {0x1F, 0x43, 0xB6, 0x75};
  size8(out, body.size());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A Cluster whose first child begins with a zero byte, so that it searches,
// followed by candidates for a block chain that all fail at their last
// step: SimpleBlocks whose data holds a track number and whose next element
// is no element. Near ones end a few bytes on; far ones claim from
// reach / 4 to reach MiB and end inside a later candidate's size field, on
// a zero byte. A search looks ahead at every one of them.
Bytes wouldBeChains(std::size_t bytes, std::size_t reach = 0) {
  const bool far = reach > 0;
  Bytes body = {0x00};
  const std::size_t unit = far ? 10 : 8;
  const std::size_t units = (bytes - 1) / unit;
  std::mt19937_64 generator(20261212);
  for (std::size_t i = 0; i < units; ++i) {
    if (!far) {
      add(body, {0xA3, 0x85, 0x81, 0x00, 0x00, 0x80, 0x61, 0x00});  // ends on its last byte, a zero
      continue;
    }
    // A3, an 8-byte size, track 81: the element ends at offset 3 of a unit
    // reach / 4 to reach MiB on, a zero byte of that unit's size field. No byte of the
    // size may begin a candidate or a top-level ID itself; where none can be
    // drawn (near the end), the data is 4 bytes, and the element ends at
    // offset 3 of the next unit.
    const std::size_t dataStart = 1 + i * unit + 9;
    std::uint64_t size = 4;
    for (int attempt = 0; attempt < 16; ++attempt) {
      const std::size_t quarter = (reach << 20) / 4 / unit;
      const std::size_t later = i + quarter + static_cast<std::size_t>(generator() % (3 * quarter));
      if (later >= units) break;
      const std::uint64_t drawn = 1 + later * unit + 3 - dataStart;
      bool plain = true;
      for (int shift = 0; shift < 24; shift += 8) {
        const auto byte = static_cast<std::uint8_t>(drawn >> shift);
        plain = plain && byte != 0xA0 && byte != 0xA3 && byte != 0xEC && (byte >> 4) != 1;
      }
      if (plain) {
        size = drawn;
        break;
      }
    }
    body.push_back(0xA3);
    size8(body, size);
    body.push_back(0x81);
  }
  return clusterAround(body);
}

// BlockGroups, each claiming more than their Cluster holds: each holds the
// next as its child, down to the depth bound.
Bytes overclaimingBlockGroups(std::size_t count) {
  Bytes body;
  for (std::size_t i = 0; i < count; ++i) {
    body.push_back(0xA0);
    size8(body, std::uint64_t{1} << 40);
    add(body, {0xA1, 0x84, 0x81, 0x00, 0x00, 0x80});
  }
  return clusterAround(body);
}

void write(const std::string& dir, const char* name, const Bytes& bytes) {
  const std::string path = dir + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    return;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hostile DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  write(dir, "deep-known-200k.mkv", deepKnown(200000));
  write(dir, "deep-unknown-200k.mkv", deepUnknown(200000));
  write(dir, "empty-masters-500k.mkv", repeated({0xA0, 0x80}, 500000));
  write(dir, "empty-blocks-2m.mkv", emptyBlocksInOneCluster(2000000));
  // Children of alternating kinds, which the tree cannot keep as long runs.
  write(dir, "alternating-blocks-1mib.mkv", repeated({0xEC, 0x80, 0xA3, 0x80}, 1u << 18));          // Void, SimpleBlock
  write(dir, "alternating-sizes-1mb.mkv", repeated({0xEC, 0x80, 0x42, 0x86, 0x81, 0x01}, 174763));  // Void, EBMLVersion
  write(dir, "zeros-64mib.mkv", Bytes(64u << 20, 0));
  // A Segment of unknown size searched to its end after damage, and one
  // damaged at every element.
  const Bytes segment = {0x18, 0x53, 0x80, 0x67, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  write(dir, "segment-zeros-64mib.mkv", repeated({0x00}, 64u << 20, segment));
  write(dir, "segment-damaged-ids-1m.mkv", repeated({0x1F, 0x43, 0xB6, 0x75, 0x00}, 1000000, segment));
  // The same in an EBML file (DocType "matroska"): a million findings of damage.
  const Bytes ebmlSegment = {0x1A, 0x45, 0xDF, 0xA3, 0x8B, 0x42, 0x82, 0x88, 0x6D, 0x61, 0x74, 0x72, 0x6F, 0x73,
                             0x6B, 0x61, 0x18, 0x53, 0x80, 0x67, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  write(dir, "ebml-damaged-ids-1m.mkv", repeated({0x1F, 0x43, 0xB6, 0x75, 0x00}, 1000000, ebmlSegment));
  write(dir, "unknown-ids-1m.mkv", repeated({0xFE, 0x80}, 1000000));
  write(dir, "random-4mib.mkv", randomBytes(4u << 20));
  write(dir, "string-256mb-in-8-bytes.mkv", {0x42, 0x82, 0x1F, 0xFF, 0xFF, 0xFF, 0x61, 0x62});
  write(dir, "sizes-near-2-56.mkv", sizesNear256(300));
  write(dir, "wrapping-sizes.mkv", wrappingSizes());
  write(dir, "ff-block-headers.mkv", ffBlockHeaders());
  write(dir, "all-ff-1mib.mkv", Bytes(1u << 20, 0xFF));
  // Searching inside a Cluster after damage stays linear in the bytes searched.
  write(dir, "cluster-random-64mib.mkv", clusterAround(randomBytes(64u << 20)));
  write(dir, "cluster-would-be-chains-16mib.mkv", wouldBeChains(16u << 20));
  write(dir, "cluster-far-candidates-64mib.mkv", wouldBeChains(64u << 20, 4));
  write(dir, "cluster-farther-candidates-64mib.mkv", wouldBeChains(64u << 20, 40));
  write(dir, "cluster-overclaiming-blockgroups.mkv", overclaimingBlockGroups(100000));
  return 0;
}
