// Files that only ever appear complete under their final names.
//
// A file is written under a fresh temporary name in its final folder and
// renamed over the final name once it is whole: an interrupted run, a full
// disk or a failed write leaves the final name as it was, and whatever had
// that name is replaced, never opened or written through. Folders on the way
// are opened one name at a time under the output folder's descriptor without
// following links, so nothing is ever written outside the output folder.
#pragma once

#include <sys/types.h>

#include <compare>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace zl::output {

// Opens a new, empty file beside `name` in the folder `dirFd` (AT_FDCWD for
// the current directory) that nothing else can have put there: O_EXCL
// refuses whatever already has the chosen name (a planted link, a FIFO, a
// device), so only a fresh regular file is ever opened. Its name is
// ".NAME.XXXXXXXX" (`created`); the mode is the one fopen would give (0666
// less the umask). Returns the descriptor, or -1 with errno set.
int CreateBeside(int dirFd, const std::string& name, std::string& created);

// Flushes and closes `file`: the flush first, so that a full disk shows
// itself when the buffer goes out and its errno is then the disk's reason
// rather than whatever fclose leaves.
struct StreamClose {
  bool written = true;  // false: the flush failed, or an earlier write did
  int writeError = 0;   // its errno (0 when unknown)
  bool closed = true;
  int closeError = 0;
};
StreamClose CloseStream(std::FILE* file);

// A file or folder as the system tells them apart.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  friend auto operator<=>(const FileId&, const FileId&) = default;
};
// The id of a host path (links followed); nullopt when it does not exist.
std::optional<FileId> IdOf(const std::string& path);

class PendingFile;

class OutputFolder {
 public:
  // Opens the folder at `path` ("" or "." for the current directory),
  // with `make` making it and its parents as needed; nullptr and the reason
  // in `error` when it cannot be made or is not a folder.
  static std::unique_ptr<OutputFolder> Open(const std::string& path, std::string& error, bool make = true);
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  const std::string& path() const { return path_; }
  FileId id() const { return id_; }
  // The folder's descriptor, for files made in it with openat.
  int fd() const { return fd_; }

  // Starts the file at `relative` ("/"-separated names below the folder;
  // folders on the way are made). nullptr and a reason in `error` when a
  // name on the way is a link or not a folder, when the final name is a link
  // or not a regular file (left alone), or when the system refuses.
  std::unique_ptr<PendingFile> Begin(const std::string& relative, std::string& error);

 private:
  OutputFolder(std::string path, int fd, FileId id) : path_(std::move(path)), fd_(fd), id_(id) {}
  std::string path_;
  int fd_;
  FileId id_;
};

// Starts the file at a host path whose folder exists (the folder opened as
// OutputFolder::Open does, without making it); nullptr and "PATH: reason"
// in `error` when it cannot be begun.
std::unique_ptr<PendingFile> BeginPath(const std::string& path, std::string& error);

// A file being written under its temporary name. Dropped before Commit, the
// temporary file is removed and the final name is untouched.
class PendingFile {
 public:
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // The buffered stream to write to.
  std::FILE* stream() { return stream_; }
  // The final path, for messages.
  const std::string& path() const { return path_; }
  // The regular file the final name had when the file was begun: what a
  // Commit replaces.
  const std::optional<FileId>& replaces() const { return replaces_; }
  // The file being written: what the final name holds after the Commit.
  FileId id() const { return id_; }

  // Flushes and closes the file and renames it over the final name; false
  // with the system's reason in `error` (the temporary file removed) when a
  // write, the close or the rename failed.
  bool Commit(std::string& error);

 private:
  friend class OutputFolder;
  PendingFile(int dirFd, std::string temporary, std::string name, std::string path, std::FILE* stream,
              std::optional<FileId> replaces);
  void Discard();

  int dirFd_;  // the final folder, owned
  std::string temporary_;
  std::string name_;
  std::string path_;
  std::FILE* stream_;
  std::optional<FileId> replaces_;
  FileId id_;
  std::unique_ptr<char[]> buffer_;  // the stream's, larger than stdio's own
};

}  // namespace zl::output
