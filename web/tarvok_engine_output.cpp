#include "tarvok_engine_output.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <string>

namespace tarvok::engine {
namespace {

// At most this much of the input is read again to write a plan into the
// file: where more would be (a film, whose large blocks the engine passed
// over), a Blob of slices costs less.
constexpr std::uint64_t kMostReadAgain = std::uint64_t{64} << 20;
// How far past the first Cluster the copy is decided, and how many Clusters
// must have begun by then for it to be made.
constexpr std::uint64_t kDecideAfter = std::uint64_t{16} << 20;
constexpr std::size_t kDenseClusters = 16;
// Pieces read again are read in parts of this size.
constexpr std::uint64_t kReadPart = std::uint64_t{4} << 20;

// The host copies the input from inputAt on into its file, at outputAt on.
EM_JS(void, hostOutputBegin, (double inputAt, double outputAt), { Module.tarvokOutput.begin(inputAt, outputAt); });
// Up to where the copy holds the input, without a gap from inputAt; -1
// where it holds nothing (no file, or a write failed). With freeze (1), the
// copy stops.
EM_JS(double, hostOutputHeld, (int freeze), { return Module.tarvokOutput.held(freeze); });
// Writes size bytes at at in the file; 0 where the write failed.
EM_JS(int, hostOutputPut, (const char* bytes, double size, double at),
      { return Module.tarvokOutput.put(HEAPU8.subarray(bytes, bytes + size), at) ? 1 : 0; });
// The file is whole at size bytes.
EM_JS(void, hostOutputWritten, (double size), { Module.tarvokOutput.written(size); });

bool put(const std::string& bytes, std::uint64_t at) {
  return hostOutputPut(bytes.data(), static_cast<double>(bytes.size()), static_cast<double>(at)) != 0;
}

}  // namespace

void OutputFile::firstCluster(std::uint64_t inputAt, std::uint64_t outputAt, bool eager) {
  planned_ = true;
  inputAt_ = inputAt;
  outputAt_ = outputAt;
  next_ = outputAt;
  if (eager) begin();
}

void OutputFile::reach(std::uint64_t offset, std::size_t clusters) {
  if (copy_ != Copy::kUndecided || !planned_ || offset < inputAt_ + kDecideAfter) return;
  if (clusters >= kDenseClusters)
    begin();
  else
    copy_ = Copy::kNever;
}

void OutputFile::begin() {
  copy_ = Copy::kCopying;
  hostOutputBegin(static_cast<double>(inputAt_), static_cast<double>(outputAt_));
  for (const FixPlan& cluster : waiting_) writeCluster(cluster);
  waiting_.clear();
}

bool OutputFile::holds(const FixPiece& piece, std::uint64_t at, std::uint64_t covered) const {
  return piece.bytes.empty() && piece.offset >= inputAt_ && piece.offset + piece.length <= covered && at >= outputAt_ &&
         at - outputAt_ == piece.offset - inputAt_;
}

void OutputFile::clusterEnded(FixPlan cluster) {
  if (copy_ == Copy::kUndecided && planned_)
    waiting_.push_back(std::move(cluster));
  else if (copy_ == Copy::kCopying)
    writeCluster(cluster);
  else
    clustersFailed_ = true;
}

void OutputFile::writeCluster(const FixPlan& cluster) {
  if (clustersFailed_) return;
  const double held = hostOutputHeld(0);
  const auto covered = static_cast<std::uint64_t>(std::max(held, 0.0));
  // The copy's end in the file: new bytes past it would be copied over.
  const std::uint64_t coveredOut = outputAt_ + (covered > inputAt_ ? covered - inputAt_ : 0);
  for (const FixPiece& piece : cluster.pieces) {
    const bool fits = piece.bytes.empty() ? holds(piece, next_, covered) : next_ + piece.size() <= coveredOut;
    if (held < 0 || !fits || (!piece.bytes.empty() && !put(piece.bytes, next_))) {
      clustersFailed_ = true;
      return;
    }
    next_ += piece.size();
  }
  wroteClusters_ = true;
}

bool OutputFile::copyAgain(const FixPiece& piece, std::uint64_t at, const ReadRange& read) const {
  for (std::uint64_t done = 0; done < piece.length;) {
    const std::uint64_t part = std::min(kReadPart, piece.length - done);
    const std::string bytes = read(piece.offset + done, part);
    if (bytes.size() != part || !put(bytes, at + done)) return false;
    done += part;
  }
  return true;
}

bool OutputFile::writePlan(const FixPlan& plan, const ReadRange& read, bool clustersHeld) {
  if (copy_ == Copy::kNever || (wroteClusters_ && (clustersFailed_ || !clustersHeld))) return false;
  waiting_.clear();  // where nothing was copied, the plan writes them
  // Where nothing was copied (a short input), every copy is read again.
  const double held = copy_ == Copy::kCopying ? hostOutputHeld(1) : 0;
  if (held < 0) return false;
  const auto covered = static_cast<std::uint64_t>(held);
  // Clusters written as they came must stand where the plan puts them; the
  // plan may leave them out (clustersLaidOut), counting their bytes.
  const auto inClusters = [&](std::size_t k) {
    return wroteClusters_ && k >= plan.clustersFrom && k < plan.clustersTo;
  };
  const auto passClusters = [&](std::size_t k, std::uint64_t& at) {
    if (!wroteClusters_ || k != plan.clustersFrom) return true;
    if (at != outputAt_) return false;
    at += plan.clustersBytes;
    return true;
  };
  std::uint64_t at = 0;
  std::uint64_t again = 0;
  for (std::size_t k = 0; k <= plan.pieces.size(); ++k) {
    if (!passClusters(k, at)) return false;
    if (k == plan.pieces.size()) break;
    const FixPiece& piece = plan.pieces[k];
    if (piece.bytes.empty() && !holds(piece, at, covered)) {
      if (inClusters(k)) return false;
      again += piece.length;
    }
    at += piece.size();
  }
  if (again > kMostReadAgain) return false;
  at = 0;
  for (std::size_t k = 0; k < plan.pieces.size(); ++k) {
    passClusters(k, at);
    const FixPiece& piece = plan.pieces[k];
    if (!inClusters(k)) {
      if (!piece.bytes.empty() ? !put(piece.bytes, at) : !holds(piece, at, covered) && !copyAgain(piece, at, read))
        return false;
    }
    at += piece.size();
  }
  passClusters(plan.pieces.size(), at);
  hostOutputWritten(static_cast<double>(at));
  return true;
}

}  // namespace tarvok::engine
