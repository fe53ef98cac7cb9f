#include "viewer/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zl::viewer {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The names of a host path, "." and empty names dropped, ".." applied.
std::vector<std::string> HostComponents(std::string_view path) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view name = path.substr(i, j - i);
    if (name == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!name.empty() && name != ".") {
      out.emplace_back(name);
    }
    i = j + 1;
  }
  return out;
}

std::string JoinHost(const std::string& root, const std::vector<std::string>& path) {
  std::string out = root == "/" ? std::string() : root;
  for (const auto& name : path) out += "/" + name;
  return out.empty() ? "/" : out;
}

class PosixReadFile : public ReadFile {
 public:
  explicit PosixReadFile(int fd) : fd_(fd) {}
  ~PosixReadFile() override { ::close(fd_); }
  int64_t Size() override {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? int64_t(st.st_size) : -1;
  }
  bool Seek(int64_t offset) override { return ::lseek(fd_, off_t(offset), SEEK_SET) == off_t(offset); }
  int64_t Read(uint8_t* buffer, size_t count) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, count);
      if (n < 0 && errno == EINTR) continue;
      return int64_t(n);
    }
  }

 private:
  int fd_;
};

// Octal escapes of mountinfo fields (\040 for a space, \011, \012, \134).
std::string UnescapeMountField(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(uint8_t(s[i + 1])) &&
        std::isdigit(uint8_t(s[i + 2])) && std::isdigit(uint8_t(s[i + 3]))) {
      out.push_back(char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// File systems that hold the user's files: on disks and removable media, or
// shared over a network. Kernel and memory file systems (proc, sysfs, tmpfs,
// cgroup, overlay, squashfs images and the like) are not drives.
bool IsRealFileSystem(std::string_view type) {
  static constexpr std::array<std::string_view, 36> kTypes = {
      "ext2",  "ext3",       "ext4",        "xfs",         "btrfs",      "vfat",    "msdos",  "exfat",  "ntfs",
      "ntfs3", "fuseblk",    "hfs",         "hfsplus",     "apfs",       "iso9660", "udf",    "f2fs",   "jfs",
      "reiserfs", "zfs",     "nilfs2",      "bcachefs",    "ufs",        "minix",   "nfs",    "nfs4",   "cifs",
      "smb3",  "smbfs",      "ncpfs",       "afs",         "ceph",       "glusterfs", "9p",   "fuse.sshfs",
      "fuse.rclone"};
  return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

}  // namespace

std::vector<std::string> RealMountPoints(std::string_view mountinfo) {
  std::vector<std::string> points;
  std::istringstream lines{std::string(mountinfo)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    // id parent major:minor root mount-point options [optional...] - type source super
    const auto dash = std::find(f.begin(), f.end(), "-");
    if (f.size() < 5 || dash == f.end() || dash + 1 == f.end()) continue;
    if (!IsRealFileSystem(*(dash + 1))) continue;
    std::string point = UnescapeMountField(f[4]);
    if (point.empty() || point[0] != '/' || point == "/") continue;
    points.push_back(std::move(point));
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

std::unique_ptr<PosixFileSystem> PosixFileSystem::FromHost() {
  std::vector<std::string> roots{"/"};
  std::ifstream in("/proc/self/mountinfo");
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    for (auto& point : RealMountPoints(text.str())) {
      // Mounts over single files (a container's /etc/hosts) are not drives;
      // the letters end at Z.
      struct stat st {};
      if (::stat(point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      if (roots.size() >= size_t('Z' - 'C' + 1)) break;
      roots.push_back(std::move(point));
    }
  }
  std::string start = "/";
  std::array<char, PATH_MAX> buffer{};
  if (::getcwd(buffer.data(), buffer.size()) != nullptr) start = buffer.data();
  return std::make_unique<PosixFileSystem>(std::move(roots), start);
}

PosixFileSystem::PosixFileSystem(std::vector<std::string> driveRoots, std::string_view start) {
  for (auto& root : driveRoots) roots_.push_back(JoinHost("/", HostComponents(root)));
  if (roots_.empty()) roots_.push_back("/");
  current_.resize(roots_.size());
  const Location here = LocationOfHostPath(start);
  drive_ = here.drive;
  current_[DriveIndex(here.drive)] = here.path;
}

Location PosixFileSystem::LocationOfHostPath(std::string_view hostPath) const {
  const auto names = HostComponents(hostPath);
  size_t best = 0, bestLength = 0;
  for (size_t i = 0; i < roots_.size(); ++i) {
    const auto root = HostComponents(roots_[i]);
    if (root.size() < bestLength || root.size() > names.size()) continue;
    if (std::equal(root.begin(), root.end(), names.begin()) && (i == 0 || root.size() > bestLength)) {
      best = i;
      bestLength = root.size();
    }
  }
  Location where;
  where.drive = char('C' + best);
  where.path.assign(names.begin() + ptrdiff_t(bestLength), names.end());
  return where;
}

std::string PosixFileSystem::HostPathOf(const Location& where) const {
  return JoinHost(roots_[DriveIndex(where.drive)], where.path);
}

Location PosixFileSystem::Current() const { return Location{drive_, current_[DriveIndex(drive_)]}; }

bool PosixFileSystem::DriveExists(char letter) const {
  const char up = char(std::toupper(uint8_t(letter)));
  return up >= 'C' && DriveIndex(up) < roots_.size();
}

bool PosixFileSystem::AtRoot() const { return current_[DriveIndex(drive_)].empty(); }

bool PosixFileSystem::IsReadableDirectory(const Location& where) const {
  DIR* d = ::opendir(HostPathOf(where).c_str());
  if (d == nullptr) return false;
  ::closedir(d);
  return true;
}

std::optional<Location> PosixFileSystem::Resolve(char drive, std::string_view path) const {
  Location where{drive, current_[DriveIndex(drive)]};
  if (!path.empty() && IsSeparator(path[0])) where.path.clear();
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = i;
    while (j < path.size() && !IsSeparator(path[j])) ++j;
    const std::string_view name = path.substr(i, j - i);
    if (name == "..") {
      if (where.path.empty()) return std::nullopt;
      where.path.pop_back();
    } else if (!name.empty() && name != ".") {
      where.path.emplace_back(name);
    }
    i = j + 1;
  }
  return where;
}

std::optional<Location> PosixFileSystem::ResolveTyped(std::string_view text) const {
  if (!text.empty() && IsSeparator(text[0])) {
    std::string host(text);
    std::replace(host.begin(), host.end(), '\\', '/');
    return LocationOfHostPath(host);
  }
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(uint8_t(text[0]))) {
    const char letter = char(std::toupper(uint8_t(text[0])));
    if (!DriveExists(letter)) return std::nullopt;
    return Resolve(letter, text.substr(2));
  }
  return Resolve(drive_, text);
}

bool PosixFileSystem::ChangeTo(const Location& where) {
  if (!DriveExists(where.drive) || !IsReadableDirectory(where)) return false;
  drive_ = where.drive;
  current_[DriveIndex(drive_)] = where.path;
  return true;
}

bool PosixFileSystem::ChangeDirectory(std::string_view text) {
  if (text.empty()) return true;
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(uint8_t(text[0]))) {
    // The drive becomes current first; a path after it is then entered.
    const char letter = char(std::toupper(uint8_t(text[0])));
    if (!DriveExists(letter)) return false;
    // A drive whose own directory cannot be read (removed meanwhile, or
    // unreadable) does not become current: a list there would be empty.
    if (text.size() == 2) return ChangeTo(Location{letter, current_[DriveIndex(letter)]});
    drive_ = letter;
  }
  const std::optional<Location> target = ResolveTyped(text);
  return target && ChangeTo(*target);
}

bool PosixFileSystem::EnterDirectory(std::string_view name) {
  Location where = Current();
  if (name == "..") {
    if (where.path.empty()) return false;
    where.path.pop_back();
  } else {
    if (name.empty() || name == "." || name.find('/') != std::string_view::npos) return false;
    where.path.emplace_back(name);
  }
  return ChangeTo(where);
}

std::optional<std::vector<DirEntry>> PosixFileSystem::List(std::string_view dir) {
  const std::optional<Location> where = dir.empty() ? std::optional<Location>(Current()) : ResolveTyped(dir);
  if (!where) return std::nullopt;
  DIR* d = ::opendir(HostPathOf(*where).c_str());
  if (d == nullptr) return std::nullopt;
  std::vector<DirEntry> entries;
  if (!where->path.empty()) entries.push_back(DirEntry{"..", true, false});
  const int dfd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry{std::string(name)};
    if (e->d_type == DT_DIR) {
      entry.directory = true;
    } else if (e->d_type == DT_REG) {
      entry.regular = true;
    } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      // Links count as what they lead to; a broken one is neither.
      struct stat st {};
      if (::fstatat(dfd, e->d_name, &st, 0) == 0) {
        entry.directory = S_ISDIR(st.st_mode);
        entry.regular = S_ISREG(st.st_mode);
      }
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  return entries;
}

std::string PosixFileSystem::HostPath(std::string_view name) const {
  if (name.empty()) return {};
  size_t cut = name.size();
  while (cut > 0 && !IsSeparator(name[cut - 1])) --cut;
  std::string_view file = name.substr(cut);
  std::string_view dir = name.substr(0, cut);
  // "X:NAME" has its drive in the name part.
  if (dir.empty() && file.size() >= 2 && file[1] == ':' && std::isalpha(uint8_t(file[0]))) {
    dir = file.substr(0, 2);
    file.remove_prefix(2);
  }
  if (file.empty() || file == "." || file == "..") return {};
  const std::optional<Location> where = dir.empty() ? std::optional<Location>(Current()) : ResolveTyped(dir);
  if (!where) return {};
  std::string host = HostPathOf(*where);
  if (host.back() != '/') host += '/';
  return host + std::string(file);
}

std::unique_ptr<ReadFile> OpenRegularFile(const std::string& hostPath, std::string* error) {
  // Non-blocking, so that a FIFO or device cannot hold the open up; only a
  // regular file is kept.
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file";
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<PosixReadFile>(fd);
}

std::unique_ptr<ReadFile> PosixFileSystem::Open(std::string_view name) {
  const std::string host = HostPath(name);
  if (host.empty()) return nullptr;
  return OpenRegularFile(host);
}

}  // namespace zl::viewer
