// Runs the apply program headless from a key script in a directory of its
// own, and reads back what it left there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zl::apply_test {

struct RunResult {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// A fresh empty directory under the test's temporary folder, removed with the
// object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs `apply --frontend=headless --keys <script>` with `dir` as the current
// directory. The script is written to a file beside `dir`, not in it. A run
// that has not ended after a minute is stopped (exit code 124).
// `fileSizeBlocks`, when not 0, limits the size of every file the program
// writes to that many 512-byte blocks (a full disk for the answers file; its
// standard error goes through a pipe, which the limit does not reach).
RunResult RunApply(const std::filesystem::path& dir, const std::string& script, int fileSizeBlocks = 0);

std::string ReadFile(const std::filesystem::path& path);
// Names of the regular files and directories in `dir`, sorted.
std::vector<std::string> ListDir(const std::filesystem::path& dir);

// A {snap} file: 16384 cells of character and attribute.
struct Snap {
  std::vector<uint8_t> bytes;
  uint8_t ch(int column, int row) const { return bytes[size_t(((row - 1) * 80 + column - 1) * 2)]; }
  uint8_t attr(int column, int row) const { return bytes[size_t(((row - 1) * 80 + column - 1) * 2 + 1)]; }
  // The characters of `length` cells of a row from `column` on.
  std::string text(int column, int row, int length) const;
};
Snap ReadSnap(const std::filesystem::path& path);

}  // namespace zl::apply_test
