// The whole-file mode: files through the interpreter into an art document.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/viewer/fakes.h"
#include "viewer/file_display.h"

namespace zl::viewer {
namespace {

using testing::FakeConsole;
using testing::MemoryFile;

struct Whole {
  TextPage unused;  // the fake console's own page; the document gets the clears
  FakeConsole console{unused};
  ArtDocument doc;
  bool whole;

  Whole(const std::string& bytes, int width, int64_t maxRows = kMaxDocumentRows) : doc(width, maxRows) {
    MemoryFile file(bytes);
    whole = DrawWholeFile(file, doc, console);
  }
  // Row `row` (0-based) as text of its first `columns` glyphs, '.' for 0.
  std::string RowText(int64_t row, int columns) const {
    std::string s;
    for (int c = 0; c < columns; ++c) s.push_back(doc.At(c, row).glyph ? char(doc.At(c, row).glyph) : '.');
    return s;
  }
};

struct Case {
  const char* name;
  std::string file;
  int width;
  int64_t rows;                   // the document's rows after drawing
  std::vector<std::string> text;  // rows from 0, their first columns
  int column = -1, row = 0;       // a cell to check the colours of (none: -1)
  uint8_t fg = 7, bg = 0;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WholeFileTable : public ::testing::TestWithParam<Case> {};

TEST_P(WholeFileTable, CellsAndColours) {
  const Case& c = GetParam();
  const Whole w(c.file, c.width);
  EXPECT_TRUE(w.whole);
  EXPECT_EQ(w.doc.width(), c.width);
  EXPECT_EQ(w.doc.rows(), c.rows);
  for (size_t r = 0; r < c.text.size(); ++r) EXPECT_EQ(w.RowText(int64_t(r), int(c.text[r].size())), c.text[r]) << r;
  if (c.column < 0) return;
  const ArtCell cell = w.doc.At(c.column, c.row);
  EXPECT_FALSE(cell.fg.direct());
  EXPECT_EQ(cell.fg.index(), c.fg);
  EXPECT_EQ(cell.bg.index(), c.bg);
}

const std::vector<Case> kCases = {
    {"WrapsAt80", std::string(90, 'x'), 80, 2, {std::string(80, 'x'), std::string(10, 'x') + ".."}},
    {"WrapsAtTheWidth", std::string(90, 'x') + "\r\nyz", 100, 2, {std::string(90, 'x') + "..", "yz."}},
    {"NarrowWidth", "abcdefg", 3, 3, {"abc", "def", "g.."}},
    {"CursorForwardStopsAtTheWidth", "\x1b[500CZ", 120, 2, {std::string(119, '.') + "Z"}, 119, 0},
    {"TabStopsAtTheLastColumn", "\t\tAB", 10, 2, {".........A", "B."}, 9, 0},
    {"BackspaceAtRowStartGoesToTheLastColumn", "ab\r\n\x08Q", 6, 2, {"ab...Q"}, 5, 0},
    {"EraseLineToTheWidth", "\x1b[44m\x1b[K", 100, 1, {}, 99, 0, 7, 1},
    {"ClearCoversTheWidth", "\x1b[41m\x1b[2J", 120, 25, {}, 119, 24, 7, 4},
    {"ClearAfterWritesClearsThemToo", "\x1b[44m\x1b[JAB\x1b[J", 120, 25, {"   "}, 1, 0, 7, 1},
    {"ClearInAnotherColour", "\x1b[44m\x1b[JA\x1b[41m\x1b[J", 120, 25, {"  "}, 0, 0, 7, 4},
    {"ClearReachesTheLastCellWritten", "\x1b[44m\x1b[J\x1b[25;120H\x1b[31mZ\x1b[37m\x1b[J", 120, 26, {}, 119, 24, 7, 1},
    {"BrightOnBlue", "\x1b[1;31;44mA", 80, 1, {"A"}, 0, 0, 12, 1},
    {"DefaultColours", "A", 80, 1, {"A"}, 0, 0, 7, 0},
    {"BlinkIsBackgroundBit3", "\x1b[5;32;43mB", 80, 1, {"B"}, 0, 0, 2, 6 | 8},
    {"CursorRowsCountWithoutCells", "A\r\n\r\n\r\nB\x1b[1;1H", 80, 4, {"A", ".", ".", "B"}},
    {"SaucedFileStopsAtEndOfText", "hi\x1aSAUCE00", 80, 1, {"hi.."}},
    {"EmptyFile", "", 80, 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Pieces, WholeFileTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WholeFile, RowBoundCutsTheFileAndStopsReading) {
  std::string art;
  for (int r = 0; r < 1010; ++r) art += "x\r\n";
  const Whole cut(art, 80, 1000);
  EXPECT_FALSE(cut.whole);
  EXPECT_EQ(cut.doc.rows(), 1000);
  EXPECT_EQ(cut.RowText(999, 2), "x.");
  // The document's own bound: 100,000 rows, fewer at widths past 80.
  art.clear();
  for (int64_t r = 0; r < kMaxDocumentRows + 5; ++r) art += "x\r\n";
  const Whole tall(art, 80);
  EXPECT_FALSE(tall.whole);
  EXPECT_EQ(tall.doc.rows(), kMaxDocumentRows);
  const Whole wide(art, 160);
  EXPECT_FALSE(wide.whole);
  EXPECT_EQ(wide.doc.rows(), kMaxDocumentRows / 2);
}

TEST(WholeFile, CellsGrowWithTheDrawingNotTheWidth) {
  // A few bytes at the widest width: one row of cells, nothing more.
  const Whole w("abc", kMaxDocumentWidth);
  EXPECT_EQ(w.doc.rows(), 1);
  EXPECT_EQ(w.doc.cells().size(), size_t(kMaxDocumentWidth));
}

}  // namespace
}  // namespace zl::viewer
