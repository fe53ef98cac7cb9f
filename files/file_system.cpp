/*
 * Presents a POSIX host as lettered drives and lets archives be entered like folders. Typed text
 * or a host path is first turned into a Location, a drive letter with a list of names, and each
 * drive remembers its own current directory. FolderOf then walks those names from the drive's root
 * through real directories and, on meeting a regular file, on into archive trees, nested ones
 * included. Listing, entering and opening all rest on that walk. Archives opened on the way go
 * into a small shared cache, so that the next walk over the same path need not read them again.
 */
#include "files/file_system.h"

#include "files/archive.h"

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

// Both slashes part names in typed paths; host paths, split by HostComponents, know only '/'.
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
      // A ".." at the root is ignored, as the host itself does: "/../a" gives just "a". Resolve is
      // stricter and fails there.
      if (!out.empty()) out.pop_back();
    } else if (!name.empty() && name != ".") {
      out.emplace_back(name);
    }
    i = j + 1;
  }
  return out;
}

std::string JoinHost(const std::string& root, const std::vector<std::string>& path) {
  // The root "/" becomes empty so that the first name does not get a double slash: "/" with "a"
  // gives "/a". With no names the result would be empty, and the last line turns that back into
  // "/".
  std::string out = root == "/" ? std::string() : root;
  for (const auto& name : path) out += "/" + name;
  return out.empty() ? "/" : out;
}

// Owns the descriptor it is given and closes it when destroyed, so the caller must not close it
// too.
class PosixReadFile : public ReadFile {
 public:
  explicit PosixReadFile(int fd) : fd_(fd) {}
  ~PosixReadFile() override { ::close(fd_); }
  int64_t Size() override {
    struct stat st {};
    // A failed fstat is told as -1, which no real size can be.
    return ::fstat(fd_, &st) == 0 ? int64_t(st.st_size) : -1;
  }
  bool Seek(int64_t offset) override { return ::lseek(fd_, off_t(offset), SEEK_SET) == off_t(offset); }
  int64_t Read(uint8_t* buffer, size_t count) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, count);
      // A signal that arrives before any byte was read is no error, so the read is tried again.
      // Other results go back as they are: a short count, 0 at the end, -1 on failure.
      if (n < 0 && errno == EINTR) continue;
      return int64_t(n);
    }
  }

 private:
  int fd_;
};

// A file whose every read gives way first, so that a huge file read through
// (a piece that is one long line, a whole file drawn) lets the page's other
// work run as it goes.
class GivingWayFile : public ReadFile {
 public:
  GivingWayFile(std::unique_ptr<ReadFile> file, GiveWay giveWay)
      : file_(std::move(file)), giveWay_(std::move(giveWay)) {}
  int64_t Size() override { return file_->Size(); }
  bool Seek(int64_t offset) override { return file_->Seek(offset); }
  int64_t Read(uint8_t* buffer, size_t count) override {
    // This calls giveWay_ without testing it, so a wrapper is made only where one is set, as Open
    // does.
    giveWay_();
    return file_->Read(buffer, count);
  }

 private:
  std::unique_ptr<ReadFile> file_;
  GiveWay giveWay_;
};

// Octal escapes of mountinfo fields (\040 for a space, \011, \012, \134).
std::string UnescapeMountField(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash without three digits after it is kept as it is. "\040" gives 0*64 + 4*8 + 0 =
    // 32, the space.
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
  // The whole type must match, so "fuse.sshfs" counts while another "fuse." type does not.
  return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

}  // namespace

// Gives what follows the last dot, so "a.tar.gz" gives "GZ" and ".nfo" gives "NFO". A name without
// a dot, or ending in one, gives an empty string. The cast to uint8_t is needed because toupper is
// undefined for negative values, which bytes of UTF-8 names can be.
std::string UpperExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot + 1));
  for (auto& c : ext) c = char(std::toupper(uint8_t(c)));
  return ext;
}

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
    // The number of optional fields varies, so the type can only be found from the "-" that ends
    // them. The mount point is always the fifth field. A line lacking either is skipped.
    if (f.size() < 5 || dash == f.end() || dash + 1 == f.end()) continue;
    if (!IsRealFileSystem(*(dash + 1))) continue;
    std::string point = UnescapeMountField(f[4]);
    // "/" is left out because FromHost has already made it the first drive.
    if (point.empty() || point[0] != '/' || point == "/") continue;
    points.push_back(std::move(point));
  }
  // Sorting gives the letters a fixed order whatever order the mounts were made in, and brings
  // together repeated mount points, which unique removes only when they are neighbours.
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

// Builds the drives from the mounts of this process: C: is "/", and the mount points follow from
// D: on. Where mountinfo cannot be opened, C: alone remains and still reaches the whole host.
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
      // C to Z makes 24 letters, so mount points beyond the 24th root get no drive of their own
      // and are reached through C:.
      if (roots.size() >= size_t('Z' - 'C' + 1)) break;
      roots.push_back(std::move(point));
    }
  }
  std::string start = "/";
  std::array<char, PATH_MAX> buffer{};
  if (::getcwd(buffer.data(), buffer.size()) != nullptr) start = buffer.data();
  return std::make_unique<PosixFileSystem>(std::move(roots), start);
}

// Roots are brought to one form first, so "/media/usb/" is kept as "/media/usb" and JoinHost can
// add names to it. LocationOfHostPath reads roots_, so they must be complete before the start
// directory is looked up. The other drives begin at their roots, with an empty path.
PosixFileSystem::PosixFileSystem(std::vector<std::string> driveRoots, std::string_view start) {
  for (auto& root : driveRoots) roots_.push_back(JoinHost("/", HostComponents(root)));
  if (roots_.empty()) roots_.push_back("/");
  current_.resize(roots_.size());
  const Location here = LocationOfHostPath(start);
  drive_ = here.drive;
  current_[DriveIndex(here.drive)] = here.path;
}

// Picks the drive whose root is the longest leading part of the path, compared name by name, so
// "/media/usb2" does not count as lying under "/media/usb". With the roots "/" and "/media/usb",
// "/media/usb/a" matches both; the second is longer (2 names against 0), which gives D: and the
// path "a". Nothing is looked up on disk.
Location PosixFileSystem::LocationOfHostPath(std::string_view hostPath) const {
  const auto names = HostComponents(hostPath);
  size_t best = 0, bestLength = 0;
  for (size_t i = 0; i < roots_.size(); ++i) {
    const auto root = HostComponents(roots_[i]);
    if (root.size() < bestLength || root.size() > names.size()) continue;
    // Of two equal roots the earlier keeps the path, since a later one has to be strictly longer.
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

std::string DrivePath(const Location& where) {
  std::string s{where.drive, ':', '\\'};
  // A separator goes only between names, as the drive part already ends in one: "D:\" with "a" and
  // "b" gives "D:\a\b", and a root stays "D:\".
  for (size_t i = 0; i < where.path.size(); ++i) s += (i ? "\\" : "") + where.path[i];
  return s;
}

std::string FileSystem::ShownFolder() const { return DrivePath(Current()); }

Location PosixFileSystem::Current() const { return Location{drive_, current_[DriveIndex(drive_)]}; }

// Either case of the letter is accepted. The test against 'C' comes first so that DriveIndex is
// not asked about a letter before the first drive.
bool PosixFileSystem::DriveExists(char letter) const {
  const char up = char(std::toupper(uint8_t(letter)));
  return up >= 'C' && DriveIndex(up) < roots_.size();
}

bool PosixFileSystem::AtRoot() const { return current_[DriveIndex(drive_)].empty(); }

// Walks real directories only, following links, and fails at the first name that is anything else.
// A place inside an archive therefore has no host directory.
std::optional<std::string> PosixFileSystem::RealDirectory(const Location& where) const {
  std::string host = roots_[DriveIndex(where.drive)];
  for (const auto& name : where.path) {
    host = JoinHost(host, {name});
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  }
  return host;
}

namespace {

// Why a name is not in an archive's tree: it is not there, or the tree
// ended before the whole archive was read, so it may lie in the rest.
std::string NotFoundIn(const Archive& archive) {
  if (archive.damage().empty()) return "no such entry in the archive";
  return "not in the part of the archive that could be read (" + archive.damage() + ")";
}

}  // namespace

// Finds what a location stands for: a host directory, with archive and node null, or a node in an
// archive's tree, with an empty host. The result holds the archive as well as the node, since the
// node lies in that archive's tree and must stay valid even if the cache drops it. The notice is
// set only where an archive has a reason to give.
std::optional<PosixFileSystem::Folder> PosixFileSystem::FolderOf(const Location& where, std::string* notice) {
  if (!DriveExists(where.drive)) return std::nullopt;
  // Real directories first: a real folder of a name wins.
  std::string host = roots_[DriveIndex(where.drive)];
  std::shared_ptr<Archive> archive;
  size_t i = 0;
  // The loop ends once an archive is open, but i is still moved on, so it then stands at the first
  // name inside. For "docs", "a.zip", "sub" the archive opens at i = 1 and the second loop starts
  // at "sub".
  for (; i < where.path.size() && !archive; ++i) {
    const std::string next = JoinHost(host, {where.path[i]});
    struct stat st {};
    if (::stat(next.c_str(), &st) != 0) return std::nullopt;
    if (S_ISDIR(st.st_mode)) {
      host = next;
      continue;
    }
    // Devices and pipes are never tried as archives, nor are art and music names, whatever they
    // hold.
    if (!S_ISREG(st.st_mode) || IsArtOrMusicName(where.path[i])) return std::nullopt;
    archive = HostArchive(next, notice);
    if (!archive) return std::nullopt;
  }
  if (!archive) return Folder{host, nullptr, nullptr};
  const ArchiveNode* node = &archive->root();
  for (; i < where.path.size(); ++i) {
    const ArchiveNode* child = Archive::Child(*node, where.path[i]);
    if (!child) {
      if (notice) *notice = NotFoundIn(*archive);
      return std::nullopt;
    }
    if (child->directory) {
      node = child;
      continue;
    }
    // Inside an archive an entry that is not a directory can only be passed by opening it as an
    // archive itself; the walk then goes on from that archive's root.
    if (IsArtOrMusicName(where.path[i])) return std::nullopt;
    archive = NestedArchive(archive, child, notice);
    if (!archive) return std::nullopt;
    node = &archive->root();
  }
  return Folder{std::string(), archive, node};
}

std::shared_ptr<Archive> PosixFileSystem::Cached(const std::string& key, const std::shared_ptr<Archive>& outer) {
  for (size_t i = 0; i < archives_.size(); ++i) {
    // An entry's key is just its index, which two archives may share, so the outer archive must be
    // the same object too. If the outer one is gone, lock gives null and the old entry does not
    // match. Host keys begin with "host " and cannot be taken for entry keys.
    if (archives_[i].key != key || (outer && archives_[i].outer.lock() != outer)) continue;
    // Most recently used last.
    Kept kept = std::move(archives_[i]);
    archives_.erase(archives_.begin() + ptrdiff_t(i));
    archives_.push_back(std::move(kept));
    return archives_.back().archive;
  }
  return nullptr;
}

void PosixFileSystem::Keep(Kept kept) {
  // A few archives are kept open: the ones a browse is moving about in. An
  // archive inside another holds its bytes, so the number stays small.
  constexpr size_t kKeptArchives = 4;
  // The front is the least recently used, as Cached moves each hit to the back. Dropping it here
  // only lets go of the cache's share; an archive still held by a Folder lives on.
  if (archives_.size() >= kKeptArchives) archives_.erase(archives_.begin());
  archives_.push_back(std::move(kept));
}

namespace {

// Turns a failed open and an archive that refuses to be browsed into the same null result, each
// with its own notice. It runs on cached archives as well, so a refusal is told again on every
// try.
std::shared_ptr<Archive> Browsable(std::shared_ptr<Archive> archive, std::string* notice) {
  if (!archive) {
    if (notice) *notice = "cannot be read as an archive";
    return nullptr;
  }
  if (!archive->refusal().empty()) {
    if (notice) *notice = archive->refusal();
    return nullptr;
  }
  return archive;
}

}  // namespace

std::shared_ptr<Archive> PosixFileSystem::HostArchive(const std::string& hostPath, std::string* notice) {
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0) return nullptr;
  // The same file, unchanged since it was read.
  const std::string key = "host " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
                          std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                          std::to_string(st.st_mtim.tv_nsec) + " " + hostPath;
  // A changed size, time or inode makes another key, so an edited archive is read afresh and its
  // old copy ages out of the cache.
  if (auto kept = Cached(key, nullptr)) return Browsable(kept, notice);
  std::shared_ptr<ReadFile> file = OpenRegularFile(hostPath);
  if (!file) return nullptr;
  std::shared_ptr<Archive> archive = Archive::Open(file, {}, giveWay_);
  // A refused archive is kept too, which saves reading it again only to be refused. A file that
  // gives no archive at all is not kept and is tried anew each time.
  if (archive) Keep(Kept{key, archive, {}});
  return Browsable(archive, notice);
}

// Works like HostArchive, but the bytes come from reading the entry out of the outer archive. If
// that read fails, its own reason becomes the notice.
std::shared_ptr<Archive> PosixFileSystem::NestedArchive(const std::shared_ptr<Archive>& outer,
                                                        const ArchiveNode* node, std::string* notice) {
  const std::string key = "entry " + std::to_string(node->index);
  if (auto kept = Cached(key, outer)) return Browsable(kept, notice);
  std::string refused;
  std::shared_ptr<ReadFile> bytes = outer->Read(*node, refused);
  if (!bytes) {
    if (notice) *notice = refused;
    return nullptr;
  }
  std::shared_ptr<Archive> archive = Archive::Open(bytes, {}, giveWay_);
  if (archive) Keep(Kept{key, archive, outer});
  return Browsable(archive, notice);
}

// Works on names alone and does not check that they exist. The drive must exist, because its
// current directory is fetched first. Without a leading separator the path starts from there: with
// D: in "a", the path "b\..\c" gives "a", "c".
std::optional<Location> PosixFileSystem::Resolve(char drive, std::string_view path) const {
  Location where{drive, current_[DriveIndex(drive)]};
  if (!path.empty() && IsSeparator(path[0])) where.path.clear();
  size_t i = 0;
  // The bound includes the end of the text, where the name is empty and adds nothing, so an empty
  // path or a trailing separator is harmless.
  while (i <= path.size()) {
    size_t j = i;
    while (j < path.size() && !IsSeparator(path[j])) ++j;
    const std::string_view name = path.substr(i, j - i);
    if (name == "..") {
      // Climbing above the drive's root is an error here, not ignored.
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
  // Text with a leading slash of either kind is a host path, not one from the root of the current
  // drive, so "/media/usb/a" may land on D:. To name a drive's root one types the letter, as in
  // "D:\a".
  if (!text.empty() && IsSeparator(text[0])) {
    std::string host(text);
    std::replace(host.begin(), host.end(), '\\', '/');
    return LocationOfHostPath(host);
  }
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(uint8_t(text[0]))) {
    const char letter = char(std::toupper(uint8_t(text[0])));
    if (!DriveExists(letter)) return std::nullopt;
    // What follows the colon may be relative: "D:a" starts from the current directory of D:,
    // "D:\a" from its root, and "D:" alone is that current directory.
    return Resolve(letter, text.substr(2));
  }
  return Resolve(drive_, text);
}

bool PosixFileSystem::ChangeTo(const Location& where) { return Enter(where, nullptr); }

// The drive and directory change only after every check has passed, so a failed try leaves the
// user in place. A real directory is opened once to see that it can be listed, not just that it is
// there; an archive's tree needs no such test.
bool PosixFileSystem::Enter(const Location& where, std::string* notice) {
  const std::optional<Folder> folder = FolderOf(where, notice);
  if (!folder) return false;
  if (!folder->archive) {
    DIR* d = ::opendir(folder->host.c_str());
    if (d == nullptr) return false;
    ::closedir(d);
  }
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

// Takes one name as a listing shows it, not typed text. A backslash is let through because a host
// file name may contain one, and it stays part of the name.
bool PosixFileSystem::EnterDirectory(std::string_view name, std::string* notice) {
  Location where = Current();
  if (name == "..") {
    if (where.path.empty()) return false;
    where.path.pop_back();
  } else {
    if (name.empty() || name == "." || name.find('/') != std::string_view::npos) return false;
    where.path.emplace_back(name);
  }
  return Enter(where, notice);
}

std::optional<std::vector<DirEntry>> PosixFileSystem::List(std::string_view dir) {
  const std::optional<Location> where = dir.empty() ? std::optional<Location>(Current()) : ResolveTyped(dir);
  if (!where) return std::nullopt;
  const std::optional<Folder> folder = FolderOf(*where);
  if (!folder) return std::nullopt;
  std::vector<DirEntry> entries;
  // Only a drive's root has no "..". An archive is always at least one name deep, so the
  // entries.front() used below is certain to be this entry.
  if (!where->path.empty()) entries.push_back(DirEntry{"..", true, false, {}});
  if (folder->archive) {
    // Its ".." says the archive was not read whole: a limit says itself,
    // damage in a few words (the messages give libarchive's reason).
    const Archive& archive = *folder->archive;
    // The cases go in order and the first that holds gives the note, so a limit is told before any
    // damage.
    if (archive.overLimits()) {
      entries.front().note = archive.damage();
    } else if (archive.steppedOver()) {
      entries.front().note = "damaged: some entries are lost";
    } else if (archive.cutShort()) {
      entries.front().note = "the rest could not be read";
    }
    for (auto& e : Archive::List(*folder->node)) entries.push_back(std::move(e));
    return entries;
  }
  DIR* d = ::opendir(folder->host.c_str());
  if (d == nullptr) return std::nullopt;
  const int dfd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry{std::string(name), false, false, {}};
    // The type from readdir saves a stat for each name. Some file systems leave it unknown, and
    // those names are looked up like links. Pipes and devices are listed with neither flag set.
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

// Walks the path again just for its notice. The result is empty when the walk succeeds or fails
// for a reason that has nothing to do with archives.
std::string PosixFileSystem::WhyNotListed(std::string_view dir) {
  const std::optional<Location> where = dir.empty() ? std::optional<Location>(Current()) : ResolveTyped(dir);
  std::string notice;
  if (where) FolderOf(*where, &notice);
  return notice;
}

std::string PosixFileSystem::ArchiveDamage(std::string_view dir) {
  const std::optional<Location> where = dir.empty() ? std::optional<Location>(Current()) : ResolveTyped(dir);
  const std::optional<Folder> folder = where ? FolderOf(*where) : std::nullopt;
  return folder && folder->archive ? folder->archive->damage() : std::string();
}

// Cuts after the last separator and leaves that separator in the folder part. "\x" thus gives the
// folder "\", which ResolveTyped reads as the host's root; an empty folder part means the current
// directory. The file itself is not checked.
std::optional<std::pair<Location, std::string>> PosixFileSystem::SplitName(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  size_t cut = name.size();
  while (cut > 0 && !IsSeparator(name[cut - 1])) --cut;
  std::string_view file = name.substr(cut);
  std::string_view dir = name.substr(0, cut);
  // "X:NAME" has its drive in the name part.
  if (dir.empty() && file.size() >= 2 && file[1] == ':' && std::isalpha(uint8_t(file[0]))) {
    // "D:NAME" becomes the folder "D:", the current directory of that drive, and the file "NAME".
    dir = file.substr(0, 2);
    file.remove_prefix(2);
  }
  if (file.empty() || file == "." || file == "..") return std::nullopt;
  const std::optional<Location> where = dir.empty() ? std::optional<Location>(Current()) : ResolveTyped(dir);
  if (!where) return std::nullopt;
  return std::pair{*where, std::string(file)};
}

// Empty when the folder is not a real directory, as inside an archive. Only the folder is checked,
// so the path given may name a file that does not exist.
std::string PosixFileSystem::HostPath(std::string_view name) const {
  const auto split = SplitName(name);
  if (!split) return {};
  const auto dir = RealDirectory(split->first);
  if (!dir) return {};
  return JoinHost(*dir, {split->second});
}

// Tells what archive format a file has without entering it. Names of art and music are turned away
// before anything is opened.
std::optional<std::string> PosixFileSystem::ArchiveFormat(std::string_view name) {
  const auto split = SplitName(name);
  if (!split || IsArtOrMusicName(split->second)) return std::nullopt;
  const auto folder = FolderOf(split->first);
  if (!folder) return std::nullopt;
  if (folder->archive) {
    const ArchiveNode* child = Archive::Child(*folder->node, split->second);
    if (!child || child->directory) return std::nullopt;
    return folder->archive->EntryFormat(*folder->node, *child);
  }
  // A real file: by its first bytes (only a regular file is ever opened).
  const auto file = OpenRegularFile(JoinHost(folder->host, {split->second}));
  if (!file) return std::nullopt;
  return Archive::Recognise(*file);
}

std::unique_ptr<ReadFile> OpenRegularFile(const std::string& hostPath, std::string* error) {
  // Non-blocking, so that a FIFO or device cannot hold the open up; only a
  // regular file is kept.
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // errno is read at once, before another call can change it.
    if (error) *error = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A directory can be opened for reading, so it gets this far and has its own message. If fstat
    // failed, st is still all zero and the second message is used.
    if (error) *error = S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file";
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<PosixReadFile>(fd);
}

// The wrapper goes around files from the host and from archives alike. When giveWay_ is not set,
// the file is returned bare, which spares the extra call on each read.
std::unique_ptr<ReadFile> PosixFileSystem::Open(std::string_view name, std::string* notice) {
  auto file = OpenFile(name, notice);
  if (!file || !giveWay_) return file;
  return std::make_unique<GivingWayFile>(std::move(file), giveWay_);
}

std::unique_ptr<ReadFile> PosixFileSystem::OpenFile(std::string_view name, std::string* notice) {
  const auto split = SplitName(name);
  if (!split) return nullptr;
  const auto folder = FolderOf(split->first, notice);
  if (!folder) return nullptr;
  // A real file that fails to open leaves the notice as it was, since no error string is passed
  // on.
  if (!folder->archive) return OpenRegularFile(JoinHost(folder->host, {split->second}));
  const ArchiveNode* entry = Archive::Child(*folder->node, split->second);
  if (!entry || entry->directory) {
    // A directory of that name also gives null, but without a notice, because the name was found.
    if (!entry && notice) *notice = NotFoundIn(*folder->archive);
    return nullptr;
  }
  std::string refused;
  auto file = folder->archive->Read(*entry, refused);
  if (!file && notice) *notice = refused;
  return file;
}

}  // namespace zl::viewer
