// CRC-32s verified apart from the copy.
#include "app/tarvok_crc_job.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "codec/tarvok_file_reader.h"

namespace tarvok {

CrcJob::CrcJob(std::string path, std::vector<PendingCrc> pending)
    : path_(std::move(path)), pending_(std::move(pending)), mismatched_(pending_.size(), false) {
  if (std::none_of(pending_.begin(), pending_.end(), [](const PendingCrc& crc) { return !crc.verified; })) return;
  try {
    thread_ = std::thread(&CrcJob::run, this);
  } catch (const std::system_error&) {
    run();
  }
}

CrcJob::~CrcJob() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void CrcJob::run() {
  FileReader file;
  if (!file.open(path_.c_str())) return;
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  for (std::size_t i = 0; i < pending_.size() && !stop_; ++i) {
    if (pending_[i].verified) continue;
    const std::optional<bool> matches = CrcVerifier::matches(file, pending_[i].expected, buffer);
    mismatched_[i] = matches.has_value() && !*matches;
  }
}

void CrcJob::finish(FixPlan& plan) {
  if (thread_.joinable()) thread_.join();
  for (std::size_t i = 0; i < pending_.size(); ++i)
    if (pending_[i].verified || mismatched_[i]) addCrcMismatch(pending_[i], plan);
}

}  // namespace tarvok
