// Runs the tarvok program in a scratch folder and collects what it prints.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "test_utils/capture.h"

namespace tarvok::test {

struct Run {
  std::string out;
  int status;
};

// Pipes, /dev/stdin and a POSIX shell exist here. Tests that need them skip
// on Windows, saying why.
#ifdef _WIN32
inline constexpr bool kPosixShell = false;
#else
inline constexpr bool kPosixShell = true;
#endif
// The program runs under qemu-user (a cross build for another Linux CPU).
extern const bool kEmulated;
// The sanitizers are built in, with their large reservations of memory.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif
#define TARVOK_SKIP_WITHOUT_POSIX_SHELL() \
  if (!::tarvok::test::kPosixShell) GTEST_SKIP() << "needs a POSIX shell, pipes and /dev, which Windows lacks"

// A fresh folder in the system's temporary folder, removed with its files at
// the end of the scope.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  // Writes bytes to the file name (UTF-8) in the folder.
  void write(const std::string& name, const Bytes& bytes) const;

 private:
  std::string path_;
};

// Runs tarvok in folder with exactly these arguments and collects its
// standard output; standard error is not collected.
Run runTarvok(const std::string& folder, const std::vector<std::string>& arguments);
// The same for tarvok-check.
Run runCheck(const std::string& folder, const std::vector<std::string>& arguments);
// The same for tarvok-fix, with its standard error in out.
Run runFix(const std::string& folder, const std::vector<std::string>& arguments);
// Runs a POSIX shell command in folder, in which $TARVOK names the program,
// $TARVOK_CHECK tarvok-check and $TARVOK_FIX tarvok-fix.
Run runShell(const std::string& folder, const std::string& command);

// The media files under root that have a golden file with extension
// (".dump", ".check") beside them, sorted; with wholeOnly, not those cut
// short (".cut-" in their names), nor those with bytes inserted
// (".inserted-"), which run past their Segment's end: after it a stream's
// end is the normal end of its top level.
std::vector<std::filesystem::path> fixturesWith(const std::string& root, const std::string& extension, bool wholeOnly);
// A test's name for a fixture: its path under root, letters and digits.
std::string fixtureName(const std::string& root, const std::filesystem::path& media);

}  // namespace tarvok::test
