// The engine: tarvok's reader compiled to WebAssembly, for the web page and
// the npm package alike. JavaScript supplies the bytes of each input (a
// browser's File, a Node.js file, bytes, a stream) through Module.tarvokRead
// and takes the dump in pieces through Module.tarvokWrite.
//
// The dump is the program's, byte for byte, but that with compact headers
// an element header leaves as two bytes, which the web page expands: the
// byte 0, then the definition's code (Dictionary::codeOf). A line of
// diagnostics begins with a mark, two bytes that expand to nothing: 0, then
// the code of its kind (markCode), below the dictionary's first code. No
// byte 0 stands anywhere else in a dump (texts print up to their first zero
// byte, names and paths are C strings), and no code is a line end.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/tarvok_dump.h"
#include "check/tarvok_check_input.h"
#include "check/tarvok_checker.h"
#include "codec/tarvok_dictionary.h"
#include "codec/tarvok_source.h"
#include "fix/tarvok_fix_input.h"
#include "fix/tarvok_fix_layout.h"
#include "tarvok_engine_codes.h"
#include "tarvok_engine_output.h"
#include "tarvok_engine_plan.h"
#include "tarvok_page_places.h"
#include "tree/tarvok_schema_walk.h"

namespace {

// Every read is a call out to JavaScript, and in a browser a round trip to
// its file: reads grow to 4 MiB.
constexpr std::size_t kLargestRead = std::size_t{16} << 20;
// The dump leaves in pieces of this size, and the rest at the end.
constexpr std::size_t kPiece = std::size_t{4} << 20;
// The code of a compact mark: 1 for a report line, 2 for an unknown
// element's first line, 3 for its second.
constexpr char markCode(tarvok::Output::Mark mark) { return static_cast<char>(1 + static_cast<int>(mark)); }
static_assert(markCode(tarvok::Output::Mark::kUnknownElementGoesOn) < tarvok::Dictionary::kFirstCode);

// Copies up to n bytes of source at position to destination; returns how
// many, 0 at the end, -1 when the source cannot be read.
EM_JS(double, hostRead, (int source, std::uint8_t* destination, double n, double position),
      { return Module.tarvokRead(source, HEAPU8, destination, n, position); });
// The source's length; -1 for a stream.
EM_JS(double, hostLength, (int source), { return Module.tarvokLength(source); });
// Takes the findings of a dump, as tarvok-check --json lines.
EM_JS(void, hostFindings, (const char* bytes, double size),
      { Module.tarvokFindings(HEAPU8.subarray(bytes, bytes + size)); });
// Takes a piece of one of the streams of places (tarvok_page_places.h).
EM_JS(void, hostPlaces, (int kind, const std::uint8_t* bytes, double size),
      { Module.tarvokPlaces(kind, HEAPU8.subarray(bytes, bytes + size)); });

class HostSource : public tarvok::Source {
 public:
  explicit HostSource(int id) : id_(id) {}
  bool measure(std::uint64_t& length) override {
    const double measured = hostLength(id_);
    if (measured < 0) return false;
    length = static_cast<std::uint64_t>(measured);
    return true;
  }
  std::size_t read(std::uint8_t* destination, std::size_t n) override {
    const double got = hostRead(id_, destination, static_cast<double>(n), static_cast<double>(position_));
    if (got < 0) {
      failed_ = true;
      return 0;
    }
    position_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
  }
  bool seek(std::uint64_t position) override {
    position_ = position;
    return true;
  }
  bool failed() const override { return failed_; }

 private:
  int id_;
  std::uint64_t position_ = 0;
  bool failed_ = false;
};

// Tells the page's records and the checker, in turn, where things lie: by
// direct calls, which the compiler can inline, since these two are met for
// every element. What stands inside a container that only the schema
// defines, which the checker asks the reader to enter, goes to the checker
// alone: the page shows the dump, which passes over such a container, and
// is told of it as the dump reads it, a leaf.
class PageAndChecker final : public tarvok::Places {
 public:
  PageAndChecker(tarvok::PagePlaces& page, tarvok::Checker& checker) : page_(page), checker_(checker) {}
  void element(const tarvok::Path& path, const tarvok::ElementHead& head, const tarvok::Definition* definition,
               const tarvok::LeafData& data) override {
    if (!tarvok::inWalkedContainer(path)) page_.PagePlaces::element(path, head, definition, data);
    checker_.Checker::element(path, head, definition, data);
  }
  void elementEnd(const tarvok::Path& path, const tarvok::ElementEnd& ended) override {
    if (tarvok::isWalkedContainerEnd(ended))
      page_.PagePlaces::elementEnd(path, tarvok::passedOver(ended));
    else if (!tarvok::inWalkedContainer(path))
      page_.PagePlaces::elementEnd(path, ended);
    checker_.Checker::elementEnd(path, ended);
  }
  void damage(const tarvok::DamageReport& report) override {
    page_.PagePlaces::damage(report);
    checker_.Checker::damage(report);
  }
  void report(std::uint64_t offset, int code) override {
    page_.PagePlaces::report(offset, code);
    checker_.Checker::report(offset, code);
  }
  void runFolded(const tarvok::Path& path, std::uint64_t start, std::uint64_t end) override {
    page_.PagePlaces::runFolded(path, start, end);  // the checker has no use for runs
  }
  bool wantsLeads() const override { return checker_.Checker::wantsLeads(); }
  bool entersSchemaContainers() const override { return checker_.Checker::entersSchemaContainers(); }

 private:
  tarvok::PagePlaces& page_;
  tarvok::Checker& checker_;
};

class HostOutput : public tarvok::Output {
 public:
  explicit HostOutput(bool compact) : Output(nullptr), compact_(compact) { piece_.reserve(kPiece); }
  ~HostOutput() override {
    drain();
    send();
  }
  void header(const tarvok::Definition& definition) override {
    if (!compact_) return Output::header(definition);
    put('\0');
    put(static_cast<char>(tarvok::Dictionary::instance().codeOf(&definition)));
  }
  void mark(Mark mark) override {
    if (!compact_) return;
    put('\0');
    put(markCode(mark));
  }

 protected:
  // A piece leaves whole: a header's two bytes are never split.
  void emit(const char* bytes, std::size_t size) override {
    if (piece_.size() + size > kPiece) send();
    piece_.insert(piece_.end(), bytes, bytes + size);
  }

 private:
  void send() {
    if (!piece_.empty()) hostWrite(piece_.data(), static_cast<double>(piece_.size()));
    piece_.clear();
  }

  bool compact_;
  std::vector<char> piece_;
};

}  // namespace

extern "C" {

// The header, with its colon, of the definition whose code is code; null
// for a code that names none.
EMSCRIPTEN_KEEPALIVE const char* tarvok_header(int code) {
  const tarvok::Dictionary& dictionary = tarvok::Dictionary::instance();
  const auto index = static_cast<std::size_t>(code - tarvok::Dictionary::kFirstCode);
  return code >= tarvok::Dictionary::kFirstCode && index < dictionary.entries().size()
             ? dictionary.byCode(static_cast<std::uint8_t>(code))->line().c_str()
             : nullptr;
}

// The name of the kind of finding whose code (in the page's marks) is
// code; null for a code that names none.
EMSCRIPTEN_KEEPALIVE const char* tarvok_kind_name(int code) {
  const int kinds = static_cast<int>(tarvok::FindingKind::kDoctype) + 1;
  if (code < 1 || code > kinds) return nullptr;
  return tarvok::kindName(static_cast<tarvok::FindingKind>(code - 1)).data();  // a literal: zero-terminated
}

// Whether the kind whose code is code is one that tarvok-fix mends.
EMSCRIPTEN_KEEPALIVE int tarvok_kind_fixes(int code) {
  const int kinds = static_cast<int>(tarvok::FindingKind::kDoctype) + 1;
  return code >= 1 && code <= kinds && tarvok::callsForFix(static_cast<tarvok::FindingKind>(code - 1)) ? 1 : 0;
}

// What tarvok_dump() does besides the dump.
using tarvok::engine_codes::kCompactHeaders;
using tarvok::engine_codes::kTellFindings;
using tarvok::engine_codes::kTellPlaces;
using tarvok::engine_codes::kVerifyCrc;
using enum tarvok::engine_codes::FixFailure;

// Dumps the host's source, framed as the program frames a path, with name
// in its path line and diagnostics; flags ask for compact headers, for the
// places of things, which count the elements kept as well, and for the
// findings of the same pass. Returns that
// count (0 without places); -1 when memory ran out while the
// source was read (its diagnostics are in the dump, its tree is not), or
// before.
EMSCRIPTEN_KEEPALIVE double tarvok_dump(int source, const char* name, int flags) {
  double elements = 0;
  try {
    tarvok::Input input(std::make_unique<HostSource>(source), kLargestRead);
    HostOutput out((flags & kCompactHeaders) != 0);
    std::optional<tarvok::PagePlaces> places;
    if ((flags & kTellPlaces) != 0) {
      places.emplace([](int kind, const std::uint8_t* bytes,
                        std::size_t size) { hostPlaces(kind, bytes, static_cast<double>(size)); },
                     input.hasLength() ? input.length() : tarvok::DamageReport::kNoEnd);
    }
    std::optional<tarvok::Checker> checker;
    if ((flags & kTellFindings) != 0) checker.emplace(input, (flags & kVerifyCrc) != 0);
    tarvok::Places* listener = places ? &*places : nullptr;
    std::optional<PageAndChecker> both;
    if (checker && places) listener = &both.emplace(*places, *checker);
    if (checker && listener == nullptr) listener = &*checker;
    const bool read = tarvok::dumpInput(input, name, out, listener);
    if (places) elements = places->elements();
    if (read && checker) {
      std::string lines;
      for (const tarvok::Finding& finding : tarvok::finishCheck(input, *checker))
        lines += tarvok::findingJson(name, finding) + "\n";
      hostFindings(lines.data(), static_cast<double>(lines.size()));
    }
    return read ? elements : -1;
  } catch (const std::bad_alloc&) {
    return -1;  // no room for the input's buffer
  }
}

// Plans the fix of the host's source, as tarvok-fix does, and hands the plan
// over (handOver), or, with output, writes it into the host's file where
// it can (OutputFile). Returns how many pieces; -1 when memory ran out, or
// another of the FixFailure codes (tarvok_engine_codes.h). A growing source
// (a recording as it is made) has no length, and is read as a stream whose
// bytes stay: the plan reads some of them again; its Clusters are handed
// over (or written) as each ends (StreamedClusters). Where it held damage or
// was cut, its plan could differ from the file's, which knows its length:
// kFixReadAgain.
EMSCRIPTEN_KEEPALIVE double tarvok_fix(int source, int crc, int growing, int output) {
  try {
    tarvok::Input input(std::make_unique<HostSource>(source), kLargestRead);
    if (!input.isOpen()) return kFixUnreadable;
    if (!input.hasLength() && growing == 0) return kFixStream;
    const auto read = [source](std::uint64_t offset, std::uint64_t length) {
      std::string bytes(static_cast<std::size_t>(length), '\0');
      const double got = hostRead(source, reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<double>(length),
                                  static_cast<double>(offset));
      bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      return bytes;
    };
    const tarvok::FixOptions options{crc != 0};
    tarvok::engine::OutputFile file;
    tarvok::engine::StreamedClusters streamed;
    if (output != 0) streamed.output = &file;
    tarvok::FixPlanner::ClusterWatch watch;
    if (growing != 0 || output != 0)
      watch.ended = [&streamed](const tarvok::FixFacts& facts) { streamed.ended(facts); };
    if (output != 0) {
      watch.laidOut = [&file] { return file.wroteClusters() && !file.clustersFailed(); };
      watch.begun = [&](const tarvok::FixFacts& facts, std::uint64_t offset) {
        if (facts.clusters.size() == 1)
          file.firstCluster(offset, tarvok::fixFrontSize(facts, read, options), growing != 0);
        else
          file.reach(offset, facts.clusters.size());
      };
    }
    tarvok::FixPlan plan;
    switch (tarvok::fixInput(input, read, options, plan, nullptr, watch)) {
      case tarvok::FixOutcome::kNotEbml:
        return kFixNotEbml;
      case tarvok::FixOutcome::kNoTracks:
        return kFixNoTracks;
      case tarvok::FixOutcome::kNoBlocks:
        return kFixNoBlocks;
      case tarvok::FixOutcome::kMemory:
        return kFixMemory;
      case tarvok::FixOutcome::kPlanned:
        break;
    }
    if (growing != 0 && !plan.allWhole) return kFixReadAgain;
    if (!tarvok::engine::writeOrHandOver(plan, read, output != 0 ? &file : nullptr, &streamed, growing != 0))
      return kFixReadAgain;
    return static_cast<double>(plan.pieces.size());
  } catch (const std::bad_alloc&) {
    return kFixMemory;
  }
}

// Finds what is wrong with the host's source, as tarvok-check does, and
// hands the findings over as its --json lines, with name as their path;
// with crc, every CRC-32 is verified (every byte is read). Returns how many
// findings; -1 when memory ran out while the source was read, -2 when it
// cannot be read.
EMSCRIPTEN_KEEPALIVE double tarvok_check(int source, const char* name, int crc) {
  try {
    tarvok::Input input(std::make_unique<HostSource>(source), kLargestRead);
    if (!input.isOpen()) return -2;
    const auto findings = tarvok::checkInput(input, name, crc != 0);
    if (!findings) return -1;
    std::string lines;
    for (const tarvok::Finding& finding : *findings) lines += tarvok::findingJson(name, finding) + "\n";
    hostWrite(lines.data(), static_cast<double>(lines.size()));
    return static_cast<double>(findings->size());
  } catch (const std::bad_alloc&) {
    return -1;
  }
}
}
