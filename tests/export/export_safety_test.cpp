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
#include "export/batch.h"
#include "export/export.h"

namespace zl::viewer {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::ReadHostFile;
using testing::TempTree;
using testing::WriteArchive;

// The host file system, with a path into an archive whose name holds "STOP"
// sending `signal` to the process as the worker opens it (the collector's
// file system, the first one made, never does).
class InterruptingFileSystem : public PosixFileSystem {
 public:
  // The base is given "/" as its root and the current folder, so absolute paths from a test's tree
  // can be opened.
  explicit InterruptingFileSystem(int signal)
      : PosixFileSystem({"/"}, fs::current_path().string()), signal_(signal) {}
  // The signal goes out before the base class opens the file. std::raise returns only once a
  // handler has run, so the interrupt is already noted when the read starts, and the export in
  // flight still has its whole work ahead of it.
  std::unique_ptr<ReadFile> Open(std::string_view name, std::string* notice) override {
    if (name.find("STOP") != std::string_view::npos) std::raise(signal_);
    return PosixFileSystem::Open(name, notice);
  }

 private:
  int signal_;
};

// Settings whose workers' file systems send `signal` (see above).
void InterruptWith(BatchSettings& s, int signal) {
  // Text output lets the check compare the interrupted file byte for byte.
  s.format = ExportFormat::kTxt;
  // With one worker the files are taken one after another. A second worker could finish B.ANS
  // before the signal is raised, and the check that B.txt is absent would then depend on timing.
  s.jobs = 1;
  // The count lives behind a shared pointer because a std::function copies its lambda. Copies of
  // the settings still count together, so just one call gets the plain file system.
  auto made = std::make_shared<int>(0);
  s.makeFileSystem = [made, signal]() -> std::unique_ptr<FileSystem> {
    if ((*made)++ == 0) return PosixFileSystem::FromHost();
    return std::make_unique<InterruptingFileSystem>(signal);
  };
}

// The name with "STOP" is inside a ZIP and comes first in the cases' input lists, so B and C are
// still waiting when the signal arrives.
void SetUpInterrupted(const TempTree& t) {
  t.File("in/PACK.ZIP", WriteArchive({{"STOP.ANS", std::string(30, 'S')}}));
  t.File("in/B.ANS", "b");
  t.File("in/C.ANS", "c");
}

void CheckInterrupted(const TempTree& t, const std::string& err, const std::string& signal) {
  EXPECT_EQ(ReadHostFile(t.Path("out/STOP.txt")), std::string(30, 'S') + "\n");
  EXPECT_FALSE(fs::exists(t.Path("out/B.txt")));
  EXPECT_FALSE(fs::exists(t.Path("out/C.txt")));
  EXPECT_NE(err.find("stopped by " + signal), std::string::npos) << err;
}

// Each call of makeFileSystem gives a new file system, so none is shared between its callers. The
// lambda converts to the base pointer itself, since its return type is deduced.
BatchSettings Settings(ExportFormat format, int jobs = 2) {
  BatchSettings s;
  s.format = format;
  s.jobs = jobs;
  s.makeFileSystem = [] { return std::unique_ptr<FileSystem>(PosixFileSystem::FromHost()); };
  return s;
}

// Names below `root` that look like the writer's temporary files.
std::vector<std::string> Temporaries(const std::string& root) {
  // Errors go to `ec` instead of being thrown. If `root` does not exist the loop is not entered
  // and the result is empty, the same as for a folder with no temporary files. What counts is a
  // leading dot in the file name, so a case must not put dot files of its own below the output
  // folder.
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->path().filename().string().rfind(".", 0) == 0) found.push_back(it->path().string());
  }
  return found;
}

// Makes n rows of 79 equal letters, going from A to Z and round again. A row is 81 bytes with its
// CR LF, so Rows(100) is 8100 bytes, well past the 4096-byte limit of the full disk case.
std::string Rows(int n) {
  std::string art;
  for (int r = 0; r < n; ++r) art += std::string(79, char('A' + r % 26)) + "\r\n";
  return art;
}

// One row of the table below: `setUp` fills a fresh tree, `adjust` changes the default settings,
// RunBatch runs, then `check` looks at the tree and the messages. The rows are initialised by
// position and `code` follows the two members with defaults, so each row has to spell out `out`
// and `adjust` even where the default would do.
struct Case {
  const char* name;
  std::function<void(const TempTree&)> setUp;
  std::vector<std::string> inputs;  // below the tree
  std::string out = "out";
  std::function<void(BatchSettings&)> adjust = [](BatchSettings&) {};
  // What RunBatch must return: 0 when all went well, 1 when something was refused or failed, and
  // 128 plus the signal's number after an interrupt, so 130 for SIGINT (2) and 143 for SIGTERM
  // (15).
  int code;
  std::function<void(const TempTree&, const std::string& err)> check;
};

// Every case is checked three ways: the exit code, the case's own look at files and messages, and
// that no temporary file is left below the output folder.
TEST(ExportSafety, OutputsNeverHarmWhatIsThere) {
  // Holds a record after the 0x1A byte, so comparing the whole file also notices a rewrite that
  // kept the art and lost only its tail.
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
         // ANS outputs get a lower-case extension, so A.ANS would be written to A.ans, which is a
         // different input of the same run. The two names need a file system that tells case
         // apart.
         EXPECT_EQ(ReadHostFile(t.Path("pack/A.ans")), "lower");
         EXPECT_EQ(ReadHostFile(t.Path("pack/night.ans")), sauced);
         EXPECT_NE(err.find("night.ans is an input of this run"), std::string::npos) << err;
       }},
      {"the input folder named as the output folder is not read",
       [](const TempTree& t) { t.File("pack/night.ans", "night"); }, {"pack"}, "pack",
       [](BatchSettings& s) { s.format = ExportFormat::kAns; }, 1,
       [](const TempTree& t, const std::string& err) {
         EXPECT_EQ(ReadHostFile(t.Path("pack/night.ans")), "night");
         // Here the folder itself is the input, and skipping it counts as a failure (exit code 1),
         // unlike an output folder merely met while walking an input tree.
         EXPECT_NE(err.find("in the output folder"), std::string::npos) << err;
       }},
      {"an output that is an input through a hard link",
       [](const TempTree& t) {
         t.File("in/LOGO.ANS", "logo");
         t.Dir("out");
         // LOGO.ANS exports to out/LOGO.ans, which is the same file under another path. Comparing
         // paths would not reveal that; the file's identity has to be compared.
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
         // The format stays PNG in this case, so A.ANS aims at the link to a file and sub/B.ANS at
         // a path through the link to a folder.
         fs::create_directory_symlink(t.Path("elsewhere/sub"), t.Path("out/sub"));
       },
       {"in"}, "out", [](BatchSettings&) {}, 1,
       [](const TempTree& t, const std::string& err) {
         EXPECT_EQ(ReadHostFile(t.Path("elsewhere/A.png")), "precious");
         // The link must survive as a link: replacing it with a regular file would spare the
         // target and still destroy what was there.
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
         // Opening a FIFO for writing normally blocks until a reader comes, and there is none
         // here, so a run that simply opened its output would hang.
         ASSERT_EQ(::mkfifo(t.Path("out/A.txt").c_str(), 0644), 0);
       },
       {"in"}, "out", [](BatchSettings& s) { s.format = ExportFormat::kTxt; }, 1,
       [](const TempTree& t, const std::string& err) {
         EXPECT_TRUE(fs::is_fifo(t.Path("out/A.txt")));
         // B shows that the run goes on after the refused output.
         EXPECT_EQ(ReadHostFile(t.Path("out/B.txt")), "b\n");
         EXPECT_NE(err.find("is a FIFO, left alone"), std::string::npos) << err;
       }},
      {"a full disk keeps the old file under the final name",
       [](const TempTree& t) {
         t.File("in/BIG.ANS", Rows(100));
         t.File("in/SMALL.ANS", "small");
         // An earlier output under the final name, which a write that fails halfway must not
         // truncate or replace.
         t.File("out/BIG.txt", "old");
       },
       {"in"}, "out", [](BatchSettings& s) { s.format = ExportFormat::kTxt; }, 1,
       [](const TempTree& t, const std::string& err) {
         EXPECT_EQ(ReadHostFile(t.Path("out/BIG.txt")), "old");
         // The limit applies to each file's size, not to the total, so the small output still
         // succeeds after or beside the failed one.
         EXPECT_EQ(ReadHostFile(t.Path("out/SMALL.txt")), "small\n");
         EXPECT_NE(err.find("BIG.txt: File too large"), std::string::npos) << err;
       }},
      {"SIGINT finishes the file in flight and writes no other", SetUpInterrupted,
       {"in/PACK.ZIP/STOP.ANS", "in/B.ANS", "in/C.ANS"}, "out", [](BatchSettings& s) { InterruptWith(s, SIGINT); },
       130, [](const TempTree& t, const std::string& err) { CheckInterrupted(t, err, "SIGINT"); }},
      {"SIGTERM the same", SetUpInterrupted, {"in/PACK.ZIP/STOP.ANS", "in/B.ANS", "in/C.ANS"}, "out",
       [](BatchSettings& s) { InterruptWith(s, SIGTERM); }, 143,
       [](const TempTree& t, const std::string& err) { CheckInterrupted(t, err, "SIGTERM"); }},
      {"the output folder inside the input tree is never read",
       [](const TempTree& t) {
         t.File("in/N.ans", "n");
         t.File("in/out/OLD.ans", "from an earlier run");
       },
       {"in"}, "in/out", [](BatchSettings& s) { s.format = ExportFormat::kAns; }, 0,
       [](const TempTree& t, const std::string&) {
         EXPECT_EQ(ReadHostFile(t.Path("in/out/N.ans")), "n\r\n");
         // Had the walk read OLD.ans, its output would have kept its folder and landed in
         // in/out/out.
         EXPECT_FALSE(fs::exists(t.Path("in/out/out")));
         EXPECT_EQ(ReadHostFile(t.Path("in/out/OLD.ans")), "from an earlier run");
       }},
      {"links to folders in an input folder are not followed",
       [](const TempTree& t) {
         t.File("in/A.ANS", "a");
         t.File("outside/FAR.ANS", "far");
         fs::create_directory_symlink(t.Path("outside"), t.Path("in/link"));
         // /proc holds links back to the root and to working folders, so a walk that followed this
         // link could wander over the whole system.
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
         // A followed folder keeps the link's own name in the output path, not the name of the
         // folder it points to.
         EXPECT_EQ(ReadHostFile(t.Path("out/link/FAR.txt")), "far\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    c.setUp(tree);
    // PNG is the starting format; the cases that need text or ANS set it in `adjust`.
    BatchSettings settings = Settings(ExportFormat::kPng);
    c.adjust(settings);
    std::vector<std::string> inputs;
    for (const auto& i : c.inputs) inputs.push_back(tree.Path(i));
    std::ostringstream err;
    int code;
    // The limit is chosen by the case's name, so renaming that case without changing this test
    // would run it with no limit at all.
    if (std::string(c.name).find("full disk") != std::string::npos) {
      // The disk is full past 4 KiB: writes beyond it fail with EFBIG.
      struct rlimit before;
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
      struct rlimit small = before;
      // Only the soft limit is lowered. The hard limit stays, which lets an unprivileged process
      // raise the soft one again afterwards.
      small.rlim_cur = 4096;
      // Going past the limit raises SIGXFSZ, whose default action ends the process. It has to be
      // ignored before the limit is set, so that the write returns EFBIG instead.
      const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
      // The limit holds for the whole process, worker threads included. It is therefore in force
      // only around the run: the 8100-byte input was written before it, and the checks come after
      // it is lifted.
      code = RunBatch(inputs, tree.Path(c.out), settings, err);
      ::setrlimit(RLIMIT_FSIZE, &before);
      // Put back only after the old limit is, so there is no moment with the small limit and a
      // deadly signal together.
      std::signal(SIGXFSZ, oldHandler);
    } else {
      code = RunBatch(inputs, tree.Path(c.out), settings, err);
    }
    EXPECT_EQ(code, c.code) << err.str();
    c.check(tree, err.str());
    EXPECT_EQ(Temporaries(tree.Path(c.out)), std::vector<std::string>{});
  }
}

// One file exported to a path that is that file (its own name, or a hard
// link of it) is refused, and the file is left as it was.
TEST(ExportSafety, OneFileIsNeverWrittenOverByItsOwnExport) {
  // Colour codes, a line end and a record after 0x1A: bytes that an export could easily write
  // differently, so the comparison below notices any rewriting.
  const std::string piece = "\x1b[1;31mred\r\n\x1a" + std::string("SAUCE00 the record");
  struct OwnOutput {
    const char* name;
    const char* output;
    bool hardLink;
  };
  const OwnOutput cases[] = {{"its own name", "P.ANS", false}, {"a hard link of it", "LINK.ans", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    tree.File("P.ANS", piece);
    if (c.hardLink) ASSERT_EQ(::link(tree.Path("P.ANS").c_str(), tree.Path(c.output).c_str()), 0);
    auto fs = PosixFileSystem::FromHost();
    std::ostringstream err;
    // The format is passed in directly, so the refusal has to come from the output being the same
    // file and not from its extension.
    EXPECT_EQ(ExportFile(*fs, tree.Path("P.ANS"), tree.Path(c.output), ExportFormat::kAns, {}, err), 1);
    EXPECT_NE(err.str().find("is the input"), std::string::npos) << err.str();
    EXPECT_EQ(ReadHostFile(tree.Path("P.ANS")), piece);
    // Looks through the whole tree, since here the output's folder is also the input's.
    EXPECT_TRUE(Temporaries(tree.Path("")).empty());
  }
}

}  // namespace
}  // namespace zl::viewer

namespace zl::viewer {
namespace {

// Zips nested `depth` deep, the innermost holding DEEP.ANS, each stored.
std::string Nested(int depth) {
  // A depth of 1 is just this archive with DEEP.ANS in it. Each turn of the loop wraps one more
  // around it: Nested(3) holds L2.ZIP, which holds L1.ZIP, which holds DEEP.ANS. The outermost has
  // no name here and becomes X.ZIP in the test, so X.ZIP counts towards the depth.
  std::string inner = WriteArchive({{"DEEP.ANS", "deep"}}, {"zip", "", "zip:compression=store"});
  for (int level = 1; level < depth; ++level)
    inner = WriteArchive({{"L" + std::to_string(level) + ".ZIP", inner}}, {"zip", "", "zip:compression=store"});
  return inner;
}

// The bytes are saved as X.ZIP whatever their format, so the 7z and tar.gz cases also need the
// format to be found from the content. An empty `message` means that the archive is read whole and
// the run returns 0.
struct ArchiveCase {
  const char* name;
  std::string bytes;  // in/X.ZIP, named on the command line and met in a folder
  std::function<void(BatchSettings&)> adjust;
  std::vector<std::string> written;  // below out/X.ZIP from the folder walk
  std::string message;               // part of the line that says what was not read
};

// Runs each archive twice into separate folders, once found by walking `in` and once named
// directly, and expects the same exit code and message both times.
TEST(ExportSafety, ArchivesThatCannotBeReadWhole) {
  std::string big;
  // About 98,000 bytes of numbers in a scattered order (0, 7919, 5831, ...) that compress poorly.
  // B.NFO therefore makes up nearly all of each archive, and half of the ZIP ends inside it, after
  // A.NFO and before C.NFO.
  for (int i = 0; i < 20000; ++i) big += std::to_string(i * 7919 % 10007) + " ";
  const std::string zip = WriteArchive({{"A.NFO", "first"}, {"B.NFO", big}, {"C.NFO", "third"}});
  const std::string sevenZip = WriteArchive({{"A.NFO", "first"}, {"B.NFO", big}, {"C.NFO", "third"}}, {"7zip"});
  const std::string tgz = WriteArchive({{"A.NFO", "first"}, {"B.NFO", big}, {"C.NFO", "third"}}, {"pax", "gzip"});
  // A mebibyte of zeros deflates to roughly a thousandth of its size, far beyond the limit of 100
  // times that its case sets.
  const std::string bomb = WriteArchive({{"ZEROS.NFO", std::string(size_t(1) << 20, '\0')}, {"S.NFO", "s"}});
  // With a budget of 7000 bytes, A and B fit (6000) and C would bring the total to 9000, so the
  // first two are written and the third is not.
  const std::string threeK(3000, 'x');
  const ArchiveCase cases[] = {
      {"half a ZIP", zip.substr(0, zip.size() / 2), [](BatchSettings&) {}, {"A.txt"},
       "/X.ZIP could not be read: damaged at entry 3: ZIP decompression failed"},
      {"the first half of a 7z (its index is at its end)", sevenZip.substr(0, sevenZip.size() / 2),
       [](BatchSettings&) {}, {}, "/X.ZIP could not be read: "},
      {"a cut-short tar.gz", tgz.substr(0, tgz.size() - 200), [](BatchSettings&) {}, {"A.txt"},
       "/X.ZIP could not be read: "},
      {"more entries than the limit", WriteArchive({{"A.NFO", "a"}, {"B.NFO", "b"}, {"C.NFO", "c"}}),
       [](BatchSettings& s) { s.archives.limits.maxEntries = 2; }, {"A.txt", "B.txt"},
       "/X.ZIP could not be read: only the first 2 entries"},
      {"a refused bomb is never drawn as art", bomb,
       [](BatchSettings& s) { s.archives.limits.maxExpansion = 100; }, {},
       "X.ZIP: refused: unpacks to more than 100 times its size"},
      {"archives nested past the depth limit", Nested(kMaxArchiveDepth + 1), [](BatchSettings&) {}, {},
       "archives nested more than 16 deep are not read"},
      {"archives nested to the depth limit", Nested(kMaxArchiveDepth), [](BatchSettings&) {},
       {"L15.ZIP/L14.ZIP/L13.ZIP/L12.ZIP/L11.ZIP/L10.ZIP/L9.ZIP/L8.ZIP/L7.ZIP/L6.ZIP/L5.ZIP/L4.ZIP/L3.ZIP/L2.ZIP/"
        "L1.ZIP/DEEP.txt"},
       ""},
      {"the byte budget of one archive",
       WriteArchive({{"A.NFO", threeK}, {"B.NFO", threeK}, {"C.NFO", threeK}}),
       [](BatchSettings& s) { s.archives.maxBytes = 7000; }, {"A.txt", "B.txt"},
       "X.ZIP: more than 7000 bytes unpacked from it; the rest is not read"},
  };
  for (const ArchiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    tree.File("in/X.ZIP", c.bytes);
    tree.File("in/Z.ANS", "after");  // the next input is always read
    BatchSettings settings = Settings(ExportFormat::kTxt);
    c.adjust(settings);
    for (const bool named : {false, true}) {
      std::ostringstream err;
      const std::string out = tree.Path(named ? "named" : "walked");
      const int code = RunBatch(named ? std::vector<std::string>{tree.Path("in/X.ZIP"), tree.Path("in/Z.ANS")}
                                      : std::vector<std::string>{tree.Path("in")},
                                out, settings, err);
      // A partly read archive makes the whole run return 1, even though the entries before the
      // damage and Z.ANS are exported.
      EXPECT_EQ(code, c.message.empty() ? 0 : 1) << err.str();
      if (!c.message.empty()) {
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
      }
      EXPECT_EQ(ReadHostFile(out + "/Z.txt"), "after\n");
      // Nothing of the archive's bytes is drawn as a picture of it.
      EXPECT_FALSE(fs::exists(out + "/X.txt"));
      for (const auto& w : c.written) {
        // A walked archive becomes a folder X.ZIP in the output, while the contents of a named one
        // go directly into the output folder. Only the listed files are looked for.
        EXPECT_TRUE(fs::exists(out + (named ? "/" : "/X.ZIP/") + w)) << w << "\n" << err.str();
      }
    }
  }
}

TEST(ExportSafety, NamesWithControlBytes) {
  TempTree tree;
  // Two names that make the same output once the control bytes are
  // replaced: the collision's message shows the escape as a glyph.
  tree.File("in/X.ZIP", WriteArchive({{"\x1b]0;title\x07.ANS", "one"}, {"_]0;title_.NFO", "two"}}));
  // ESC [2J clears a terminal's screen, and the entry name above holds the sequence that sets a
  // window title, so printing either raw would act on the terminal.
  tree.File("in/T\x1b[2J.ANS", "three");
  std::ostringstream err;
  // The collision makes this 1. A single job keeps the order fixed, so the entry with "one" gets
  // the shared name.
  EXPECT_EQ(RunBatch({tree.Path("in")}, tree.Path("out"), Settings(ExportFormat::kTxt, 1), err), 1);
  EXPECT_EQ(ReadHostFile(tree.Path("out/X.ZIP/_]0;title_.txt")), "one\n");
  EXPECT_EQ(ReadHostFile(tree.Path("out/T_[2J.txt")), "three\n");
  EXPECT_EQ(err.str().find('\x1b'), std::string::npos) << err.str();
  // The control bytes appear as their code page 437 glyphs: 0x1B as a left arrow and 0x07 as a
  // bullet.
  EXPECT_NE(err.str().find("X.ZIP/\u2190]0;title\u2022.ANS"), std::string::npos) << err.str();

  // ESC becomes an arrow and the line feed stays. C2 9B is valid UTF-8 for the control U+009B and
  // becomes "?", the lone FF is not UTF-8 and becomes a no-break space, and the box-drawing line
  // passes unchanged. The literal is split before "c" because c is a hex digit and would be taken
  // into the escape.
  EXPECT_EQ(TerminalText("a\x1b[2Jb\n\xc2\x9b" "c\xff\xe2\x94\x80"), "a\u2190[2Jb\n?c\u00a0\u2500");
  EXPECT_EQ(OutputName("a\tb\x7f" "c"), "a_b_c");
}

// Both inputs would otherwise want the name X.txt. Adding the new extension after the old one
// keeps them apart, so the run returns 0 with both written.
TEST(ExportSafety, KeepExtension) {
  TempTree tree;
  tree.File("in/X.ANS", "ans");
  tree.File("in/X.NFO", "nfo");
  BatchSettings settings = Settings(ExportFormat::kTxt);
  settings.keepExtension = true;
  std::ostringstream err;
  EXPECT_EQ(RunBatch({tree.Path("in")}, tree.Path("out"), settings, err), 0) << err.str();
  EXPECT_EQ(ReadHostFile(tree.Path("out/X.ANS.txt")), "ans\n");
  EXPECT_EQ(ReadHostFile(tree.Path("out/X.NFO.txt")), "nfo\n");
}

}  // namespace
}  // namespace zl::viewer
