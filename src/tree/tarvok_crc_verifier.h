// Verifies the CRC-32 that stands first in a master against the master's
// other bytes, as the input passes them. The input reads every byte (rather
// than seek over data) only while a CRC-32's bytes are still to come. Or,
// deferred, keeps what the CRC-32s of large masters cover, for a caller
// that reads the file again to verify them apart from the reading (on
// another core), and verifies the others as the input passes them.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "codec/tarvok_definition.h"
#include "codec/tarvok_element_head.h"
#include "codec/tarvok_input.h"
#include "codec/tarvok_source.h"
#include "tree/tarvok_path.h"

namespace tarvok {

class CrcVerifier : public Tap {
 public:
  explicit CrcVerifier(Input& input, bool deferred = false);
  ~CrcVerifier() override;
  CrcVerifier(const CrcVerifier&) = delete;
  CrcVerifier& operator=(const CrcVerifier&) = delete;

  // An element the reader told of: a CRC-32 first in a master of known
  // size, with 4 bytes of data (value), covers the rest of the master; it
  // is verified where the master lies whole inside every container around
  // it (and, once its bytes have come, inside the file).
  void element(const Path& path, const ElementHead& head, std::uint64_t id, const std::optional<std::uint64_t>& value);
  // A CRC-32 whose 4 bytes read big-endian as value, the first child of the
  // master at master (its ID id), covers the bytes from from to end.
  void expect(std::uint64_t master, const Definition* definition, std::uint64_t id, std::uint64_t value,
              std::uint64_t from, std::uint64_t end);
  void passed(std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) override;

  // A master whose CRC-32 does not match: its offset, its definition (null
  // where the dictionary lacks it), its ID and where its bytes end.
  struct Mismatch {
    std::uint64_t offset;
    const Definition* definition;
    std::uint64_t id;
    std::uint64_t end;
  };
  // In the order their bytes ended.
  const std::vector<Mismatch>& mismatches() const { return mismatches_; }

  // A CRC-32 to verify: the master's, and the stored value of the bytes
  // from from to end, which a file cut short may not hold.
  struct Expected {
    Mismatch master;
    std::uint64_t from;
    std::uint64_t end;
    std::uint32_t stored;
  };
  // Deferred: what the CRC-32s of masters of at least kDeferredBytes
  // cover, in the order their bytes end.
  static constexpr std::uint64_t kDeferredBytes = std::uint64_t{1} << 20;
  std::vector<Expected> expected() const;
  // Whether the CRC-32 of bytes read through source from expected.from to
  // expected.end is expected.stored; null where the source cannot give
  // them all. buffer is the caller's, reused from call to call.
  static std::optional<bool> matches(Source& source, const Expected& expected, std::vector<std::uint8_t>& buffer);

 private:
  struct Range {
    std::uint64_t master;
    const Definition* definition;
    std::uint64_t id;
    std::uint64_t next;  // the next byte to take
    std::uint64_t end;
    std::uint32_t stored;
    std::uint32_t crc = 0;
    bool broken = false;  // bytes were passed over unseen
  };
  void feed(Range& range, std::uint64_t offset, const std::uint8_t* bytes, std::size_t n);
  void judge(const Range& range);

  Input& input_;
  bool deferred_;
  std::vector<Range> ranges_;
  std::vector<Range> deferredRanges_;
  std::vector<Mismatch> mismatches_;
};

}  // namespace tarvok
