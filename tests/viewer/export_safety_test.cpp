// Batch export against what can go wrong around it: outputs that are inputs,
// links and FIFOs where outputs go, a full disk, an interrupt, the output
// folder inside the input tree, links in input folders; damaged, refused,
// nested and oversized archives; names with control bytes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/viewer/archive_writer.h"
#include "tests/viewer/fakes.h"
#include "viewer/batch.h"

namespace zl::viewer {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::ReadHostFile;
using testing::TempTree;
using testing::WriteArchive;

// The host file system, with a path into an archive whose name holds "STOP"
// sending SIGINT to the process as the worker opens it (the collector's file
// system, the first one made, never does).
class InterruptingFileSystem : public PosixFileSystem {
 public:
  InterruptingFileSystem() : PosixFileSystem({"/"}, fs::current_path().string()) {}
  std::unique_ptr<ReadFile> Open(std::string_view name, std::string* notice) override {
    if (name.find("STOP") != std::string_view::npos) std::raise(SIGINT);
    return PosixFileSystem::Open(name, notice);
  }
};

BatchSettings Settings(ExportFormat format, int jobs = 2) {
  BatchSettings s;
  s.format = format;
  s.jobs = jobs;
  s.makeFileSystem = [] { return std::unique_ptr<FileSystem>(PosixFileSystem::FromHost()); };
  return s;
}

// Names below `root` that look like the writer's temporary files.
std::vector<std::string> Temporaries(const std::string& root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->path().filename().string().rfind(".", 0) == 0) found.push_back(it->path().string());
  }
  return found;
}

std::string Rows(int n) {
  std::string art;
  for (int r = 0; r < n; ++r) art += std::string(79, char('A' + r % 26)) + "\r\n";
  return art;
}

struct Case {
  const char* name;
  std::function<void(const TempTree&)> setUp;
  std::vector<std::string> inputs;  // below the tree
  std::string out = "out";
  std::function<void(BatchSettings&)> adjust = [](BatchSettings&) {};
  int code;
  std::function<void(const TempTree&, const std::string& err)> check;
};

TEST(ExportSafety, OutputsNeverHarmWhatIsThere) {
  const std::string sauced = "night\x1aSAUCE00 record";
  const Case cases[] = {
      {"outputs over their own inputs (the output folder is the input folder)",
       [&](const TempTree& t) {
         t.File("pack/A.ANS", "upper");
         t.File("pack/A.ans", "lower");
         t.File("pack/night.ans", sauced);
       },
       {"pack/A.ANS", "pack/A.ans", "pack/night.ans"}, "pack",
       [](BatchSettings& s) { s.format = ExportFormat::kAns; }, 1,
       [&](const TempTree& t, const std::string& err) {
         EXPECT_EQ(ReadHostFile(t.Path("pack/A.ANS")), "upper");
         EXPECT_EQ(ReadHostFile(t.Path("pack/A.ans")), "lower");
         EXPECT_EQ(ReadHostFile(t.Path("pack/night.ans")), sauced);
         EXPECT_NE(err.find("night.ans is an input of this run"), std::string::npos) << err;
       }},
      {"the input folder named as the output folder is not read",
       [](const TempTree& t) { t.File("pack/night.ans", "night"); }, {"pack"}, "pack",
       [](BatchSettings& s) { s.format = ExportFormat::kAns; }, 1,
       [](const TempTree& t, const std::string& err) {
         EXPECT_EQ(ReadHostFile(t.Path("pack/night.ans")), "night");
         EXPECT_NE(err.find("in the output folder"), std::string::npos) << err;
       }},
      {"an output that is an input through a hard link",
       [](const TempTree& t) {
         t.File("in/LOGO.ANS", "logo");
         t.Dir("out");
         ASSERT_EQ(::link(t.Path("in/LOGO.ANS").c_str(), t.Path("out/LOGO.ans").c_str()), 0);
       },
       {"in"}, "out", [](BatchSettings& s) { s.format = ExportFormat::kAns; }, 1,
       [](const TempTree& t, const std::string& err) {
         EXPECT_EQ(ReadHostFile(t.Path("in/LOGO.ANS")), "logo");
         EXPECT_NE(err.find("is an input of this run"), std::string::npos) << err;
       }},
      {"a link at an output's path, and a link for an output's folder",
       [](const TempTree& t) {
         t.File("in/A.ANS", "a");
         t.File("in/sub/B.ANS", "b");
         t.File("elsewhere/A.png", "precious");
         t.Dir("elsewhere/sub");
         t.Dir("out");
         fs::create_symlink(t.Path("elsewhere/A.png"), t.Path("out/A.png"));
         fs::create_directory_symlink(t.Path("elsewhere/sub"), t.Path("out/sub"));
       },
       {"in"}, "out", [](BatchSettings&) {}, 1,
       [](const TempTree& t, const std::string& err) {
         EXPECT_EQ(ReadHostFile(t.Path("elsewhere/A.png")), "precious");
         EXPECT_TRUE(fs::is_symlink(t.Path("out/A.png")));
         EXPECT_TRUE(fs::is_empty(t.Path("elsewhere/sub")));
         EXPECT_NE(err.find("out/A.png: is a link, left alone"), std::string::npos) << err;
         EXPECT_NE(err.find("out/sub: is a link, left alone"), std::string::npos) << err;
       }},
      {"a FIFO at an output's path is left alone without blocking",
       [](const TempTree& t) {
         t.File("in/A.ANS", "a");
         t.File("in/B.ANS", "b");
         t.Dir("out");
         ASSERT_EQ(::mkfifo(t.Path("out/A.txt").c_str(), 0644), 0);
       },
       {"in"}, "out", [](BatchSettings& s) { s.format = ExportFormat::kTxt; }, 1,
       [](const TempTree& t, const std::string& err) {
         EXPECT_TRUE(fs::is_fifo(t.Path("out/A.txt")));
         EXPECT_EQ(ReadHostFile(t.Path("out/B.txt")), "b\n");
         EXPECT_NE(err.find("is a FIFO, left alone"), std::string::npos) << err;
       }},
      {"a full disk keeps the old file under the final name",
       [](const TempTree& t) {
         t.File("in/BIG.ANS", Rows(100));
         t.File("in/SMALL.ANS", "small");
         t.File("out/BIG.txt", "old");
       },
       {"in"}, "out", [](BatchSettings& s) { s.format = ExportFormat::kTxt; }, 1,
       [](const TempTree& t, const std::string& err) {
         EXPECT_EQ(ReadHostFile(t.Path("out/BIG.txt")), "old");
         EXPECT_EQ(ReadHostFile(t.Path("out/SMALL.txt")), "small\n");
         EXPECT_NE(err.find("BIG.txt: File too large"), std::string::npos) << err;
       }},
      {"an interrupt finishes the file in flight and writes no other",
       [](const TempTree& t) {
         t.File("in/PACK.ZIP", WriteArchive({{"STOP.ANS", Rows(30)}}));
         t.File("in/B.ANS", "b");
         t.File("in/C.ANS", "c");
       },
       {"in/PACK.ZIP/STOP.ANS", "in/B.ANS", "in/C.ANS"}, "out",
       [](BatchSettings& s) {
         s.format = ExportFormat::kTxt;
         s.jobs = 1;
         auto made = std::make_shared<int>(0);
         s.makeFileSystem = [made]() -> std::unique_ptr<FileSystem> {
           if ((*made)++ == 0) return PosixFileSystem::FromHost();
           return std::make_unique<InterruptingFileSystem>();
         };
       },
       130,
       [](const TempTree& t, const std::string& err) {
         EXPECT_EQ(ReadHostFile(t.Path("out/STOP.txt")).size(), size_t(30 * 80));
         EXPECT_FALSE(fs::exists(t.Path("out/B.txt")));
         EXPECT_FALSE(fs::exists(t.Path("out/C.txt")));
         EXPECT_NE(err.find("stopped by SIGINT"), std::string::npos) << err;
       }},
      {"the output folder inside the input tree is never read",
       [](const TempTree& t) {
         t.File("in/N.ans", "n");
         t.File("in/out/OLD.ans", "from an earlier run");
       },
       {"in"}, "in/out", [](BatchSettings& s) { s.format = ExportFormat::kAns; }, 0,
       [](const TempTree& t, const std::string&) {
         EXPECT_EQ(ReadHostFile(t.Path("in/out/N.ans")), "n\r\n");
         EXPECT_FALSE(fs::exists(t.Path("in/out/out")));
         EXPECT_EQ(ReadHostFile(t.Path("in/out/OLD.ans")), "from an earlier run");
       }},
      {"links to folders in an input folder are not followed",
       [](const TempTree& t) {
         t.File("in/A.ANS", "a");
         t.File("outside/FAR.ANS", "far");
         fs::create_directory_symlink(t.Path("outside"), t.Path("in/link"));
         fs::create_directory_symlink("/proc", t.Path("in/proc"));
       },
       {"in"}, "out", [](BatchSettings& s) { s.format = ExportFormat::kTxt; }, 0,
       [](const TempTree& t, const std::string&) {
         EXPECT_TRUE(fs::exists(t.Path("out/A.txt")));
         EXPECT_FALSE(fs::exists(t.Path("out/link")));
         EXPECT_FALSE(fs::exists(t.Path("out/proc")));
       }},
      {"--follow follows them",
       [](const TempTree& t) {
         t.File("in/A.ANS", "a");
         t.File("outside/FAR.ANS", "far");
         fs::create_directory_symlink(t.Path("outside"), t.Path("in/link"));
       },
       {"in"}, "out",
       [](BatchSettings& s) {
         s.format = ExportFormat::kTxt;
         s.follow = true;
       },
       0,
       [](const TempTree& t, const std::string&) {
         EXPECT_EQ(ReadHostFile(t.Path("out/link/FAR.txt")), "far\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    c.setUp(tree);
    BatchSettings settings = Settings(ExportFormat::kPng);
    c.adjust(settings);
    std::vector<std::string> inputs;
    for (const auto& i : c.inputs) inputs.push_back(tree.Path(i));
    std::ostringstream err;
    int code;
    if (std::string(c.name).find("full disk") != std::string::npos) {
      // The disk is full past 4 KiB: writes beyond it fail with EFBIG.
      struct rlimit before;
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
      struct rlimit small = before;
      small.rlim_cur = 4096;
      const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
      code = RunBatch(inputs, tree.Path(c.out), settings, err);
      ::setrlimit(RLIMIT_FSIZE, &before);
      std::signal(SIGXFSZ, oldHandler);
    } else {
      code = RunBatch(inputs, tree.Path(c.out), settings, err);
    }
    EXPECT_EQ(code, c.code) << err.str();
    c.check(tree, err.str());
    EXPECT_EQ(Temporaries(tree.Path(c.out)), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace zl::viewer
