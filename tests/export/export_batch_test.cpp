// Export's .ans output read back through the interpreter, and batch mode:
// outputs named after their inputs, failures among good files, the
// progress line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "tests/viewer/archive_writer.h"
#include "tests/viewer/fakes.h"
#include "export/batch.h"
#include "export/export.h"

namespace zl::viewer {
namespace {

using testing::MemoryFile;
using testing::ReadHostFile;
using testing::TempTree;

ExportDrawing Draw(const std::string& bytes) {
  MemoryFile f(bytes);
  return DrawFile(f, true);
}

// Cells that show the same: equal, or both a blank glyph on black.
bool SameLook(TextCell a, TextCell b) {
  auto empty = [](TextCell c) { return (c.ch == 0 || c.ch == 32 || c.ch == 255) && (c.attr & 0xF0) == 0; };
  return a == b || (empty(a) && empty(b));
}

// The number of cells of `drawn` that do not look like `again`'s.
size_t Differences(const ExportDrawing& drawn, const ExportDrawing& again) {
  const int64_t rows = std::max(drawn.rows, again.rows);
  size_t differing = 0;
  for (int64_t i = 0; i < rows * 80; ++i) {
    auto at = [i](const ExportDrawing& d) { return size_t(i) < d.cells.size() ? d.cells[size_t(i)] : TextCell{}; };
    differing += !SameLook(at(drawn), at(again));
  }
  return differing;
}

TEST(ExportAnsi, CleanAnsiReadsBackToTheSameCells) {
  const std::string rule(80, '\xc4');
  const std::string cases[] = {
      // Full 80-column rows (the wrap is the line end), empty rows between.
      "\x1b[1;33;44m" + rule + "\r\n\r\n\r\n\x1b[0m" + rule + "next",
      // Cursor jumps over coloured blanks, a blinking cell, gaps left
      // unwritten, trailing coloured blanks kept.
      "\x1b[10C\x1b[41m   \x1b[0;5;32mB\x1b[5;70H\x1b[46m   \x1b[1;1Hx\x1b[20Cy\x1b[3;1H\x1b[7mrev",
      // Bright and blink cleared again (a reset in the output), char 0 on
      // a colour, an empty row after coloured text.
      std::string("\x1b[1;5;31mA\x1b[0;34mb\x1b[44m\0\x1b[0m\r\n\r\n\x1b[47m \x1b[0mz", 32),
  };
  for (const auto& art : cases) {
    const ExportDrawing drawn = Draw(art);
    const std::string ansi = CellsAnsi(drawn.cells, drawn.rows);
    EXPECT_EQ(ansi.find_first_of(std::string("\x08\x09\x0b\x0c\x1a", 5)), std::string::npos);
    EXPECT_EQ(Differences(drawn, Draw(ansi)), 0u) << ansi;
  }
  // Only colour changes and CR LF: no cursor movement of any kind.
  const ExportDrawing jumps = Draw(cases[1]);
  const std::string ansi = CellsAnsi(jumps.cells, jumps.rows);
  for (size_t at = ansi.find('\x1b'); at != std::string::npos; at = ansi.find('\x1b', at + 1)) {
    const size_t end = ansi.find_first_not_of("0123456789;", at + 2);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(ansi[end], 'm') << ansi.substr(at, end - at + 1);
  }
}

TEST(ExportAnsi, RandomArtReadsBack) {
  std::mt19937 random(11);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  for (int round = 0; round < 200; ++round) {
    std::string art;
    const int parts = 20 + pick(200);
    for (int p = 0; p < parts; ++p) {
      switch (pick(8)) {
        case 0: art += "\x1b[" + std::to_string(pick(48)) + ";" + std::to_string(pick(48)) + "m"; break;
        case 1: art += "\x1b[" + std::to_string(1 + pick(30)) + ";" + std::to_string(1 + pick(80)) + "H"; break;
        case 2: art += "\x1b[" + std::to_string(pick(90)) + "C"; break;
        case 3: art += "\r\n"; break;
        case 4: art += "\x1b[K"; break;
        default: {
          const int run = 1 + pick(90);
          for (int k = 0; k < run; ++k) {
            uint8_t b;
            do b = uint8_t(random()); while ((b >= 7 && b <= 13) || b == 26 || b == 27);
            art.push_back(char(b));
          }
        }
      }
    }
    const ExportDrawing drawn = Draw(art);
    const std::string ansi = CellsAnsi(drawn.cells, drawn.rows);
    ASSERT_EQ(Differences(drawn, Draw(ansi)), 0u) << "round " << round;
  }
}

BatchSettings Settings(ExportFormat format, int jobs) {
  BatchSettings s;
  s.format = format;
  s.jobs = jobs;
  s.makeFileSystem = [] { return std::unique_ptr<FileSystem>(PosixFileSystem::FromHost()); };
  return s;
}

TEST(ExportBatch, FailuresAmongGoodFiles) {
  TempTree tree;
  tree.File("pack/ONE.ANS", "one");
  tree.File("pack/sub/TWO.nfo", "two");
  tree.File("pack/sub/.HIDDEN.ANS", "hidden");
  tree.File("pack/tune.rad", "not art");
  tree.File("THREE.ASC", "three");
  tree.Dir("pack/sub/BAD.ANS");  // a folder named like art: recursed, holds nothing
  // A FIFO named like art: left out of a folder's walk, a failure when named.
  ASSERT_EQ(::mkfifo(tree.Path("pack/FIFO.ANS").c_str(), 0644), 0);
  for (int jobs : {1, 4}) {
    const std::string out = tree.Path("out" + std::to_string(jobs));
    std::ostringstream err;
    const int code = RunBatch({tree.Path("pack"), tree.Path("THREE.ASC"), tree.Path("missing.ans"),
                               tree.Path("pack/FIFO.ANS")},
                              out,
                              Settings(ExportFormat::kTxt, jobs), err);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ReadHostFile(out + "/ONE.txt"), "one\n");
    EXPECT_EQ(ReadHostFile(out + "/sub/TWO.txt"), "two\n");
    EXPECT_EQ(ReadHostFile(out + "/THREE.txt"), "three\n");
    EXPECT_FALSE(std::filesystem::exists(out + "/sub/.HIDDEN.txt"));
    EXPECT_FALSE(std::filesystem::exists(out + "/tune.txt"));
    // One line for each failure, naming the file; nothing else.
    const std::string text = err.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_NE(text.find("FIFO.ANS"), std::string::npos) << text;
    EXPECT_NE(text.find("missing.ans"), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos) << "no progress line: " << text;
  }
  std::ostringstream err;
  EXPECT_EQ(RunBatch({tree.Path("THREE.ASC")}, tree.Path("clean"), Settings(ExportFormat::kPng, 2), err), 0);
  EXPECT_TRUE(std::filesystem::exists(tree.Path("clean/THREE.png")));
  EXPECT_EQ(err.str(), "");
}

TEST(ExportBatch, ArchivesAreFolders) {
  using testing::WriteArchive;
  TempTree tree;
  tree.File("pack/PACK.ZIP", WriteArchive({{"ART/LOGO.ANS", "logo"}, {"README.NFO", "readme"}, {"TUNE.RAD", "x"}}));
  tree.File("ONLY.ZIP", WriteArchive({{"A.ANS", "a"}}));
  std::ostringstream err;
  EXPECT_EQ(RunBatch({tree.Path("pack"), tree.Path("ONLY.ZIP"), tree.Path("pack/PACK.ZIP/README.NFO")},
                     tree.Path("out"), Settings(ExportFormat::kTxt, 3), err),
            0)
      << err.str();
  EXPECT_EQ(ReadHostFile(tree.Path("out/PACK.ZIP/ART/LOGO.txt")), "logo\n");
  EXPECT_EQ(ReadHostFile(tree.Path("out/PACK.ZIP/README.txt")), "readme\n");
  EXPECT_EQ(ReadHostFile(tree.Path("out/A.txt")), "a\n");
  EXPECT_EQ(ReadHostFile(tree.Path("out/README.txt")), "readme\n");
  EXPECT_EQ(err.str(), "");
}

TEST(ExportBatch, OutputNamesThatCollide) {
  TempTree tree;
  tree.File("a/LOGO.ANS", "ans");
  tree.File("a/LOGO.NFO", "nfo");
  std::ostringstream err;
  EXPECT_EQ(RunBatch({tree.Path("a")}, tree.Path("out"), Settings(ExportFormat::kTxt, 2), err), 1);
  EXPECT_EQ(ReadHostFile(tree.Path("out/LOGO.txt")), "ans\n");  // the first in list order
  EXPECT_NE(err.str().find("LOGO.NFO"), std::string::npos) << err.str();
}

TEST(ExportBatch, UsageAndFolderProblems) {
  TempTree tree;
  tree.File("A.ANS", "a");
  tree.File("file", "x");
  BatchSettings bin = Settings(ExportFormat::kBin, 1);
  bin.options.full = true;
  std::ostringstream err;
  EXPECT_EQ(RunBatch({tree.Path("A.ANS")}, tree.Path("out"), bin, err), 2);
  EXPECT_EQ(RunBatch({tree.Path("A.ANS")}, tree.Path("file/out"), Settings(ExportFormat::kTxt, 1), err), 1);
  EXPECT_NE(err.str().find("file/out"), std::string::npos) << err.str();
}

TEST(ExportBatch, ProgressLine) {
  EXPECT_EQ(ProgressLine(0, 10, 0.0, 10), "[..........] 0/10 files  0.0 files/s");
  EXPECT_EQ(ProgressLine(5, 10, 2.0, 10), "[#####.....] 5/10 files  2.5 files/s  0:02 left");
  EXPECT_EQ(ProgressLine(10, 10, 4.0, 10), "[##########] 10/10 files  2.5 files/s");
  EXPECT_EQ(ProgressLine(100, 1000, 1.0, 4), "[....] 100/1000 files  100.0 files/s  0:09 left");

  TempTree tree;
  tree.File("A.ANS", "a");
  BatchSettings shown = Settings(ExportFormat::kTxt, 1);
  shown.progress = true;
  std::ostringstream err;
  EXPECT_EQ(RunBatch({tree.Path("A.ANS")}, tree.Path("out"), shown, err), 0);
  EXPECT_NE(err.str().find("\r\x1b[K[########################] 1/1 files"), std::string::npos) << err.str();
}

// The binary: batch mode on the command line, with stderr not a terminal.
TEST(ExportBatch, CommandLine) {
  TempTree tree;
  tree.File("in/A.ANS", "\x1b[1;31mA");
  tree.File("in/B.ANS", "B");
  const std::string viewer = std::string(std::getenv("ZL_BINARY_DIR")) + "/bin/viewer";
  auto run = [&](const std::string& args) {
    const std::string command = viewer + " " + args + " > " + tree.Path("log") + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("--export " + tree.Path("in") + " -o " + tree.Path("png") + " -j 2 --full"), 0);
  EXPECT_TRUE(std::filesystem::exists(tree.Path("png/A.png")));
  EXPECT_TRUE(std::filesystem::exists(tree.Path("png/B.png")));
  EXPECT_EQ(ReadHostFile(tree.Path("log")), "");
  EXPECT_EQ(run("--export " + tree.Path("in/A.ANS") + " " + tree.Path("in/B.ANS") + " --format ans -o " +
                tree.Path("ans")),
            0);
  EXPECT_EQ(ReadHostFile(tree.Path("ans/A.ans")), "\x1b[1;31mA\r\n");
  EXPECT_EQ(run("--export " + tree.Path("in") + " -o " + tree.Path("x") + " --format jpg"), 2);
  EXPECT_EQ(run("--export " + tree.Path("in") + " -o " + tree.Path("x") + " -j 0"), 2);
  EXPECT_EQ(run("--export " + tree.Path("in/A.ANS") + " --format txt"), 2);
  EXPECT_EQ(run("--export " + tree.Path("in") + " -o " + tree.Path("x") + " --format txt --thumb 30"), 2);
  EXPECT_EQ(run("--export " + tree.Path("in") + " -o " + tree.Path("x") + " --format bin --full"), 2);
  EXPECT_FALSE(std::filesystem::exists(tree.Path("x")));
  // Export's own range for --scale, whichever front end's range --scale has.
  EXPECT_EQ(run("--export " + tree.Path("in/A.ANS") + " " + tree.Path("one.png") + " --scale 0"), 2);
  EXPECT_NE(ReadHostFile(tree.Path("log")).find("--scale needs a whole number from 1 to 4"), std::string::npos)
      << ReadHostFile(tree.Path("log"));
  EXPECT_EQ(run("--export " + tree.Path("in") + " -o " + tree.Path("x") + " --scale ' 4'"), 2);
  EXPECT_EQ(run("--export " + tree.Path("in/A.ANS") + " " + tree.Path("one.png") + " --keep-extension"), 2);
  // The one-file export writes as the batch does: a link at OUT is left alone.
  tree.File("target", "precious");
  std::filesystem::create_symlink(tree.Path("target"), tree.Path("link.png"));
  EXPECT_EQ(run("--export " + tree.Path("in/A.ANS") + " " + tree.Path("link.png")), 1);
  EXPECT_EQ(ReadHostFile(tree.Path("target")), "precious");
  EXPECT_NE(ReadHostFile(tree.Path("log")).find("is a link, left alone"), std::string::npos);
}

// An export of a picture, alone or in a batch, loads none of the libraries
// that only some runs need: the window's, archives', tracker modules',
// animations' and recordings'. The dynamic loader's own report lists what a run loaded.
TEST(ExportBatch, APictureLoadsNoLibraryItDoesNotUse) {
  TempTree tree;
  tree.File("in/A.ANS", "\x1b[1;31mA");
  const std::string viewer = std::string(std::getenv("ZL_BINARY_DIR")) + "/bin/viewer";
  for (const std::string& args : {"--export " + tree.Path("in/A.ANS") + " " + tree.Path("a.png") + " --full",
                                  "--export " + tree.Path("in/A.ANS") + " -o " + tree.Path("png")}) {
    SCOPED_TRACE(args);
    const auto run = testing::RunCommand("LD_DEBUG=libs " + viewer + " " + args);
    EXPECT_EQ(run.code, 0) << run.output;
    ASSERT_NE(run.output.find("calling init"), std::string::npos) << "no report from the loader:\n" << run.output;
    for (const char* library : {"libopenmpt", "libSDL2", "libarchive", "libgif", "libwebp", "libavcodec", "libasound"})
      EXPECT_EQ(run.output.find(library), std::string::npos) << library << " was loaded:\n" << run.output;
  }
}

}  // namespace
}  // namespace zl::viewer
