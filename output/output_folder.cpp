#include "output/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace zl::output {
namespace {

std::string Reason(int error) { return error ? std::strerror(error) : "unknown error"; }

FileId IdOfStat(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// What a name that is not a regular file is, for the message that leaves it
// alone.
std::string KindOf(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "a link";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  return "not a regular file";
}

std::vector<std::string> Names(const std::string& relative) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    if (end > start) names.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace

int CreateBeside(int dirFd, const std::string& name, std::string& created) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // The name is kept short enough that the temporary name fits the
  // system's limit of a name.
  const std::string stem = name.substr(0, 200);
  // Seeded once a thread: the names need only be hard to foresee, and O_EXCL
  // makes them safe.
  thread_local std::mt19937_64 entropy{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 64; ++attempt) {
    created = "." + stem + ".";
    for (int i = 0; i < 8; ++i) created.push_back(kLetters[pick(entropy)]);
    const int fd = ::openat(dirFd, created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

StreamClose CloseStream(std::FILE* file) {
  StreamClose out;
  errno = 0;
  out.written = std::fflush(file) == 0 && !std::ferror(file);
  out.writeError = errno;
  errno = 0;
  out.closed = std::fclose(file) == 0;
  out.closeError = errno;
  return out;
}

std::optional<FileId> IdOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return IdOfStat(st);
}

std::unique_ptr<OutputFolder> OutputFolder::Open(const std::string& path, std::string& error, bool make) {
  std::error_code ec;
  const std::string opened = path.empty() ? "." : path;
  if (make) std::filesystem::create_directories(opened, ec);
  const int fd = ::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    error = ec ? ec.message() : Reason(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<OutputFolder>(new OutputFolder(path, fd, IdOfStat(st)));
}

OutputFolder::~OutputFolder() { ::close(fd_); }

std::unique_ptr<PendingFile> OutputFolder::Begin(const std::string& relative, std::string& error) {
  const std::vector<std::string> names = Names(relative);
  if (names.empty()) {
    error = "no file name";
    return nullptr;
  }
  int dir = ::dup(fd_);
  if (dir < 0) {
    error = Reason(errno);
    return nullptr;
  }
  // Names in messages are the folder's path as given and the names below it.
  std::string shown = path_ == "." ? "" : path_;
  auto below = [&shown](const std::string& name) {
    if (!shown.empty() && shown.back() != '/') shown += '/';
    shown += name;
  };
  auto fail = [&](const std::string& reason) {
    error = reason;
    ::close(dir);
    return nullptr;
  };
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    const std::string& name = names[i];
    if (name == "." || name == "..") return fail(shown + ": \"" + name + "\" is not a folder name");
    below(name);
    if (::mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST) return fail(shown + ": " + Reason(errno));
    const int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int openError = errno;
      struct stat st;
      if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        return fail(shown + ": is " + KindOf(st) + ", left alone");
      return fail(shown + ": " + Reason(openError));
    }
    ::close(dir);
    dir = next;
  }
  const std::string& name = names.back();
  below(name);
  if (name == "." || name == "..") return fail(shown + ": not a file name");
  std::optional<FileId> replaces;
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode)) return fail(shown + ": is " + KindOf(st) + ", left alone");
    replaces = IdOfStat(st);
  } else if (errno != ENOENT) {
    return fail(shown + ": " + Reason(errno));
  }
  std::string temporary;
  const int fd = CreateBeside(dir, name, temporary);
  if (fd < 0) return fail(shown + ": " + Reason(errno));
  struct stat created;
  std::FILE* stream = ::fstat(fd, &created) == 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!stream) {
    const int openError = errno;
    ::close(fd);
    ::unlinkat(dir, temporary.c_str(), 0);
    return fail(shown + ": " + Reason(openError));
  }
  std::unique_ptr<PendingFile> file(new PendingFile(dir, temporary, name, shown, stream, replaces));
  file->id_ = IdOfStat(created);
  constexpr size_t kBuffer = 1 << 16;
  file->buffer_ = std::make_unique<char[]>(kBuffer);
  std::setvbuf(stream, file->buffer_.get(), _IOFBF, kBuffer);
  return file;
}

std::unique_ptr<PendingFile> BeginPath(const std::string& path, std::string& error) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
  const auto parent = OutputFolder::Open(folder, error, false);
  if (!parent) {
    error = path + ": " + error;
    return nullptr;
  }
  return parent->Begin(path.substr(slash == std::string::npos ? 0 : slash + 1), error);
}

PendingFile::PendingFile(int dirFd, std::string temporary, std::string name, std::string path, std::FILE* stream,
                         std::optional<FileId> replaces)
    : dirFd_(dirFd), temporary_(std::move(temporary)), name_(std::move(name)), path_(std::move(path)),
      stream_(stream), replaces_(replaces) {}

PendingFile::~PendingFile() {
  Discard();
  ::close(dirFd_);
}

void PendingFile::Discard() {
  if (!stream_) return;
  std::fclose(stream_);
  stream_ = nullptr;
  ::unlinkat(dirFd_, temporary_.c_str(), 0);
}

bool PendingFile::Commit(std::string& error) {
  if (!stream_) {
    error = "the file was already closed";
    return false;
  }
  std::FILE* stream = stream_;
  stream_ = nullptr;
  const StreamClose closed = CloseStream(stream);
  if (!closed.written || !closed.closed) {
    error = Reason(!closed.written ? closed.writeError : closed.closeError);
    ::unlinkat(dirFd_, temporary_.c_str(), 0);
    return false;
  }
  if (::renameat(dirFd_, temporary_.c_str(), dirFd_, name_.c_str()) != 0) {
    error = Reason(errno);
    ::unlinkat(dirFd_, temporary_.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace zl::output
