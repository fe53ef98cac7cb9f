// A folder under /tmp for one fuzzing run (a tree the target reads, files
// the target writes), removed when the run ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zl::fuzz {

class RunFolder {
 public:
  explicit RunFolder(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("zl-fuzz-" + name + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~RunFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zl::fuzz
