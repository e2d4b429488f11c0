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
#include <string>
#include <system_error>
#include <vector>

#include "codec/tarvok_file_reader.h"
#include "codec/tarvok_input.h"
#include "fix/tarvok_fix_input.h"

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

// Carries the plan out: its new bytes, and ranges of the file at in.
bool carryOut(const tarvok::FixPlan& plan, tarvok::FileReader& in, std::FILE* out) {
  // Large pieces, written unbuffered: a copy of gigabytes costs a copy.
  std::vector<std::uint8_t> buffer(8 << 20);
  std::setvbuf(out, nullptr, _IONBF, 0);
  for (const tarvok::FixPiece& piece : plan.pieces) {
    if (!piece.bytes.empty()) {
      if (std::fwrite(piece.bytes.data(), 1, piece.bytes.size(), out) != piece.bytes.size()) return false;
      continue;
    }
    if (!in.seek(piece.offset)) return false;
    for (std::uint64_t left = piece.length; left > 0;) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
      const std::size_t got = in.read(buffer.data(), want);
      if (got != want || std::fwrite(buffer.data(), 1, got, out) != got) return false;
      left -= got;
    }
  }
  return std::fflush(out) == 0 && std::ferror(out) == 0;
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
  bool json = false;
  tarvok::FixOptions options;
  std::vector<std::string> paths;
  bool ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!ended && arg == "--json")
      json = true;
    else if (!ended && arg == "--crc")
      options.crc = true;
    else if (!ended && arg == "--")
      ended = true;
    else if (!ended && arg.size() > 1 && arg[0] == '-')
      return usage();
    else
      paths.push_back(arg);
  }
  if (paths.size() != 2) return usage();
  const std::string& inPath = paths[0];
  const std::string& outPath = paths[1];
  const bool inPipe = inPath == "-";
  const bool outPipe = outPath == "-";
  if (inPipe && outPipe) return fail("neither IN nor OUT can be read or written twice: name a file for one of them");
  std::error_code error;
  if (!inPipe && !outPipe && fs::exists(outPath, error) && fs::equivalent(inPath, outPath, error))
    return fail(outPath + ": OUT names IN, which the fix never overwrites");

  // A pipe's bytes go to a temporary file first: the fix reads its input twice.
  const fs::path outFile = outPipe ? fs::path() : fs::path(outPath);
  const fs::path folder =
      outPipe ? fs::temp_directory_path(error) : (outFile.has_parent_path() ? outFile.parent_path() : fs::path("."));
  const std::string stem =
      ".tarvok-fix-" + std::to_string(static_cast<unsigned long long>(std::hash<std::string>()(outPath + inPath)));
  const fs::path spooled = folder / (stem + ".in");
  const fs::path temporary = folder / (stem + ".out");
  struct Cleanup {
    std::vector<fs::path> paths;
    ~Cleanup() {
      std::error_code ignored;
      for (const fs::path& path : paths) fs::remove(path, ignored);
    }
  } cleanup;
  std::string source = inPath;
  if (inPipe) {
    cleanup.paths.push_back(spooled);
    if (!spool(spooled)) return fail("cannot keep standard input in " + spooled.string());
    source = spooled.string();
  }
  tarvok::Input input(source.c_str());
  if (!input.isOpen()) return fail(inPath + ": cannot read it");
  tarvok::FileReader again;
  if (!again.open(source.c_str())) return fail(inPath + ": cannot read it");
  const auto read = [&again](std::uint64_t offset, std::uint64_t length) {
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (!again.seek(offset)) return std::string();
    bytes.resize(again.read(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    return bytes;
  };
  tarvok::FixPlan plan;
  switch (tarvok::fixInput(input, read, options, plan)) {
    case tarvok::FixOutcome::kNotEbml:
      return fail(inPath + ": not EBML (no Segment found): nothing written");
    case tarvok::FixOutcome::kMemory:
      return fail(inPath + ": memory ran out while reading it: nothing written");
    case tarvok::FixOutcome::kPlanned:
      break;
  }
  if (outPipe) {
    if (!carryOut(plan, again, stdout)) return fail("cannot write to standard output");
  } else {
    cleanup.paths.push_back(temporary);
    std::FILE* out = std::fopen(temporary.string().c_str(), "wb");
    if (out == nullptr) return fail(outPath + ": cannot write it");
    const bool written = carryOut(plan, again, out);
    if (std::fclose(out) != 0 || !written) return fail(outPath + ": cannot write it");
    fs::rename(temporary, outFile, error);
    if (error) return fail(outPath + ": cannot write it (" + error.message() + ")");
    cleanup.paths.pop_back();
  }
  for (const tarvok::FixChange& change : plan.changes) {
    if (json)
      std::fprintf(stderr, "%s\n", tarvok::fixChangeJson(change).c_str());
    else
      std::fprintf(stderr, "%s\n", change.message.c_str());
  }
  return plan.lost ? 1 : 0;
}
