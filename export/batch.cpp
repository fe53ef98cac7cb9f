#include "export/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "art/binary_art.h"
#include "viewer/file_list.h"

namespace zl::viewer {
namespace {

// The names a folder's walk takes: text art and the binary formats.
bool IsArtName(std::string_view name) {
  const std::string ext = UpperExtension(name);
  const auto binary = ArtExtensions();
  return ext == "ANS" || ext == "ASC" || ext == "NFO" || std::find(binary.begin(), binary.end(), ext) != binary.end();
}

std::string BaseName(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const size_t slash = path.find_last_of('/', end - 1);
  return path.substr(slash == std::string::npos ? 0 : slash + 1, end - (slash == std::string::npos ? 0 : slash + 1));
}

std::string WithExtension(const std::string& name, ExportFormat format) {
  const size_t dot = name.find_last_of('.');
  return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + std::string(ExtensionOf(format));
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

struct Collector {
  FileSystem& fs;
  const std::string& outDir;
  ExportFormat format;
  std::vector<std::string>& problems;
  std::vector<BatchJob> jobs;
  std::map<std::string, std::string> outputOwner;  // output -> input
  std::set<std::string> foldersSeen;

  void AddFile(const std::string& input, const std::string& relativeOut) {
    const std::string output = Join(outDir, relativeOut);
    const auto [it, fresh] = outputOwner.emplace(output, input);
    if (!fresh) {
      problems.push_back("viewer: " + input + ": its output " + output + " is already the output of " + it->second);
      return;
    }
    jobs.push_back({input, output});
  }

  void Walk(const std::string& folder, const std::string& relative, const std::vector<DirEntry>& entries) {
    if (const std::string real = RealFolder(folder); !real.empty() && !foldersSeen.insert(real).second) return;
    std::vector<DirEntry> sorted = entries;
    std::sort(sorted.begin(), sorted.end(), [](const DirEntry& a, const DirEntry& b) { return NameLess(a.name, b.name); });
    for (const auto& e : sorted) {
      if (e.name.empty() || e.name[0] == '.') continue;
      const std::string path = Join(folder, e.name);
      if (e.directory) {
        if (const auto listing = fs.List(path)) Walk(path, Join(relative, e.name), *listing);
        else problems.push_back("viewer: cannot read the folder " + path);
      } else if (e.regular && IsArtName(e.name)) {
        AddFile(path, Join(relative, WithExtension(e.name, format)));
      } else if (e.regular && fs.ArchiveFormat(path)) {
        // An archive is walked as a folder of its name.
        if (const auto listing = fs.List(path)) Walk(path, Join(relative, e.name), *listing);
        else problems.push_back("viewer: cannot read the archive " + path);
      }
    }
  }
};

}  // namespace

std::vector<BatchJob> CollectBatch(FileSystem& fs, const std::vector<std::string>& inputs, const std::string& outDir,
                                   ExportFormat format, std::vector<std::string>& problems) {
  Collector c{fs, outDir, format, problems, {}, {}, {}};
  for (const auto& input : inputs) {
    std::error_code ec;
    const bool realFolder = std::filesystem::is_directory(input, ec);
    const bool realFile = !realFolder && std::filesystem::exists(input, ec);
    // A folder, an archive (a folder of entries) or a path into one is
    // listed; any other real file is a file.
    std::optional<std::vector<DirEntry>> listing;
    std::string folder = input;
    if (!realFile || fs.ArchiveFormat(input)) {
      listing = fs.List(input);
      // The file system takes ".." only up to a drive's root; the host path
      // from the root goes anywhere.
      if (!listing && !input.empty() && input[0] != '/') {
        folder = HostAbsolute(input);
        listing = fs.List(folder);
      }
    }
    if (listing) {
      c.Walk(folder, "", *listing);
      continue;
    }
    std::string error;
    if (!OpenExportInput(fs, input, error)) {
      problems.push_back("viewer: cannot read " + input + ": " + (error.empty() ? "not a file or folder" : error));
      continue;
    }
    c.AddFile(input, WithExtension(BaseName(input), format));
  }
  return std::move(c.jobs);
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
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec || !std::filesystem::is_directory(outDir, ec)) {
    err << "viewer: cannot make the output folder " << outDir << ": " << (ec ? ec.message() : "not a folder") << "\n";
    return 1;
  }

  std::vector<std::string> problems;
  std::vector<BatchJob> jobs;
  {
    auto fs = settings.makeFileSystem();
    jobs = CollectBatch(*fs, inputs, outDir, settings.format, problems);
  }
  // The output folders, made before the workers start.
  for (const auto& job : jobs) {
    const auto parent = std::filesystem::path(job.output).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  }

  std::mutex lock;
  std::condition_variable changed;
  size_t done = 0;
  bool failed = !problems.empty();
  bool barShown = false;
  size_t barDone = 0;  // the count the progress line on screen shows
  const auto start = std::chrono::steady_clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  // Under `lock`: messages go above the progress line, which is drawn again.
  auto drawBar = [&] {
    if (!settings.progress) return;
    err << "\r\x1b[K" << ProgressLine(done, jobs.size(), seconds()) << std::flush;
    barShown = true;
    barDone = done;
  };
  auto print = [&](const std::string& text) {
    if (barShown) err << "\r\x1b[K";
    err << text;
    if (!text.empty() && text.back() != '\n') err << '\n';
    err.flush();
    barShown = false;
  };
  {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& p : problems) print(p);
    drawBar();
  }

  std::atomic<size_t> next{0};
  auto work = [&] {
    auto fs = settings.makeFileSystem();
    for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
      std::ostringstream messages;
      int code = 1;
      try {
        code = ExportFile(*fs, jobs[i].input, jobs[i].output, settings.format, settings.options, messages);
      } catch (const std::exception& e) {
        messages << "viewer: " << jobs[i].input << ": " << e.what() << "\n";
      }
      std::lock_guard<std::mutex> guard(lock);
      ++done;
      if (code != 0) failed = true;
      if (!messages.str().empty()) print(messages.str());
      if (done == jobs.size()) changed.notify_all();
    }
  };
  const size_t workers = std::clamp<size_t>(size_t(std::max(settings.jobs, 1)), 1, std::max<size_t>(jobs.size(), 1));
  std::vector<std::thread> pool;
  for (size_t w = 0; w < workers; ++w) pool.emplace_back(work);
  {
    // The progress line is redrawn five times a second; the wait sleeps in
    // between and ends early when the last file is done.
    std::unique_lock<std::mutex> guard(lock);
    while (done < jobs.size()) {
      if (settings.progress) {
        changed.wait_for(guard, std::chrono::milliseconds(200));
        drawBar();
      } else {
        changed.wait(guard, [&] { return done == jobs.size(); });
      }
    }
    if (!barShown || barDone != done) drawBar();
    if (barShown) err << "\n";
  }
  for (auto& t : pool) t.join();
  return failed ? 1 : 0;
}

}  // namespace zl::viewer
