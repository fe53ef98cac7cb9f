// An output file written under a temporary name in its final folder and
// given its name only once it is complete, so a failed or interrupted
// writer never leaves a partial file under the name the user asked for.
#pragma once

#include <string>

namespace zl {

class StagedFile {
 public:
  StagedFile() = default;
  // Removes the temporary file unless Commit succeeded.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates the temporary file beside `finalPath` (mode 0644 less the
  // umask). False with the system's reason in `error` when the folder
  // cannot be written.
  bool Open(const std::string& finalPath, std::string& error);
  // The open descriptor; the writer may hand it over (Release) to a
  // library that closes it itself.
  int fd() const { return fd_; }
  void Release() { fd_ = -1; }
  const std::string& tempPath() const { return temp_; }
  // Closes the descriptor (if still held) and renames the file to its final
  // name; false with the reason in `error`, the temporary file removed.
  bool Commit(std::string& error);

 private:
  std::string final_;
  std::string temp_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace zl
