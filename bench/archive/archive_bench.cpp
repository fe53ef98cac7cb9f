// Archives as folders, on one core, from a cold start each time (a new file
// system, so no archive is kept from the last round):
//   ListZip10000   entering a ZIP of 10,000 entries and building its list
//                  (the tree read from the central directory, the list's
//                  passes and the SAUCE probe of the six rows shown);
//   OpenLast50MB   opening the last entry of a 50 MB ZIP of 500 entries
//                  and reading its 100 KB.
// Memory: the archive is read through a block of 64 KiB and only the entry
// opened is held in memory (the viewer's peak resident memory is measured
// apart from this benchmark, which holds the archives it writes).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/viewer/archive_writer.h"
#include "tests/viewer/fakes.h"
#include "viewer/file_list.h"
#include "files/file_system.h"

namespace {

using zl::viewer::testing::ArchiveEntry;
using zl::viewer::testing::TempTree;
using zl::viewer::testing::WriteArchive;

const TempTree& Packs() {
  static const TempTree* tree = [] {
    auto* t = new TempTree;
    std::vector<ArchiveEntry> many;
    for (int i = 0; i < 10000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "ART/P%05d.ANS", i);
      many.push_back({name, "\x1b[1;31mpiece " + std::to_string(i) + "\r\n"});
    }
    t->File("MANY.ZIP", WriteArchive(many));
    // 500 entries of 100 KB that do not compress: 50 MB of archive.
    std::mt19937 random(7);
    std::vector<ArchiveEntry> big;
    for (int i = 0; i < 500; ++i) {
      std::string bytes(100 * 1000, '\0');
      for (auto& b : bytes) b = char(random());
      big.push_back({"E" + std::to_string(i) + ".NFO", std::move(bytes)});
    }
    t->File("BIG.ZIP", WriteArchive(big));
    return t;
  }();
  return *tree;
}

std::unique_ptr<zl::viewer::PosixFileSystem> Cold() {
  const auto& t = Packs();
  return std::make_unique<zl::viewer::PosixFileSystem>(std::vector<std::string>{t.root().string()},
                                                       t.root().string());
}

void ListZip10000(benchmark::State& state) {
  Packs();
  for (auto _ : state) {
    auto fs = Cold();
    if (!fs->ChangeDirectory("MANY.ZIP/ART")) state.SkipWithError("cannot enter");
    zl::viewer::ListState list;
    zl::viewer::FileList files;
    files.Build(*fs, list);
    for (size_t i = 0; i < 6; ++i) files.Probe(i, *fs);
    benchmark::DoNotOptimize(files.count());
  }
}
BENCHMARK(ListZip10000)->Unit(benchmark::kMillisecond);

void OpenLast50MB(benchmark::State& state) {
  int64_t read = 0;
  Packs();
  for (auto _ : state) {
    auto fs = Cold();
    auto file = fs->Open("BIG.ZIP/E499.NFO");
    if (!file) state.SkipWithError("cannot open");
    read = file ? file->Size() : 0;
  }
  state.counters["entry_bytes"] = double(read);
}
BENCHMARK(OpenLast50MB)->Unit(benchmark::kMillisecond);

}  // namespace
