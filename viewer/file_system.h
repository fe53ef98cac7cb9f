// The file system as the viewer sees it: drive letters, a current directory
// per drive, directory listings, and files opened for reading.
//
// Drives: C: is the root of the host file system; D: onwards are the other
// real file systems mounted (disks, removable media, network shares), in
// the order of their mount points. A: and B: never exist here. Each drive
// keeps its own current directory, a path of names below its root that is
// moved through by name (".." goes back one name), as on the PC.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zl::viewer {

// Where the viewer is: a drive and the names leading from its root.
struct Location {
  char drive = 'C';
  std::vector<std::string> path;
  friend bool operator==(const Location&, const Location&) = default;
};

// One directory entry as a listing gives it. `directory` and `regular` are
// what the entry is after following links.
struct DirEntry {
  std::string name;
  bool directory = false;
  bool regular = false;
};

// A file open for reading. Never a device, FIFO or directory.
class ReadFile {
 public:
  virtual ~ReadFile() = default;
  virtual int64_t Size() = 0;
  virtual bool Seek(int64_t offset) = 0;
  // Reads up to `count` bytes; 0 at the end, -1 on an error.
  virtual int64_t Read(uint8_t* buffer, size_t count) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual Location Current() const = 0;
  // Makes `where` current (its drive and, on it, its directory).
  virtual bool ChangeTo(const Location& where) = 0;
  // The viewer's directory change on a typed path: "" changes nothing; a
  // drive letter and ":" first make that drive current (with its own
  // directory) and fail when it does not exist; a path after it, or without
  // a drive, is then entered. "/" and "\" both separate names; a path that
  // starts with one is a host path from the file system's root. A failure
  // changes nothing further.
  virtual bool ChangeDirectory(std::string_view text) = 0;
  // Enters one list entry of the current directory: ".." or a name, taken
  // literally (it may hold any byte but "/").
  virtual bool EnterDirectory(std::string_view name) = 0;
  virtual bool DriveExists(char letter) const = 0;
  // True at the root of the current drive (no ".." there).
  virtual bool AtRoot() const = 0;

  // Lists the directory named by `dir` (relative to the current one, or a
  // typed path as for ChangeDirectory; "" for the current one). ".." comes
  // first except at a drive's root; "." is never given. nullopt when the
  // directory cannot be read.
  virtual std::optional<std::vector<DirEntry>> List(std::string_view dir) = 0;
  // Opens a regular file by a name or path relative to the current
  // directory; anything else (missing, a directory, a FIFO) gives nullptr.
  virtual std::unique_ptr<ReadFile> Open(std::string_view name) = 0;
  // The host path of a name in the current directory, for code that opens
  // files by host path itself.
  virtual std::string HostPath(std::string_view name) const = 0;
};

// Opens a host path for reading when it is a regular file (after links);
// anything else gives nullptr and, when `error` is given, the reason.
std::unique_ptr<ReadFile> OpenRegularFile(const std::string& hostPath, std::string* error = nullptr);

// The real file system of a POSIX host.
class PosixFileSystem : public FileSystem {
 public:
  // Drives from the host: "/" and the mounts of /proc/self/mountinfo; the
  // current directory of the process is where it starts.
  static std::unique_ptr<PosixFileSystem> FromHost();
  // Drives from C: on at the given host directories (the first one is C:),
  // starting in `start`, a host path on one of them.
  PosixFileSystem(std::vector<std::string> driveRoots, std::string_view start);

  Location Current() const override;
  bool ChangeTo(const Location& where) override;
  bool ChangeDirectory(std::string_view text) override;
  bool EnterDirectory(std::string_view name) override;
  bool DriveExists(char letter) const override;
  bool AtRoot() const override;
  std::optional<std::vector<DirEntry>> List(std::string_view dir) override;
  std::unique_ptr<ReadFile> Open(std::string_view name) override;
  std::string HostPath(std::string_view name) const override;

  // The host path of a location.
  std::string HostPathOf(const Location& where) const;
  // The drive and path of a host path: on the drive whose root is the
  // longest leading part of it.
  Location LocationOfHostPath(std::string_view hostPath) const;

 private:
  size_t DriveIndex(char letter) const { return size_t(letter - 'C'); }
  // The location a typed path leads to from the current directory of
  // `drive`, or nullopt when it climbs above the root.
  std::optional<Location> Resolve(char drive, std::string_view path) const;
  // A typed path: a host path when it starts with a separator, else
  // relative to the current directory of its drive (or the current drive).
  std::optional<Location> ResolveTyped(std::string_view text) const;
  bool IsReadableDirectory(const Location& where) const;

  std::vector<std::string> roots_;                  // host directory of C:, D:, ...
  std::vector<std::vector<std::string>> current_;  // current path on each drive
  char drive_ = 'C';
};

// The mount points of the real file systems in a mountinfo text (the format
// of /proc/self/mountinfo), "/" left out, sorted and without repeats.
std::vector<std::string> RealMountPoints(std::string_view mountinfo);

}  // namespace zl::viewer
