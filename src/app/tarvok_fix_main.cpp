// tarvok-fix: writes a sound, seekable copy of an EBML file (Matroska,
// WebM): known sizes, a SeekHead, a Duration and Cues, with every intact
// block copied byte for byte and damage left out.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/tarvok_crc_job.h"
#include "app/tarvok_early_copy.h"
#include "app/tarvok_range_copy.h"
#include "codec/tarvok_file_reader.h"
#include "codec/tarvok_input.h"
#include "fix/tarvok_fix_input.h"
#include "fix/tarvok_fix_layout.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

namespace fs = std::filesystem;

int usage() {
  std::fputs(
      "usage: tarvok-fix [--json] [--crc] IN OUT\n"
      "Writes OUT, a sound, seekable copy of the EBML file IN (Matroska, WebM); - for a pipe on one side.\n",
      stderr);
  return 2;
}

int fail(const std::string& words) {
  std::fprintf(stderr, "tarvok-fix: %s\n", words.c_str());
  return 2;
}

// Copies standard input into path; false on a failure of either.
bool spool(const fs::path& path) {
  std::FILE* out = std::fopen(path.string().c_str(), "wb");
  if (out == nullptr) return false;
  std::vector<char> buffer(1 << 20);
  bool sound = true;
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), stdin)) > 0;)
    sound = sound && std::fwrite(buffer.data(), 1, got, out) == got;
  sound = sound && std::ferror(stdin) == 0;
  return std::fclose(out) == 0 && sound;
}

// The command line: the options, IN and OUT.
struct Arguments {
  bool json = false;
  tarvok::FixOptions options;
  std::string in, out;
};
std::optional<Arguments> parse(int argc, char** argv) {
  Arguments arguments;
  std::vector<std::string> paths;
  bool ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!ended && arg == "--json")
      arguments.json = true;
    else if (!ended && arg == "--crc")
      arguments.options.crc = true;
    else if (!ended && arg == "--")
      ended = true;
    else if (!ended && arg.size() > 1 && arg[0] == '-')
      return std::nullopt;
    else
      paths.push_back(arg);
  }
  if (paths.size() != 2) return std::nullopt;
  arguments.in = paths[0];
  arguments.out = paths[1];
  return arguments;
}

// Files removed when the program ends, whichever way.
struct Cleanup {
  std::vector<fs::path> paths;
  ~Cleanup() {
    std::error_code ignored;
    for (const fs::path& path : paths) fs::remove(path, ignored);
  }
};

// Where the fix keeps its temporary files: beside OUT, so that the rename at
// the end stays on one file system, or for a pipe the system's folder.
struct Temporaries {
  fs::path spooled;    // standard input's bytes
  fs::path temporary;  // OUT until it is whole
};
Temporaries temporariesFor(const Arguments& arguments) {
  std::error_code error;
  const fs::path outFile(arguments.out);
  const fs::path folder = arguments.out == "-" ? fs::temp_directory_path(error)
                                               : (outFile.has_parent_path() ? outFile.parent_path() : fs::path("."));
  const std::string stem =
      ".tarvok-fix-" +
      std::to_string(static_cast<unsigned long long>(std::hash<std::string>()(arguments.out + arguments.in)));
  return {folder / (stem + ".in"), folder / (stem + ".out")};
}

// Where the copy goes: standard output, or a temporary file renamed to OUT
// once whole. Opened before the pass, so that the Clusters can be copied
// while it reads.
class Target {
 public:
  Target(const std::string& outPath, const fs::path& temporary, Cleanup& cleanup)
      : outPath_(outPath), temporary_(temporary) {
    if (outPath == "-") {
      file_ = stdout;
      return;
    }
    cleanup.paths.push_back(temporary);
    file_ = std::fopen(temporary.string().c_str(), "w+b");
  }
  ~Target() {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  std::FILE* file() const { return file_; }
  // The temporary file, for the early copy; none for standard output.
  std::FILE* temporaryFile() const { return file_ == stdout ? nullptr : file_; }
  // Writes plan (held: what the output holds already, cut to the plan's
  // size by early) and renames the temporary file to OUT. The words of a
  // failure, or none.
  std::optional<std::string> write(const tarvok::FixPlan& plan, const std::string& source, tarvok::FileReader& again,
                                   const tarvok::HeldRange& held, tarvok::EarlyCopy& early, Cleanup& cleanup) {
    if (file_ == stdout) {
      if (!tarvok::carryOutPlan(plan, source.c_str(), again, stdout)) return "cannot write to standard output";
      return std::nullopt;
    }
    const bool written = tarvok::carryOutPlan(plan, source.c_str(), again, file_, held) && early.trim(plan.size());
    const bool closed = std::fclose(std::exchange(file_, nullptr)) == 0;
    if (!closed || !written) return outPath_ + ": cannot write it";
    std::error_code error;
    fs::rename(temporary_, fs::path(outPath_), error);
    if (error) return outPath_ + ": cannot write it (" + error.message() + ")";
    cleanup.paths.pop_back();
    return std::nullopt;
  }

 private:
  std::string outPath_;
  fs::path temporary_;
  std::FILE* file_ = nullptr;
};

void sayChanges(const tarvok::FixPlan& plan, bool json) {
  for (const tarvok::FixChange& change : plan.changes) {
    if (json)
      std::fprintf(stderr, "%s\n", tarvok::fixChangeJson(change).c_str());
    else
      std::fprintf(stderr, "%s\n", change.message.c_str());
  }
}

// Reads IN (a pipe's bytes kept in a file first: the fix reads its input
// twice), plans its fix and writes OUT. The exit status.
int fix(const Arguments& arguments) {
  const Temporaries files = temporariesFor(arguments);
  Cleanup cleanup;
  std::string source = arguments.in;
  if (arguments.in == "-") {
    cleanup.paths.push_back(files.spooled);
    if (!spool(files.spooled)) return fail("cannot keep standard input in " + files.spooled.string());
    source = files.spooled.string();
  }
  tarvok::Input input(source.c_str());
  tarvok::FileReader again;
  if (!input.isOpen() || !again.open(source.c_str())) return fail(arguments.in + ": cannot read it");
  const auto read = [&again](std::uint64_t offset, std::uint64_t length) {
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (!again.seek(offset)) return std::string();
    bytes.resize(again.read(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    return bytes;
  };
  Target target(arguments.out, files.temporary, cleanup);
  if (target.file() == nullptr) return fail(arguments.out + ": cannot write it");
  tarvok::EarlyCopy early(source.c_str(), target.temporaryFile());
  tarvok::FixPlanner::ClusterWatch watch;
  watch.begun = [&](const tarvok::FixFacts& facts, std::uint64_t offset) {
    if (facts.clusters.size() == 1)
      early.begin(offset, tarvok::fixFrontSize(facts, read, arguments.options));
    else
      early.reach(offset);
  };
  watch.ended = [&early](const tarvok::FixFacts& facts) { early.clusterEnded(facts.clusters.back()); };
  tarvok::FixPlan plan;
  std::vector<tarvok::PendingCrc> crcs;
  switch (tarvok::fixInput(input, read, arguments.options, plan, &crcs, watch)) {
    case tarvok::FixOutcome::kNotEbml:
      return fail(arguments.in + ": not EBML (no Segment found): nothing written");
    case tarvok::FixOutcome::kMemory:
      return fail(arguments.in + ": memory ran out while reading it: nothing written");
    case tarvok::FixOutcome::kNoTracks:
      return fail(arguments.in + ": no Tracks could be read, so no copy could be played: nothing written");
    case tarvok::FixOutcome::kNoBlocks:
      return fail(arguments.in + ": no block of a declared track could be read: nothing written");
    case tarvok::FixOutcome::kPlanned:
      break;
  }
  tarvok::CrcJob crcJob(source, std::move(crcs));
  const tarvok::HeldRange held = early.finish(plan);
  if (const auto failure = target.write(plan, source, again, held, early, cleanup)) return fail(*failure);
  crcJob.finish(plan);
  sayChanges(plan, arguments.json);
  return plan.damaged ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The copy may go through stdout and the report (JSON lines too) through
  // stderr: the same bytes as on every other system.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  const std::optional<Arguments> arguments = parse(argc, argv);
  if (!arguments) return usage();
  if (arguments->in == "-" && arguments->out == "-")
    return fail("neither IN nor OUT can be read or written twice: name a file for one of them");
  std::error_code error;
  if (arguments->in != "-" && arguments->out != "-" && fs::exists(arguments->out, error) &&
      fs::equivalent(arguments->in, arguments->out, error))
    return fail(arguments->out + ": OUT names IN, which the fix never overwrites");
  return fix(*arguments);
}
