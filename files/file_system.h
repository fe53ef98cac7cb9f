// The file system as the viewer sees it: drive letters, a current directory
// per drive, directory listings, and files opened for reading.
//
// Drives: C: is the root of the host file system; D: onwards are the other
// real file systems mounted (disks, removable media, network shares), in
// the order of their mount points. A: and B: never exist here. Each drive
// keeps its own current directory, a path of names below its root that is
// moved through by name (".." goes back one name), as on the PC.
//
// Archives are folders too: a regular file whose first bytes show an archive
// (files/archive.h) is entered by its name like a directory, and so is an
// archive inside one. A path of names goes through real directories first; a
// real file or folder of a name always wins, and only a path that reaches a
// real file and goes on is taken into that file as an archive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zl::viewer {

class Archive;
struct ArchiveNode;

// Where the viewer is: a drive and the names leading from its root.
struct Location {
  char drive = 'C';
  std::vector<std::string> path;
  friend bool operator==(const Location&, const Location&) = default;
};

// A location as the PC writes it: C:\ or C:\ART\PACK.
std::string DrivePath(const Location& where);

// One directory entry as a listing gives it. `directory` and `regular` are
// what the entry is after following links.
struct DirEntry {
  std::string name;
  bool directory = false;
  bool regular = false;
  // Shown beside a directory's DIR: in an archive that was not read whole,
  // its ".." says so ("the rest could not be read", or the limit reached).
  std::string note;
};

// Called between the steps of long work (an archive's headers walked, an
// entry unpacked, every file of a folder looked at, a huge folder's listing
// gone through), so that a program that shares its thread with other work
// (the web page's) can let it run; empty where nothing needs it. It must
// not touch the file system.
using GiveWay = std::function<void()>;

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

  // What this file system's long work, and code going through its listings,
  // calls between steps; archives opened from now on take it too.
  void SetGiveWay(GiveWay giveWay) { giveWay_ = std::move(giveWay); }
  void GiveWayNow() const {
    if (giveWay_) giveWay_();
  }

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
  // literally (it may hold any byte but "/"). An archive that cannot be
  // browsed gives a one-line notice for the page in `notice`.
  virtual bool EnterDirectory(std::string_view name, std::string* notice = nullptr) = 0;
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
  // An entry of an archive is read into memory; one that is refused
  // (encrypted, too large), cannot be read whole (damaged) or is not found
  // in an archive gives nullptr and a one-line notice for the page in
  // `notice` (for a name not found in an archive read only in part, that it
  // was not read whole and why). A real file that cannot be opened leaves
  // it empty.
  virtual std::unique_ptr<ReadFile> Open(std::string_view name, std::string* notice = nullptr) = 0;
  // The host path of a name in the current directory, for code that opens
  // files by host path itself; empty inside an archive, which has none.
  virtual std::string HostPath(std::string_view name) const = 0;
  // The short name of the archive format ("ZIP", "7Z", "TAR"...) when the
  // name in the current directory is a file that is an archive the viewer
  // browses as a folder; nullopt for anything else. Files named as art or
  // music (.ANS, .ASC, .NFO, .RAD) are never archives.
  virtual std::optional<std::string> ArchiveFormat(std::string_view name) = 0;
  // Why List(dir) gives nothing for an archive or a folder in one: the
  // archive's refusal, that it cannot be read as an archive, or that the
  // folder is not in the part of a damaged archive that was read; empty
  // when there is no such reason (a file system without archives).
  virtual std::string WhyNotListed(std::string_view) { return {}; }
  // For a folder inside an archive: why the archive holding it was not read
  // whole (see Archive::damage()); empty for a real folder or a whole archive.
  virtual std::string ArchiveDamage(std::string_view) { return {}; }
  // The current folder as the user knows it, for the title: its host path
  // (in an archive, the archive's host path and the folder in it). Without
  // host paths: its DrivePath.
  virtual std::string ShownFolder() const;

 protected:
  GiveWay giveWay_;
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
  bool EnterDirectory(std::string_view name, std::string* notice = nullptr) override;
  bool DriveExists(char letter) const override;
  bool AtRoot() const override;
  std::optional<std::vector<DirEntry>> List(std::string_view dir) override;
  std::unique_ptr<ReadFile> Open(std::string_view name, std::string* notice = nullptr) override;
  std::string HostPath(std::string_view name) const override;
  std::optional<std::string> ArchiveFormat(std::string_view name) override;
  std::string WhyNotListed(std::string_view dir) override;
  std::string ArchiveDamage(std::string_view dir) override;
  std::string ShownFolder() const override { return HostPathOf(Current()); }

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
  // A folder a location leads to: a real directory, or a folder inside an
  // archive (which the archive keeps alive).
  struct Folder {
    std::string host;                  // the host directory, when real
    std::shared_ptr<Archive> archive;  // else the archive
    const ArchiveNode* node = nullptr;  // and its folder
  };
  std::optional<Folder> FolderOf(const Location& where, std::string* notice = nullptr);
  // A name's folder and its last part: "DIR/NAME", "X:NAME" or "NAME".
  std::optional<std::pair<Location, std::string>> SplitName(std::string_view name) const;
  bool Enter(const Location& where, std::string* notice);
  // The archive in a host file, or in an entry of an archive; the last few
  // opened are kept, so that moving about in one does not read it again.
  std::shared_ptr<Archive> HostArchive(const std::string& hostPath, std::string* notice);
  std::shared_ptr<Archive> NestedArchive(const std::shared_ptr<Archive>& outer, const ArchiveNode* node,
                                         std::string* notice);
  struct Kept {
    std::string key;
    std::shared_ptr<Archive> archive;
    std::weak_ptr<Archive> outer;  // for an archive inside another one
  };
  std::shared_ptr<Archive> Cached(const std::string& key, const std::shared_ptr<Archive>& outer);
  void Keep(Kept kept);
  // Open without the file giving way.
  std::unique_ptr<ReadFile> OpenFile(std::string_view name, std::string* notice);
  // The host directory of a location when every name on the way is a real
  // directory.
  std::optional<std::string> RealDirectory(const Location& where) const;

  std::vector<Kept> archives_;  // most recent last
  std::vector<std::string> roots_;                  // host directory of C:, D:, ...
  std::vector<std::vector<std::string>> current_;  // current path on each drive
  char drive_ = 'C';
};

// The mount points of the real file systems in a mountinfo text (the format
// of /proc/self/mountinfo), "/" left out, sorted and without repeats.
std::vector<std::string> RealMountPoints(std::string_view mountinfo);

// The extension of a name in upper case: what follows its last dot.
std::string UpperExtension(std::string_view name);

}  // namespace zl::viewer
