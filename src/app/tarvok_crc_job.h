// The fix's CRC-32s, verified on a thread of their own while the fix
// writes its copy: reading every byte a second time costs a core, not the
// time of the copy.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fix/tarvok_fix_input.h"

namespace tarvok {

class CrcJob {
 public:
  // Starts verifying pending's CRC-32s against the file at path (or
  // verifies them at once where no thread can start).
  CrcJob(std::string path, std::vector<PendingCrc> pending);
  // Stops verifying, where finish() was not called.
  ~CrcJob();
  CrcJob(const CrcJob&) = delete;
  CrcJob& operator=(const CrcJob&) = delete;

  // Waits for the end, then says each CRC-32 that does not match in plan,
  // in pending's order. One whose bytes the file does not hold says
  // nothing, as when the reading passes them.
  void finish(FixPlan& plan);

 private:
  void run();

  std::string path_;
  std::vector<PendingCrc> pending_;  // the thread's alone until it is joined
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tarvok
