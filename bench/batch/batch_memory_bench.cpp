// Peak resident memory of a batch export (viewer --export ... -o DIR, to
// .txt), each run a viewer process whose peak the system reports.
//
// Two archives are made in a temporary folder: many small art entries, and a
// few large ones, each exported with 1, 4 and 15 workers. With one reader
// handing entries to the workers, the many-entries archive costs one tree
// whatever -j is, and the large entries cost the entries in flight (at most
// two a worker and the one being read), never entries times workers.
// Then 10,000 and 100,000 files on disk, named in a --from list and as one
// folder: what the run remembers of each input is a few bytes, so the two
// sizes should cost about the same.
//   batch_memory_bench [SMALL_ENTRIES] [LARGE_ENTRIES] [LARGE_MIB] [--viewer VIEWER] [--summary FILE]
// (--viewer: another build's viewer, measured in place of this build's)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/common/bench_run.h"
#include "tests/viewer/archive_writer.h"

namespace {

namespace fs = std::filesystem;
using zl::bench::Format;
using zl::viewer::testing::ArchiveEntry;
using zl::viewer::testing::WriteArchive;

std::string gViewer = ZL_VIEWER;
long gFloorKiB = 0;  // what this process held as the last child started

// One batch into `out` (removed afterwards), from `inputs` (and the options
// after them), with `jobs` workers.
zl::bench::Ran Measure(const std::vector<std::string>& inputs, const std::string& out, int jobs) {
  std::vector<std::string> args = {gViewer, "--export"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  args.insert(args.end(), {"-o", out, "--format", "txt", "-j", std::to_string(jobs)});
  gFloorKiB = zl::bench::ResetPeak();
  const zl::bench::Ran ran = zl::bench::RunProgram(args);
  std::error_code ec;
  fs::remove_all(out, ec);
  return ran;
}

// The floor is what this program held as the run started: a child's peak
// below it would show as the floor.
void Row(const std::string& what, int jobs, const zl::bench::Ran& r, const std::string& more = "") {
  std::printf("%-34s %4d %9.1f MB %9.1f MB %9.2f%s%s\n", what.c_str(), jobs, double(r.peakKiB) / 1024.0,
              double(gFloorKiB) / 1024.0, r.seconds, more.c_str(), r.code == 0 ? "" : Format("  (exit %d)", r.code).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const zl::bench::Summary summary(argc, argv);
  std::vector<int> numbers;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--viewer" && i + 1 < argc) gViewer = argv[++i];
    else numbers.push_back(std::atoi(argv[i]));
  }
  const int small = numbers.size() > 0 ? numbers[0] : 50000;
  const int large = numbers.size() > 1 ? numbers[1] : 15;
  const int largeMiB = numbers.size() > 2 ? numbers[2] : 32;
  char folder[] = "/tmp/zlbatchmem-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const std::string root = folder;
  int failures = 0;

  {
    std::vector<ArchiveEntry> entries;
    for (int i = 0; i < small; ++i)
      entries.push_back({"ART/" + std::to_string(i / 1000) + "/P" + std::to_string(i) + ".ANS",
                         "\x1b[1;33mpiece " + std::to_string(i)});
    std::ofstream(root + "/many.zip", std::ios::binary) << WriteArchive(entries);
    entries.clear();
    std::string row;
    for (int c = 0; c < 79; ++c) row.push_back(char('A' + c % 26));
    row += "\r\n";
    std::string big;
    while (big.size() < size_t(largeMiB) << 20) big += row;
    for (int i = 0; i < large; ++i) entries.push_back({"BIG" + std::to_string(i) + ".ANS", big});
    std::ofstream(root + "/large.zip", std::ios::binary) << WriteArchive(entries);
  }
  std::ofstream(root + "/one.ans", std::ios::binary) << "x";

  std::printf("%-34s %4s %12s %12s %9s\n", "inputs", "-j", "peak RSS", "floor", "seconds");
  const auto base = Measure({root + "/one.ans"}, root + "/out", 1);
  Row("one small file (the baseline)", 1, base);
  failures += base.code != 0;
  const std::pair<std::string, std::string> archives[] = {
      {std::to_string(small) + " small entries", root + "/many.zip"},
      {std::to_string(large) + " entries of " + std::to_string(largeMiB) + " MiB", root + "/large.zip"}};
  for (const auto& [name, path] : archives) {
    for (int jobs : {1, 4, 15}) {
      const auto r = Measure({path}, root + "/out", jobs);
      Row(name, jobs, r);
      failures += r.code != 0;
    }
  }

  // Files on disk, named in a --from list and as the folder that holds them.
  std::map<std::string, long> peaks;
  for (int files : {10000, 100000}) {
    const std::string tree = root + "/files-" + std::to_string(files);
    std::string list;
    for (int i = 0; i < files; ++i) {
      const std::string dir = tree + "/" + std::to_string(i / 1000);
      if (i % 1000 == 0) fs::create_directories(dir);
      const std::string path = dir + "/P" + std::to_string(i) + ".ANS";
      std::ofstream(path, std::ios::binary) << "piece " << i;
      list += path;
      list.push_back('\0');
    }
    std::ofstream(tree + ".list", std::ios::binary) << list;
    std::string().swap(list);
    const std::string count = std::to_string(files);
    const std::pair<std::string, std::vector<std::string>> kinds[] = {
        {"from a list", {"--from", tree + ".list", "-0"}}, {"in a folder", {tree}}};
    for (const auto& [kind, inputs] : kinds) {
      const auto r = Measure(inputs, root + "/out", 15);
      Row(count + " files " + kind, 15, r, Format("  (%.0f files/s)", files / r.seconds));
      failures += r.code != 0;
      peaks[kind + " " + count] = r.peakKiB;
    }
    std::error_code ec;
    fs::remove_all(tree, ec);
  }
  for (const std::string kind : {"from a list", "in a folder"}) {
    const long ten = peaks[kind + " 10000"], hundred = peaks[kind + " 100000"];
    summary.Add("peak memory, 100,000 files " + kind,
                Format("%.1f MB", double(hundred) / 1024.0),
                Format("10,000 files: %.1f MB (x%.2f); one file: %.1f MB; 15 workers", double(ten) / 1024.0,
                       ten ? double(hundred) / double(ten) : 0.0, double(base.peakKiB) / 1024.0));
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return failures ? 1 : 0;
}
