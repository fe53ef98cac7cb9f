#include "export/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "export/batch_ledger.h"
#include "machine/cp437.h"
#include "output/output_folder.h"
#include "files/archive.h"
#include "viewer/file_list.h"

namespace zl::viewer {
namespace {

using output::FileId;

std::string BaseName(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const size_t slash = path.find_last_of('/', end - 1);
  return path.substr(slash == std::string::npos ? 0 : slash + 1, end - (slash == std::string::npos ? 0 : slash + 1));
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A real folder's canonical path, so that a link back up the tree is
// walked once; empty for folders that are not real (inside an archive).
std::string RealFolder(const std::string& path) {
  std::error_code ec;
  const auto canonical = std::filesystem::canonical(path, ec);
  return ec ? std::string() : canonical.string();
}

// --- Interrupts --------------------------------------------------------------

// The signal that stopped the run (0 while it goes on): set by the handler
// itself, so a worker sees it as soon as the signal has arrived.
std::atomic<int> gStopSignal{0};
// The handler also writes the signal's number here, to wake the batch.
std::atomic<int> gWakeFd{-1};

void OnStopSignal(int signal) {
  const int saved = errno;
  gStopSignal.store(signal);
  const unsigned char byte = uint8_t(signal);
  // A full pipe already holds a wake-up; nothing else can fail here.
  if (const int fd = gWakeFd.load(); fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

// SIGINT and SIGTERM caught for as long as it lives: each stops the batch,
// and a thread that sleeps on a pipe until one comes calls `wake` to tell
// the waiting threads.
class InterruptWatch {
 public:
  explicit InterruptWatch(std::function<void()> wake) : wake_(std::move(wake)) {
    gStopSignal.store(0);
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
    gWakeFd.store(fds_[1]);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &oldInt_);
    ::sigaction(SIGTERM, &action, &oldTerm_);
    if (fds_[0] >= 0) thread_ = std::thread([this] { Watch(); });
  }
  ~InterruptWatch() {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
    gWakeFd.store(-1);
    if (thread_.joinable()) {
      const unsigned char end = 0;
      [[maybe_unused]] const ssize_t n = ::write(fds_[1], &end, 1);
      thread_.join();
    }
    if (fds_[0] >= 0) ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  static int Signal() { return gStopSignal.load(); }

 private:
  void Watch() {
    for (;;) {
      unsigned char byte = 0;
      const ssize_t n = ::read(fds_[0], &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n != 1 || byte == 0) return;
      wake_();
    }
  }

  std::function<void()> wake_;
  int fds_[2] = {-1, -1};
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
  std::thread thread_;
};

// --- What to export ------------------------------------------------------------

// A file to export, or an archive whose art entries are exported.
struct Source {
  bool archive = false;
  std::string input;                  // as the file system opens it
  std::vector<std::string> relative;  // the output's names below OUTDIR; an archive's folder
};

// Sources wait in a scratch file between the walk that finds them and the
// reader that hands them on, so that a walk over a million files holds none
// of them in memory. One thread at a time.
class SourceSpool {
 public:
  explicit SourceSpool(int dirFd) : file_(dirFd) {}

  // A record: its length, then the archive flag and each name, a name as
  // its length and its bytes (lengths 8 bytes each).
  void Push(const Source& s) {
    std::string record(1, s.archive ? 'a' : 'f');
    auto name = [&record](const std::string& text) {
      const uint64_t length = text.size();
      record.append(reinterpret_cast<const char*>(&length), sizeof length);
      record += text;
    };
    name(s.input);
    for (const auto& r : s.relative) name(r);
    const uint64_t length = record.size();
    file_.Append(std::string_view(reinterpret_cast<const char*>(&length), sizeof length));
    file_.Append(record);
  }

  // The next source in the order pushed; nullopt after the last, when the
  // spool is empty again, or with `broken` set when it cannot be read back.
  std::optional<Source> Next(bool& broken) {
    broken = false;
    if (read_ == file_.size()) {
      file_.Clear();
      read_ = 0;
      return std::nullopt;
    }
    std::string bytes;
    uint64_t length = 0;
    if (!file_.Read(read_, sizeof length, bytes)) return Broken(broken);
    std::memcpy(&length, bytes.data(), sizeof length);
    if (!file_.Read(read_ + sizeof length, size_t(length), bytes) || bytes.empty()) return Broken(broken);
    read_ += sizeof length + length;
    Source s;
    s.archive = bytes[0] == 'a';
    for (size_t at = 1; at < bytes.size();) {
      if (bytes.size() - at < sizeof length) return Broken(broken);
      std::memcpy(&length, bytes.data() + at, sizeof length);
      at += sizeof length;
      if (bytes.size() - at < length) return Broken(broken);
      (at == 1 + sizeof length ? s.input : s.relative.emplace_back()) = bytes.substr(at, size_t(length));
      at += size_t(length);
    }
    return s;
  }

 private:
  std::optional<Source> Broken(bool& broken) {
    broken = true;
    file_.Clear();
    read_ = 0;
    return std::nullopt;
  }

  ScratchFile file_;
  uint64_t read_ = 0;  // the offset of the next record
};

struct Collector {
  FileSystem& fs;
  const BatchSettings& settings;
  FileId outId;
  std::vector<std::string>& problems;
  SourceSpool& sources;
  BatchLedger& ledger;  // the real files read, by device and inode, among the rest
  size_t added = 0;     // sources found
  std::set<std::string> foldersSeen;
  dev_t device = 0;  // the file system of the named folder being walked

  // Folders every output of this collector goes below (a listed input's
  // own path; none for the inputs named on the command line).
  std::vector<std::string> prefix;

  void Add(bool archive, const std::string& input, std::vector<std::string> relative) {
    if (const auto id = output::IdOf(input)) ledger.AddInput(*id);
    relative.insert(relative.begin(), prefix.begin(), prefix.end());
    sources.Push({archive, input, std::move(relative)});
    ++added;
  }

  // Whether a walk goes into the real folder at `path`: not a link to a
  // folder, on the named folder's file system (unless following), and not
  // the output folder.
  bool Enters(const std::string& path) const {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return true;  // inside an archive
    if (S_ISLNK(st.st_mode)) {
      if (!settings.follow || ::stat(path.c_str(), &st) != 0) return false;
    }
    if (FileId{st.st_dev, st.st_ino} == outId) return false;
    return settings.follow || st.st_dev == device;
  }

  void Walk(const std::string& folder, const std::vector<std::string>& relative, std::vector<DirEntry> sorted) {
    if (const std::string real = RealFolder(folder); !real.empty() && !foldersSeen.insert(real).second) return;
    std::sort(sorted.begin(), sorted.end(), [](const DirEntry& a, const DirEntry& b) { return NameLess(a.name, b.name); });
    for (const auto& e : sorted) {
      if (e.name.empty() || e.name[0] == '.') continue;
      const std::string path = Join(folder, e.name);
      std::vector<std::string> below = relative;
      below.push_back(e.name);
      if (e.directory) {
        if (!Enters(path)) continue;
        if (auto listing = fs.List(path)) Walk(path, below, std::move(*listing));
        else problems.push_back("viewer: cannot read the folder " + path);
      } else if (e.regular && IsBatchArtName(e.name)) {
        Add(false, path, std::move(below));
      } else if (e.regular && fs.ArchiveFormat(path)) {
        // An archive is walked as a folder of its name.
        Add(true, path, std::move(below));
      }
    }
  }

  // Whether the real folder at `path` is the output folder or below it.
  bool InOutput(const std::string& path) const {
    std::error_code ec;
    for (auto p = std::filesystem::canonical(path, ec); !ec && !p.empty(); p = p.parent_path()) {
      if (output::IdOf(p.string()) == std::optional<FileId>(outId)) return true;
      if (p == p.root_path()) break;
    }
    return false;
  }

  void Input(const std::string& input) {
    std::error_code ec;
    const bool realFolder = std::filesystem::is_directory(input, ec);
    const bool realFile = !realFolder && std::filesystem::exists(input, ec);
    // A file recognised as an archive is never drawn as art: its entries
    // are, or its refusal is reported.
    if (realFile && fs.ArchiveFormat(input)) {
      Add(true, input, {});
      return;
    }
    if (realFolder && InOutput(input)) {
      problems.push_back("viewer: " + input + ": in the output folder, not read as an input");
      return;
    }
    // A folder, or a path into an archive, is listed; any other real file is
    // a file.
    std::optional<std::vector<DirEntry>> listing;
    std::string folder = input;
    if (!realFile) {
      listing = fs.List(input);
      // The file system takes ".." only up to a drive's root; the host path
      // from the root goes anywhere.
      if (!listing && !input.empty() && input[0] != '/') {
        folder = HostAbsolute(input);
        listing = fs.List(folder);
      }
    }
    if (listing) {
      struct stat st;
      device = ::stat(folder.c_str(), &st) == 0 ? st.st_dev : 0;
      Walk(folder, {}, std::move(*listing));
      return;
    }
    std::string error;
    auto opened = OpenExportFile(fs, input, error);
    if (!opened) {
      problems.push_back("viewer: cannot read " + input + ": " + (error.empty() ? "not a file or folder" : error));
      return;
    }
    // A path into an archive that is itself an archive.
    if (!realFile && !IsArtOrMusicName(BaseName(input)) && Archive::Recognise(*opened)) {
      Add(true, input, {});
      return;
    }
    Add(false, input, {BaseName(input)});
  }
};

// One file for a worker: named (opened through the file system) or an
// archive's entry already read.
struct Item {
  std::string input;
  std::string output;  // below OUTDIR
  std::shared_ptr<ReadFile> file;
  // When the input last changed (an archive entry's: the archive's), for
  // --resume; none when it cannot be told.
  std::optional<struct timespec> changed;
  uint64_t claim = 0;  // the ledger's record of the output's claim
};

// When the host file that holds `path` last changed: the file itself, or
// for a path into an archive the archive (the longest part of the path that
// is a host file).
std::optional<struct timespec> HostChange(std::string path) {
  for (;;) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
      if (S_ISREG(st.st_mode)) return st.st_mtim;
      return std::nullopt;
    }
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return std::nullopt;
    path.resize(slash);
  }
}

// The folder names of a listed path, for its outputs: its own path when
// `whole` (a folder, an archive), else the folder it is in; empty, "." and
// ".." parts and the leading "/" are left out.
std::vector<std::string> ListedFolders(const std::string& path, bool whole) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    const size_t slash = std::min(path.find('/', at), path.size());
    parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  if (!whole && !parts.empty()) parts.pop_back();
  std::vector<std::string> out;
  for (auto& p : parts)
    if (!p.empty() && p != "." && p != "..") out.push_back(std::move(p));
  return out;
}

bool NotOlder(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

void AppendJsonEscape(std::string& out, uint32_t unit) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", unsigned(unit));
  out += text;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto byte = uint8_t(text[i]);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += char(byte);
      ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendJsonEscape(out, byte);
      ++i;
    } else if (byte < 0x80) {
      out += char(byte);
      ++i;
    } else {
      // A whole UTF-8 sequence is kept as it is; a byte that starts none is
      // escaped into the low surrogates, where no character lives.
      size_t used = 0;
      if (DecodeUtf8(text.substr(i), used) && used > 0) {
        out.append(text.substr(i, used));
        i += used;
      } else {
        AppendJsonEscape(out, 0xDC00u + byte);
        ++i;
      }
    }
  }
  return out + "\"";
}

std::string ManifestLine(const std::string& input, const std::string& output, ExportFormat format,
                         const ExportInfo& info, int64_t bytes, int64_t milliseconds, const std::string& error) {
  auto field = [](const std::optional<Sauce>& s, std::string Sauce::*member) {
    return s ? JsonString(*s.*member) : std::string("null");
  };
  std::string line = "{\"input\":" + JsonString(input) +
                     ",\"output\":" + (output.empty() ? std::string("null") : JsonString(output)) +
                     ",\"format\":" + JsonString(ExtensionOf(format).substr(1)) + ",\"width\":" + std::to_string(info.width) +
                     ",\"rows\":" + std::to_string(info.rows) + ",\"title\":" + field(info.sauce, &Sauce::title) +
                     ",\"author\":" + field(info.sauce, &Sauce::author) +
                     ",\"group\":" + field(info.sauce, &Sauce::group) + ",\"date\":" + field(info.sauce, &Sauce::date) +
                     ",\"bytes\":" + std::to_string(bytes) + ",\"ms\":" + std::to_string(milliseconds) +
                     ",\"error\":" + (error.empty() ? std::string("null") : JsonString(error)) + "}";
  return line;
}

std::optional<std::string> NextListedPath(std::istream& in, bool nulSeparated) {
  std::string path;
  while (std::getline(in, path, nulSeparated ? '\0' : '\n')) {
    if (!nulSeparated && !path.empty() && path.back() == '\r') path.pop_back();
    if (!path.empty()) return path;
  }
  return std::nullopt;
}

std::string TerminalText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto byte = uint8_t(text[i]);
    if (byte == '\n') {
      out.push_back('\n');
      ++i;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      AppendUtf8(out, Cp437ToUnicode(byte));
      ++i;
      continue;
    }
    if (byte < 0x80) {
      out.push_back(char(byte));
      ++i;
      continue;
    }
    // A whole UTF-8 sequence stays (C1 controls excepted); a byte that
    // starts none is shown as its code page 437 glyph.
    const size_t length = byte >= 0xF0 && byte <= 0xF4 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 && byte < 0xE0 ? 2 : 0;
    bool whole = length > 0 && i + length <= text.size();
    for (size_t k = 1; whole && k < length; ++k) whole = (uint8_t(text[i + k]) & 0xC0) == 0x80;
    if (!whole || (byte == 0xF4 && uint8_t(text[i + 1]) > 0x8F)) {
      AppendUtf8(out, Cp437ToUnicode(byte));
      ++i;
      continue;
    }
    if (byte == 0xC2 && uint8_t(text[i + 1]) < 0xA0) out.push_back('?');
    else out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

std::string OutputName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) c = '_';
  }
  return out;
}

std::string ProgressLine(size_t done, size_t total, double seconds, int width) {
  const double fraction = total ? double(done) / double(total) : 1.0;
  const int filled = int(fraction * width + 0.5);
  std::string line = "[" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.') + "] ";
  const double rate = seconds > 0 ? double(done) / seconds : 0.0;
  char text[96];
  std::snprintf(text, sizeof text, "%zu/%zu files  %.1f files/s", done, total, rate);
  line += text;
  if (done < total && rate > 0) {
    const long left = long(double(total - done) / rate + 0.5);
    std::snprintf(text, sizeof text, "  %ld:%02ld left", left / 60, left % 60);
    line += text;
  }
  return line;
}

int RunBatch(const std::vector<std::string>& inputs, const std::string& outDir, const BatchSettings& settings,
             std::ostream& err) {
  if (settings.options.full && settings.format == ExportFormat::kBin) {
    err << "viewer: --export: --full does not apply to .bin (the text memory)\n";
    return 2;
  }
  std::string error;
  const auto out = output::OutputFolder::Open(outDir, error);
  if (!out) {
    err << TerminalText("viewer: cannot make the output folder " + outDir + ": " + error) << "\n";
    return 1;
  }

  std::mutex lock;
  std::condition_variable changed;    // to the main thread: the run may be over
  std::condition_variable spaceFree;  // to the reader: a worker took a file
  std::condition_variable itemReady;  // to the workers: a file, the reader done, a signal
  const InterruptWatch interrupts([&] {
    std::lock_guard<std::mutex> guard(lock);
    changed.notify_all();
    spaceFree.notify_all();
    itemReady.notify_all();
  });
  auto stopped = [] { return InterruptWatch::Signal() != 0; };

  std::vector<std::string> problems;
  auto collectorFs = settings.makeFileSystem();
  BatchLedger ledger(out->fd());
  SourceSpool spool(out->fd());
  Collector c{*collectorFs, settings, out->id(), problems, spool, ledger, 0, {}, 0, {}};
  for (const auto& input : inputs) c.Input(input);

  // The output's path below OUTDIR of the names of an input.
  auto outputOf = [&settings](const std::vector<std::string>& names) {
    std::string path;
    for (size_t i = 0; i < names.size(); ++i) {
      std::string name = OutputName(names[i]);
      if (i + 1 == names.size()) {
        const size_t dot = name.find_last_of('.');
        if (!settings.keepExtension && dot != std::string::npos && dot != 0) name.resize(dot);
        name += ExtensionOf(settings.format);
      }
      path += (path.empty() ? "" : "/") + name;
    }
    return path;
  };

  // Shared under `lock`.
  std::deque<Item> queue;
  const size_t workers = size_t(std::clamp(settings.jobs, 1, 1024));
  // With several workers each file keeps to its worker's thread; the bytes
  // are the same either way.
  ExportOptions options = settings.options;
  if (workers > 1) options.compression.threads = 1;
  bool readerDone = false;
  size_t total = 0, done = 0, active = 0, skipped = 0;
  bool failed = false;
  bool barShown = false;
  size_t barDone = 0;  // the count the progress line on screen shows
  const auto start = std::chrono::steady_clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  // Under `lock`: messages go above the progress line, which is drawn again.
  auto drawBar = [&] {
    if (!settings.progress) return;
    err << "\r\x1b[K" << ProgressLine(done, total, seconds()) << std::flush;
    barShown = true;
    barDone = done;
  };
  auto print = [&](const std::string& text) {
    if (barShown) err << "\r\x1b[K";
    err << TerminalText(text);
    if (!text.empty() && text.back() != '\n') err << '\n';
    err.flush();
    barShown = false;
  };
  auto problem = [&](const std::string& text) {
    std::lock_guard<std::mutex> guard(lock);
    failed = true;
    print(text);
  };
  {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& p : problems) print(p);
    failed = !problems.empty();
    drawBar();
  }

  // The reader: the named files, and each archive's entries as it reads
  // them, handed to the workers through a queue of at most one file a
  // worker. False once the run is stopped.
  auto dispatch = [&](Item item) {
    std::unique_lock<std::mutex> guard(lock);
    if (const auto owner = ledger.Claim(item.output, item.input, item.claim)) {
      failed = true;
      print("viewer: " + item.input + ": its output " + Join(outDir, item.output) + " is already the output of " +
            *owner);
      return !stopped();
    }
    spaceFree.wait(guard, [&] { return queue.size() < workers || stopped(); });
    if (stopped()) return false;
    queue.push_back(std::move(item));
    ++total;
    itemReady.notify_one();
    return true;
  };
  // When an input last changed, for --resume only.
  auto changedOf = [&settings](const std::string& input) {
    return settings.resume ? HostChange(input) : std::nullopt;
  };
  // Hands on the files waiting in the spool; false once the run is stopped.
  auto send = [&] {
    for (;;) {
      bool broken = false;
      const auto next = spool.Next(broken);
      if (broken) problem("viewer: the run's list of inputs could not be read back; the rest of it is not exported");
      if (!next) return true;
      const Source& s = *next;
      if (stopped()) return false;
      if (!s.archive) {
        if (!dispatch({s.input, outputOf(s.relative), nullptr, changedOf(s.input)})) return false;
        continue;
      }
      std::string error;
      std::shared_ptr<ReadFile> file = OpenExportFile(*collectorFs, s.input, error);
      if (!file) {
        problem("viewer: cannot read " + s.input + ": " + (error.empty() ? "not a file" : error));
        continue;
      }
      const auto archiveChanged = changedOf(s.input);
      const bool going = StreamArchive(
          std::move(file), s.input, settings.archives,
          [&](ArchiveItem entry) {
            std::vector<std::string> names = s.relative;
            names.insert(names.end(), entry.names.begin(), entry.names.end());
            return dispatch({entry.shown, outputOf(names), std::move(entry.file), archiveChanged});
          },
          problem);
      if (!going) return false;
    }
  };
  std::thread reader([&] {
    bool going = send();
    // --from: each listed input collected and handed on in turn; its files
    // join the run's inputs before any of them is handed on.
    while (going && settings.moreInputs && !stopped()) {
      const auto next = settings.moreInputs();
      if (!next) break;
      std::vector<std::string> found;
      Collector more{*collectorFs, settings, out->id(), found, spool, ledger, 0, {}, 0, {}};
      // A listed input's outputs keep its path below OUTDIR (a file's
      // folder; a folder's or an archive's own path), so that the same name
      // in two folders of an archive gives two outputs.
      std::error_code ec;
      const bool whole = std::filesystem::is_directory(*next, ec) ||
                         (!IsArtOrMusicName(BaseName(*next)) && collectorFs->ArchiveFormat(*next));
      more.prefix = ListedFolders(*next, whole);
      more.Input(*next);
      {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& p : found) print(p);
        if (!found.empty()) {
          failed = true;
          // A listed input that gives no file is a line of the manifest too.
          if (settings.manifest && more.added == 0) {
            std::string error = found.front();
            *settings.manifest << ManifestLine(*next, "", settings.format, {}, 0, 0, error) << '\n' << std::flush;
          }
        }
      }
      going = send();
    }
    std::lock_guard<std::mutex> guard(lock);
    readerDone = true;
    itemReady.notify_all();
    changed.notify_all();
  });

  // Under `lock`: nothing is left to do, or the run is stopped and the files
  // in flight are done.
  auto finished = [&] { return active == 0 && ((readerDone && queue.empty()) || stopped()); };
  // exportOne's answer for an input --resume finds done.
  constexpr int kAlreadyDone = -1;
  auto exportOne = [&](FileSystem& fs, const Item& item, std::ostream& messages, ExportInfo* info) {
    if (settings.resume && item.changed) {
      struct stat st;
      const std::string path = Join(outDir, item.output);
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && NotOlder(st.st_mtim, *item.changed))
        return kAlreadyDone;
    }
    std::unique_ptr<ReadFile> opened;
    ReadFile* input = item.file.get();
    if (!input) {
      std::string error;
      opened = OpenExportInput(fs, item.input, error);
      if (!opened) {
        messages << "viewer: cannot read " << item.input << ": " << (error.empty() ? "not a file" : error) << "\n";
        return 1;
      }
      input = opened.get();
    }
    std::string error;
    const auto target = out->Begin(item.output, error);
    if (!target) {
      messages << "viewer: cannot write " << error << "\n";
      return 1;
    }
    if (const auto& replaces = target->replaces()) {
      if (ledger.IsInput(*replaces)) {
        messages << "viewer: " << item.input << ": its output " << target->path()
                 << " is an input of this run, left alone\n";
        return 1;
      }
      if (const auto writer = ledger.WriterOf(*replaces)) {
        messages << "viewer: " << item.input << ": its output " << target->path() << " is the output of "
                 << *writer << " already\n";
        return 1;
      }
    }
    const FileId id = target->id();
    const int code = ExportOpened(*input, item.input, *target, settings.format, options, messages, info);
    if (code == 0) ledger.Wrote(id, item.claim);
    return code;
  };
  auto work = [&] {
    auto fs = settings.makeFileSystem();
    for (;;) {
      Item item;
      {
        std::unique_lock<std::mutex> guard(lock);
        itemReady.wait(guard, [&] { return !queue.empty() || readerDone || stopped(); });
        if (stopped() || queue.empty()) break;
        item = std::move(queue.front());
        queue.pop_front();
        ++active;
        spaceFree.notify_one();
      }
      std::ostringstream messages;
      int code = 1;
      ExportInfo info;
      const auto began = std::chrono::steady_clock::now();
      try {
        code = exportOne(*fs, item, messages, settings.manifest ? &info : nullptr);
      } catch (const std::exception& e) {
        messages << "viewer: " << item.input << ": " << e.what() << "\n";
      }
      std::string line;
      if (settings.manifest && code != kAlreadyDone) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        const std::string path = Join(outDir, item.output);
        struct stat st;
        const int64_t bytes = code == 0 && ::lstat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
        std::string error = messages.str();
        while (!error.empty() && error.back() == '\n') error.pop_back();
        if (code == 0) error.clear();
        line = ManifestLine(item.input, path, settings.format, info, bytes, ms.count(), error);
      }
      std::lock_guard<std::mutex> guard(lock);
      --active;
      ++done;
      if (code == kAlreadyDone) {
        ++skipped;
        code = 0;
      }
      if (code != 0) failed = true;
      if (!line.empty()) *settings.manifest << line << '\n' << std::flush;
      if (!messages.str().empty()) print(messages.str());
      if (finished()) changed.notify_all();
    }
    std::lock_guard<std::mutex> guard(lock);
    changed.notify_all();
  };
  std::vector<std::thread> pool;
  for (size_t w = 0; w < workers; ++w) pool.emplace_back(work);
  {
    // The progress line is redrawn five times a second; the wait sleeps in
    // between and ends early when the last file is done.
    std::unique_lock<std::mutex> guard(lock);
    while (!finished()) {
      if (settings.progress) {
        changed.wait_for(guard, std::chrono::milliseconds(200));
        drawBar();
      } else {
        changed.wait(guard, finished);
      }
    }
    if (settings.progress && (!barShown || barDone != done)) drawBar();
    if (barShown) err << "\n";
  }
  reader.join();
  for (auto& t : pool) t.join();
  if (skipped) err << "viewer: " << skipped << (skipped == 1 ? " file" : " files") << " already done, not exported again\n";
  if (const int signal = InterruptWatch::Signal()) {
    err << "viewer: stopped by " << (signal == SIGINT ? "SIGINT" : "SIGTERM") << " after " << done
        << " files; the files written are whole\n";
    return 128 + signal;
  }
  return failed ? 1 : 0;
}

}  // namespace zl::viewer
