// Running the program as a child process, for the tests of the whole command:
// through sh on POSIX systems, through cmd on Windows.
#include "test_utils/run.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace tarvok::test {

namespace fs = std::filesystem;

const bool kEmulated = std::string(TARVOK_EMULATOR) != "";

namespace {
// A name no other test process uses at the same time.
std::string uniqueName(const char* prefix) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  return prefix + std::to_string(seed) + "-" + std::to_string(counter++);
}

// The emulator that runs the program, followed by a space; "" where it runs
// natively.
std::string emulatorPrefix() {
  const std::string emulator = TARVOK_EMULATOR;
  return emulator.empty() ? emulator : emulator + " ";
}

#ifdef _WIN32
// A cross-built test runs under Wine, which shows the Unix root as drive Z:;
// CMake gave it Unix paths.
std::string hostPath(std::string path) {
  if (path.empty() || path[0] != '/') return path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

// The command's standard output goes to a file; `redirect` (such as 2>&1)
// comes after that, as cmd applies redirections left to right.
Run runCommand(const std::string& folder, const std::string& command, const std::string& redirect = "") {
  const fs::path out = fs::temp_directory_path() / uniqueName("tarvok-run-");
  const std::string line =
      "cd /d \"" + hostPath(folder) + "\" && " + command + " > \"" + out.string() + "\"" + redirect;
  Run run;
  // Under load, Wine at times cannot start cmd at all (system() gives -1):
  // the program never ran, so the command is tried again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    run.status = std::system(line.c_str());
    if (run.status != -1) break;
  }
  run.out = readFile(out.string());
  fs::remove(out);
  return run;
}
#else
std::string hostPath(const std::string& path) { return path; }

Run runCommand(const std::string& folder, const std::string& command, const std::string& redirect = "") {
  const std::string line = "cd '" + folder + "' && TARVOK='" + emulatorPrefix() + TARVOK_BINARY "' && TARVOK_CHECK='" +
                           emulatorPrefix() + TARVOK_CHECK_BINARY "' && TARVOK_FIX='" + emulatorPrefix() +
                           TARVOK_FIX_BINARY "' && " + command + redirect;
  std::FILE* pipe = popen(line.c_str(), "r");
  Run run;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.out.append(chunk, got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
#endif
}  // namespace

ScratchDir::ScratchDir() {
  const fs::path path = fs::temp_directory_path() / uniqueName("tarvok-test-");
  fs::create_directories(path);
  path_ = path.string();
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  fs::remove_all(path_, error);
}

void ScratchDir::write(const std::string& name, const Bytes& bytes) const {
  std::FILE* file = std::fopen((path_ + "/" + name).c_str(), "wb");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

namespace {
Run runProgram(const char* program, const std::string& folder, const std::vector<std::string>& arguments,
               const std::string& redirect = "") {
  // Each argument quoted as the shell in use reads it back unchanged.
  const char quote = kPosixShell ? '\'' : '"';
  std::string command = emulatorPrefix();
  command += quote;
  command += hostPath(program);
  command += quote;
  for (const std::string& argument : arguments) {
    command += ' ';
    command += quote;
    command += argument;
    command += quote;
  }
  return runCommand(folder, command, redirect);
}
}  // namespace

Run runTarvok(const std::string& folder, const std::vector<std::string>& arguments) {
  return runProgram(TARVOK_BINARY, folder, arguments);
}

Run runFix(const std::string& folder, const std::vector<std::string>& arguments) {
  return runProgram(TARVOK_FIX_BINARY, folder, arguments, " 2>&1");
}

Run runCheck(const std::string& folder, const std::vector<std::string>& arguments) {
  return runProgram(TARVOK_CHECK_BINARY, folder, arguments);
}

Run runShell(const std::string& folder, const std::string& command) { return runCommand(folder, command); }

std::vector<fs::path> fixturesWith(const std::string& root, const std::string& extension, bool wholeOnly) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    fs::path media = entry.path();
    if (media.extension() != extension) continue;
    media.replace_extension();
    const std::string name = media.filename().string();
    if (wholeOnly && (name.find(".cut-") != std::string::npos || name.find(".inserted-") != std::string::npos))
      continue;
    found.push_back(media);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string fixtureName(const std::string& root, const fs::path& media) {
  std::string name = fs::relative(media, root).string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace tarvok::test
