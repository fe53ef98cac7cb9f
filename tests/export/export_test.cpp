// viewer --export: the drawn page as bytes, text and pixels, and its
// handling of files that cannot be read and of malformed input.
#include "export/export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "tests/viewer/fakes.h"

namespace zl::viewer {
namespace {

using testing::TempTree;

// A file that cannot be opened reads as an empty string, so the tests assert Run's result before
// they compare what comes back.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each Run overwrites in.ans in the same tree, while err keeps the messages of earlier runs. A
// picture never reaches the disk here: the callback keeps its frame in png, where pixels can be
// checked without decoding.
struct Export {
  TempTree tree;
  std::ostringstream err;
  Frame png;
  int Run(const std::string& bytes, const std::string& out, int cellWidth = 9) {
    tree.File("in.ans", bytes);
    return RunExport(tree.Path("in.ans"), tree.Path(out), cellWidth, err,
                     [this](const std::string&, const Frame& f) { png = f; });
  }
};

TEST(Export, BinIsTheWholeTextMemory) {
  Export e;
  ASSERT_EQ(e.Run("\x1b[1;33;44mA", "page.bin"), 0);
  const std::string bin = ReadAll(e.tree.Path("page.bin"));
  ASSERT_EQ(bin.size(), 32768u);
  // Cells are a character byte, then an attribute byte. Bold yellow is 14 and blue is 1, so the
  // attribute is 0x1E; the next cell, never drawn, stays 0, 0. The explicit length 4 keeps the two
  // NULs in the string.
  EXPECT_EQ(bin.substr(0, 4), std::string("A\x1e\0\0", 4));
}

TEST(Export, TxtIsTheDrawnRowsAsUtf8) {
  Export e;
  // Covers code page 437 to UTF-8, dropped trailing blanks, rows 3 and 4 kept as empty lines
  // although the cursor jumps to row 5, and the 0x1A byte ending the text.
  ASSERT_EQ(e.Run("\xc9\xcd\xbb  \r\n\x01 caf\x82\r\n\r\n\x1b[5;1Hend\x1a ignored", "page.txt"), 0);
  EXPECT_EQ(ReadAll(e.tree.Path("page.txt")), "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\n"
                                              "\xe2\x98\xba caf\xc3\xa9\n"
                                              "\n"
                                              "\n"
                                              "end\n");
}

TEST(Export, TxtCountsRowsReachedOnlyByAClear) {
  Export e;
  // ESC[2J draws 25 blank rows; nothing else is drawn.
  ASSERT_EQ(e.Run("\x1b[2J", "page.txt"), 0);
  EXPECT_EQ(ReadAll(e.tree.Path("page.txt")), std::string(25, '\n'));
}

TEST(Export, PngIsTheDrawnRowsInEitherCellWidth) {
  for (int width : {8, 9}) {
    Export e;
    std::string rows;
    // Forty rows go past a 25-row screen, so rows that scrolled off must be kept. The last line
    // feed moves to row 41 but draws nothing there, so the height stays 40 rows.
    for (int i = 0; i < 40; ++i) rows += "\x1b[41m \r\n";
    ASSERT_EQ(e.Run(rows, "page.png", width), 0);
    EXPECT_EQ(e.png.width, 80 * width);
    EXPECT_EQ(e.png.height, 40 * 16);
    ASSERT_EQ(e.png.rgba.size(), size_t(e.png.width) * size_t(e.png.height) * 4);
    // The blank of row 40 on red, in the standard colours (42, 0, 0).
    const size_t px = (size_t(39 * 16 + 1) * size_t(e.png.width) + 1) * 4;
    // A colour level of 42 out of 63 becomes 42 * 255 / 63 = 170.
    EXPECT_EQ(e.png.rgba[px], 170) << width;
    EXPECT_EQ(e.png.rgba[px + 1], 0) << width;
  }
}

TEST(Export, EmptyFileGivesOneBlankRowImage) {
  Export e;
  ASSERT_EQ(e.Run("", "page.png"), 0);
  // A PNG cannot have zero height, so no drawn rows still give one row of 16 pixels; the text form
  // stays at zero bytes.
  EXPECT_EQ(e.png.height, 16);
  ASSERT_EQ(e.Run("", "page.txt"), 0);
  EXPECT_EQ(ReadAll(e.tree.Path("page.txt")), "");
}

TEST(Export, FailuresNameTheFile) {
  Export e;
  e.tree.Dir("adir");
  const int missing = RunExport(e.tree.Path("missing.ans"), e.tree.Path("o.txt"), 9, e.err, {});
  EXPECT_EQ(missing, 1);
  EXPECT_NE(e.err.str().find("missing.ans"), std::string::npos);
  EXPECT_EQ(RunExport(e.tree.Path("adir"), e.tree.Path("o.txt"), 9, e.err, {}), 1);
  EXPECT_NE(e.err.str().find("adir"), std::string::npos);
  // Opening a FIFO that has no writer blocks a plain read, so a regression here may show as a hang
  // and not as a failed check.
  ASSERT_EQ(::mkfifo(e.tree.Path("fifo.ans").c_str(), 0644), 0);
  EXPECT_EQ(RunExport(e.tree.Path("fifo.ans"), e.tree.Path("o.txt"), 9, e.err, {}), 1);
  EXPECT_EQ(e.Run("x", "nodir/o.txt"), 1);
  EXPECT_NE(e.err.str().find("nodir/o.txt"), std::string::npos);
  // An unknown output extension returns 2, apart from the 1 for files that cannot be read or
  // written.
  EXPECT_EQ(e.Run("x", "o.jpg"), 2);
  EXPECT_FALSE(std::filesystem::exists(e.tree.Path("o.txt")));
}

TEST(Export, MalformedInputStaysInsideThePage) {
  // The fixed seed gives the same noise in every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string noise(1 << 20, '\0');
  for (auto& c : noise) c = char(random());
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated escape", "abc\x1b"},
      {"truncated sequence", "abc\x1b[1;3"},
      {"unfinished numbers", "\x1b[" + std::string(5000, '9')},
      {"only escapes", std::string(100000, '\x1b')},
      {"random megabyte", noise},
      {"line feeds", std::string(100000, '\n')},
      {"save at a high row", "\x1b[25;80H" + std::string(200, '\n') + "\x1b[s\x1b[u\x1b[K\b\bxx"},
  };
  for (const auto& c : cases) {
    std::string error;
    TempTree tree;
    tree.File("in", c.bytes);
    const auto drawn = DrawForExport(tree.Path("in"), error);
    ASSERT_TRUE(drawn) << c.name;
    // At 80 cells of 2 bytes, 32768 bytes hold 204 full rows and part of another, hence 205.
    EXPECT_LE(drawn->rows, 205) << c.name;
    Export e;
    EXPECT_EQ(e.Run(c.bytes, "out.txt"), 0) << c.name;
  }
}

TEST(Export, EveryDemoPiece) {
  const char* source = std::getenv("ZL_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  int pieces = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(source) + "/demo")) {
    const std::string ext = entry.path().extension().string();
    // The comparison is case-sensitive: a piece ending in .diz or .Ans is passed over.
    if (ext != ".ANS" && ext != ".ASC" && ext != ".NFO" && ext != ".DIZ" && ext != ".ans" && ext != ".nfo" &&
        ext != ".asc")
      continue;
    std::string error;
    const auto drawn = DrawForExport(entry.path().string(), error);
    ASSERT_TRUE(drawn) << entry.path() << ": " << error;
    EXPECT_GT(drawn->rows, 0) << entry.path();
    ++pieces;
  }
  // Without a minimum, an empty demo folder would pass with nothing drawn.
  EXPECT_GE(pieces, 5);
}

}  // namespace
}  // namespace zl::viewer
