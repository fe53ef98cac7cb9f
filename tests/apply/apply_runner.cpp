#include "tests/apply/apply_runner.h"

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zl::apply_test {

namespace {

// The program of the same build: ZL_BINARY_DIR when ctest sets it, else
// found from this test binary, which lives in <build>/tests.
fs::path ApplyBinary() {
  if (const char* dir = std::getenv("ZL_BINARY_DIR")) return fs::path(dir) / "bin" / "apply";
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "apply";
}

std::string Quote(const fs::path& p) {
  std::string s = "'";
  for (char c : p.string()) {
    if (c == '\'') {
      s += "'\\''";
    } else {
      s += c;
    }
  }
  return s + "'";
}

}  // namespace

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  const fs::path base = fs::temp_directory_path() / ("zl-apply-test-" + std::to_string(::getpid()));
  path_ = base / ("run" + std::to_string(counter++));
  fs::remove_all(path_);
  fs::create_directories(path_ / "cwd");
  path_ = path_ / "cwd";
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_.parent_path(), ec);
  // The per-process folder goes once its last run is gone.
  fs::remove(path_.parent_path().parent_path(), ec);
}

RunResult RunApply(const fs::path& dir, const std::string& script, int fileSizeBlocks) {
  const fs::path keys = dir.parent_path() / "keys.txt";
  const fs::path out = dir.parent_path() / "stdout.txt";
  const fs::path err = dir.parent_path() / "stderr.txt";
  const fs::path code = dir.parent_path() / "exit.txt";
  {
    std::ofstream f(keys, std::ios::binary);
    f << script;
  }
  const std::string program = "timeout -k 5 60 " + Quote(ApplyBinary()) + " --frontend=headless --mute --keys " +
                              Quote(keys) + " >" + Quote(out) + " </dev/null";
  std::string command;
  if (fileSizeBlocks == 0) {
    command = "cd " + Quote(dir) + " && " + program + " 2>" + Quote(err);
  } else {
    // An ignored SIGXFSZ stays ignored across exec, so a write past the
    // limit fails with EFBIG instead of killing the program.
    command = "cd " + Quote(dir) + " && { (trap '' XFSZ; ulimit -f " + std::to_string(fileSizeBlocks) + "; " +
              program + "); echo $? >" + Quote(code) + "; } 2>&1 | cat >" + Quote(err) + "; exit $(cat " +
              Quote(code) + ")";
  }
  const int status = std::system(command.c_str());
  RunResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> ListDir(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Snap::text(int column, int row, int length) const {
  std::string s;
  for (int i = 0; i < length; ++i) s.push_back(char(ch(column + i, row)));
  return s;
}

Snap ReadSnap(const fs::path& path) {
  const std::string data = ReadFile(path);
  if (data.size() != 32768) throw std::runtime_error("snap " + path.string() + " has " + std::to_string(data.size()) + " bytes");
  return Snap{std::vector<uint8_t>(data.begin(), data.end())};
}

}  // namespace zl::apply_test
