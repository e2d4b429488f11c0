/*
 * Turns a fix plan into JSON lines for the host, or has it written into the output file. While the
 * input is read, each Cluster that ends is laid out alone and goes at once to the file or, as a
 * line, to the host, leaving a record behind. At the end that record is held against the finished
 * plan, so that Clusters already delivered are not sent twice. The file is tried first, and lines
 * are the fallback where the plan still lists all its pieces.
 */
#include "tarvok_engine_plan.h"

#include <emscripten/emscripten.h>

#include <string>
#include <utility>

#include "fix/tarvok_fix_layout.h"

// The host gets a view of the engine's memory, not a copy: it must use or copy the bytes before it
// returns.
EM_JS(void, hostWrite, (const char* bytes, double size), { Module.tarvokWrite(HEAPU8.subarray(bytes, bytes + size)); });

namespace tarvok::engine {
namespace {

// Bytes as base64, for the plan's new bytes in JSON.
std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t k = 0; k < bytes.size(); k += 3) {
    // Through uint8_t, since a signed char of 0xFF would widen to 0xFFFFFFFF and spoil the other
    // digits. The single byte 0x4D gives the triple 0x4D0000, digits 19 and 16, and so "TQ==".
    const std::uint32_t a = static_cast<std::uint8_t>(bytes[k]);
    const std::uint32_t b = k + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[k + 1]) : 0u;
    const std::uint32_t c = k + 2 < bytes.size() ? static_cast<std::uint8_t>(bytes[k + 2]) : 0u;
    const std::uint32_t triple = a << 16 | b << 8 | c;
    text += kDigits[triple >> 18 & 63];
    text += kDigits[triple >> 12 & 63];
    text += k + 1 < bytes.size() ? kDigits[triple >> 6 & 63] : '=';
    text += k + 2 < bytes.size() ? kDigits[triple & 63] : '=';
  }
  return text;
}

// A piece of a plan as JSON: {"copy":[offset,length]} of the source, or
// {"bytes":"base64"}.
std::string pieceJson(const tarvok::FixPiece& piece) {
  // Empty bytes are what marks a piece as a copy.
  if (piece.bytes.empty())
    return "{\"copy\":[" + std::to_string(piece.offset) + "," + std::to_string(piece.length) + "]}";
  return "{\"bytes\":\"" + base64(piece.bytes) + "\"}";
}

// The first line of a plan handed over: {"lost", "damaged", "changes"}.
std::string planHead(const tarvok::FixPlan& plan) {
  std::string line = std::string("{\"lost\":") + (plan.lost ? "true" : "false") +
                     ",\"damaged\":" + (plan.damaged ? "true" : "false") + ",\"changes\":[";
  for (std::size_t k = 0; k < plan.changes.size(); ++k)
    line += (k == 0 ? "" : ",") + tarvok::fixChangeJson(plan.changes[k]);
  return line + "]}\n";
}

// Hands plan over as JSON lines: its head, then one line per piece; where
// streamed holds its Clusters, a line {"clusters":true} stands for them.
void handOver(const tarvok::FixPlan& plan, const StreamedClusters* streamed) {
  std::string lines = planHead(plan);
  const bool held = streamed != nullptr && streamed->match(plan);
  for (std::size_t k = 0; k < plan.pieces.size(); ++k) {
    if (held && k == plan.clustersFrom) lines += "{\"clusters\":true}\n";
    if (!held || k < plan.clustersFrom || k >= plan.clustersTo) lines += pieceJson(plan.pieces[k]) + "\n";
  }
  // The loop stops short of this index, so an empty range of Clusters at the plan's end gets its
  // line here.
  if (held && plan.clustersFrom == plan.pieces.size()) lines += "{\"clusters\":true}\n";
  hostWrite(lines.data(), static_cast<double>(lines.size()));
}

}  // namespace

void StreamedClusters::ended(const tarvok::FixFacts& facts) {
  tarvok::FixPlan one;
  tarvok::layOutCluster(facts.clusters.back(), one);
  // A Cluster that lays out to nothing is neither counted nor sent.
  if (one.pieces.empty()) return;
  if (output != nullptr) {
    // With a file, only these totals are kept for match(), not the pieces.
    ++count;
    bytes += one.size();
    return output->clusterEnded(std::move(one));
  }
  for (const tarvok::FixPiece& piece : one.pieces) {
    if (piece.bytes.empty())
      pieces.addCopy(piece.offset, piece.length);
    else
      pieces.addBytes(piece.bytes);
  }
  std::string line = "{\"cluster\":[";
  for (std::size_t k = 0; k < one.pieces.size(); ++k) line += (k == 0 ? "" : ",") + pieceJson(one.pieces[k]);
  line += "]}\n";
  hostWrite(line.data(), static_cast<double>(line.size()));
}

bool StreamedClusters::match(const tarvok::FixPlan& plan) const {
  // Laid out as each ended, they are the plan's: a Cluster's pieces hang on
  // its own facts alone.
  if (plan.clustersLaidOut) return count == plan.clusterCount && bytes == plan.clustersBytes;
  if (plan.clustersTo - plan.clustersFrom != pieces.pieces.size()) return false;
  for (std::size_t k = 0; k < pieces.pieces.size(); ++k) {
    const tarvok::FixPiece& a = pieces.pieces[k];
    const tarvok::FixPiece& b = plan.pieces[plan.clustersFrom + k];
    // Offset and length count only for copies; new bytes need only be equal.
    if (a.bytes != b.bytes || (a.bytes.empty() && (a.offset != b.offset || a.length != b.length))) return false;
  }
  return true;
}

bool writeOrHandOver(const tarvok::FixPlan& plan, const tarvok::ReadRange& read, OutputFile* output,
                     const StreamedClusters* streamed, bool growing) {
  const bool held = output != nullptr && output->wroteClusters() && streamed->match(plan);
  if (output == nullptr || !output->writePlan(plan, read, held)) {
    // Such a plan may lack its Clusters' pieces, so lines could not stand for it; the caller must
    // have the input read again.
    if (plan.clustersLaidOut) return false;
    // Only a growing input without a file has had its Clusters sent as lines.
    handOver(plan, growing && output == nullptr ? streamed : nullptr);
    return true;
  }
  const std::string lines = planHead(plan) + "{\"written\":" + std::to_string(plan.size()) + "}\n";
  hostWrite(lines.data(), static_cast<double>(lines.size()));
  return true;
}

}  // namespace tarvok::engine
