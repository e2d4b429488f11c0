// CRC-32s verified apart from the copy.
#include "app/tarvok_crc_job.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "codec/tarvok_file_reader.h"

namespace tarvok {

CrcJob::CrcJob(std::string path, std::vector<PendingCrc> pending)
    : path_(std::move(path)), pending_(std::move(pending)) {
  // all_of is also true of an empty list: with nothing left to verify no thread starts, and
  // finish() only reports what came in already marked.
  if (std::all_of(pending_.begin(), pending_.end(), [](const PendingCrc& crc) { return crc.mismatched; })) return;
  try {
    thread_ = std::thread(&CrcJob::run, this);
  } catch (const std::system_error&) {
    run();
  }
}

CrcJob::~CrcJob() {
  // run() looks at stop_ between CRC-32s only, so the join waits for the one in hand.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void CrcJob::run() {
  FileReader file;
  if (!file.open(path_.c_str())) return;
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  for (std::size_t i = 0; i < pending_.size() && !stop_; ++i) {
    if (pending_[i].mismatched) continue;
    const std::optional<bool> matches = CrcVerifier::matches(file, pending_[i].expected, buffer);
    // No value means the bytes could not be compared, which leaves the entry unmarked and finish()
    // silent about it.
    pending_[i].mismatched = matches.has_value() && !*matches;
  }
}

void CrcJob::finish(FixPlan& plan) {
  if (thread_.joinable()) thread_.join();
  for (const PendingCrc& crc : pending_)
    if (crc.mismatched) addCrcMismatch(crc, plan);
}

}  // namespace tarvok
