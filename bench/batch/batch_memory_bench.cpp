// Peak resident memory of a batch export over one archive, against -j.
//
// Two archives are made in a temporary folder: many small art entries, and a
// few large ones. Each is exported (to .txt) by a child process per worker
// count; the child's peak resident size comes from wait4. With one reader
// handing entries to the workers, the many-entries archive costs one tree
// whatever -j is, and the large entries cost the entries in flight (at most
// two a worker and the one being read), never entries times workers.
// Then 10,000 and 100,000 files on disk, named in a --from list.
//   batch_memory_bench [SMALL_ENTRIES] [LARGE_ENTRIES] [LARGE_MIB]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/viewer/archive_writer.h"
#include "export/batch.h"

namespace {

using zl::viewer::testing::ArchiveEntry;
using zl::viewer::testing::WriteArchive;

struct Run {
  long peakKiB;
  double seconds;
  int code;
};

// One batch in a child process: `archive` named, or with `list` the paths
// of a --from list read as the run goes.
Run Measure(const std::string& archive, const std::string& out, int jobs, const std::string& list = "") {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    zl::viewer::BatchSettings settings;
    settings.format = zl::viewer::ExportFormat::kTxt;
    settings.jobs = jobs;
    settings.makeFileSystem = [] {
      return std::unique_ptr<zl::viewer::FileSystem>(zl::viewer::PosixFileSystem::FromHost());
    };
    std::ifstream paths(list, std::ios::binary);
    if (!list.empty()) settings.moreInputs = [&paths] { return zl::viewer::NextListedPath(paths, true); };
    std::ostringstream err;
    const int code =
        zl::viewer::RunBatch(list.empty() ? std::vector<std::string>{archive} : std::vector<std::string>{}, out, settings, err);
    if (code != 0) std::fputs(err.str().c_str(), stderr);
    std::_Exit(code);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {usage.ru_maxrss, seconds, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

int main(int argc, char** argv) {
  const int small = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int large = argc > 2 ? std::atoi(argv[2]) : 15;
  const int largeMiB = argc > 3 ? std::atoi(argv[3]) : 32;
  char folder[] = "/tmp/zlbatchmem-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const std::string root = folder;

  std::vector<ArchiveEntry> entries;
  for (int i = 0; i < small; ++i)
    entries.push_back({"ART/" + std::to_string(i / 1000) + "/P" + std::to_string(i) + ".ANS", "\x1b[1;33mpiece " + std::to_string(i)});
  std::ofstream(root + "/many.zip", std::ios::binary) << WriteArchive(entries);
  entries.clear();
  std::string row;
  for (int c = 0; c < 79; ++c) row.push_back(char('A' + c % 26));
  row += "\r\n";
  std::string big;
  while (big.size() < size_t(largeMiB) << 20) big += row;
  for (int i = 0; i < large; ++i) entries.push_back({"BIG" + std::to_string(i) + ".ANS", big});
  std::ofstream(root + "/large.zip", std::ios::binary) << WriteArchive(entries);
  entries.clear();
  big.clear();
  big.shrink_to_fit();
  std::ofstream(root + "/one.ans", std::ios::binary) << "x";

  std::printf("%-32s %4s %12s %9s\n", "archive", "-j", "peak RSS", "seconds");
  const Run base = Measure(root + "/one.ans", root + "/out-one", 1);
  std::printf("%-32s %4d %9ld MB %9.2f\n", "one small file (the baseline)", 1, base.peakKiB / 1024, base.seconds);
  struct {
    std::string name, path;
  } archives[] = {{std::to_string(small) + " small entries", root + "/many.zip"},
                  {std::to_string(large) + " entries of " + std::to_string(largeMiB) + " MiB", root + "/large.zip"}};
  for (const auto& a : archives) {
    for (int jobs : {1, 4, 15}) {
      const std::string out = root + "/out-" + std::to_string(jobs);
      const Run r = Measure(a.path, out, jobs);
      std::printf("%-32s %4d %9ld MB %9.2f%s\n", a.name.c_str(), jobs, r.peakKiB / 1024, r.seconds,
                  r.code == 0 ? "" : "  (failed)");
      std::error_code ec;
      std::filesystem::remove_all(out, ec);
    }
  }
  // Files on disk named in a --from list: memory against the number of
  // inputs (the run keeps a few bytes a file to tell outputs apart).
  for (int files : {10000, 100000}) {
    const std::string tree = root + "/files-" + std::to_string(files);
    std::string list;
    for (int i = 0; i < files; ++i) {
      const std::string dir = tree + "/" + std::to_string(i / 1000);
      if (i % 1000 == 0) std::filesystem::create_directories(dir);
      const std::string path = dir + "/P" + std::to_string(i) + ".ANS";
      std::ofstream(path, std::ios::binary) << "piece " << i;
      list += path;
      list.push_back('\0');
    }
    std::ofstream(tree + ".list", std::ios::binary) << list;
    const Run r = Measure("", root + "/out-list", 15, tree + ".list");
    std::printf("%-32s %4d %9ld MB %9.2f  (%.0f files/s)%s\n", (std::to_string(files) + " files from a list").c_str(), 15,
                r.peakKiB / 1024, r.seconds, files / r.seconds, r.code == 0 ? "" : "  (failed)");
    std::error_code ec;
    std::filesystem::remove_all(root + "/out-list", ec);
    std::filesystem::remove_all(tree, ec);
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
