#include "viewer/file_display.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "tests/viewer/fakes.h"

namespace zl::viewer {
namespace {

using testing::FakeConsole;
using testing::MemoryFile;

struct Drawn {
  TextPage page;
  FakeConsole console{page};
  AnsiInterpreter ansi{page, console};

  explicit Drawn(const std::string& bytes) {
    MemoryFile file(bytes);
    ResetForFile(ansi, console);
    DrawText(file, ansi);
  }
  std::string RowText(int row, int columns) const {
    std::string s;
    for (int c = 1; c <= columns; ++c) s.push_back(char(page.At(c, row).ch ? page.At(c, row).ch : '.'));
    return s;
  }
};

struct Case {
  const char* name;
  std::string file;
  std::vector<std::string> rows;  // rows 1.. as text of their first columns ('.' = untouched)
  int lineCount;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }


class PieceTable : public ::testing::TestWithParam<Case> {};

TEST_P(PieceTable, Rows) {
  const Case& c = GetParam();
  Drawn d(c.file);
  for (size_t r = 0; r < c.rows.size(); ++r) {
    EXPECT_EQ(d.RowText(int(r + 1), int(c.rows[r].size())), c.rows[r]) << "row " << r + 1;
  }
  EXPECT_EQ(d.ansi.lineCount(), c.lineCount);
}

const std::vector<Case> kCases = {
    {"CrLfLines", "A\r\nB\r\nC\r\n", {"A.", "B.", "C.", ".."}, 3},
    {"StopsAtEndOfFileCharacter", "XY\x1aSAUCE00 title", {"XY.."}, 1},
    {"LfOnlyKeepsTheColumn", "AB\nCD\n", {"AB..", "..CD", "...."}, 3},
    {"FormFeedDropped", "A\fB", {"AB."}, 1},
    {"EmptyLineAdvancesOnce", "A\r\n\r\nB\r\n", {"A.", "..", "B."}, 3},
    {"CrAtStartGoesThroughInterpreter", "\r\nA", {"..", "A."}, 2},
    {"SecondLfIsOrdinary", "A\r\n\nB", {"A.", "..", "B."}, 3},
    {"LoneCrAtEnd", "AB\r", {"AB."}, 1},
    {"SequenceGoesOnAfterLineEnd", "\x1b[1\r\n;5HZ", {"....Z."}, 1},
    {"SpaceInSequenceEndsIt", "\x1b[1 2mX", {"2mX."}, 1},
    {"NoLineEndAtEnd", "last", {"last."}, 1},
    {"EmptyFile", "", {"."}, 0},
};

INSTANTIATE_TEST_SUITE_P(FileDisplay, PieceTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileDisplay, SkippedLineEndKeepsColoursCrAtPieceStartResetsBackground) {
  Drawn kept("\x1b[41mA\r\nB");
  EXPECT_EQ(kept.page.At(1, 2), (TextCell{'B', 0x47}));
  // The second CR begins a piece: it and its LF go through the interpreter.
  Drawn reset("\x1b[41mA\r\n\r\nB");
  EXPECT_EQ(reset.page.At(1, 3), (TextCell{'B', 0x07}));
}

TEST(FileDisplay, SequenceSplitAcrossPiecesStillApplies) {
  // The piece ends at the space; ESC[1;31m is completed by the next pieces.
  Drawn d("a \x1b[1;31mR");
  EXPECT_EQ(d.page.At(3, 1), (TextCell{'R', 0x0C}));
}

TEST(FileDisplay, LongRunKeepsFirst255Bytes) {
  Drawn d(std::string(300, 'A') + " Z");
  // 255 A's fill rows 1 to 3 and 15 cells of row 4; the Z comes right after.
  EXPECT_EQ(d.page.At(15, 4).ch, 'A');
  EXPECT_EQ(d.page.At(16, 4).ch, 'Z');
  EXPECT_EQ(d.page.At(17, 4).ch, 0);
}

TEST(FileDisplay, StopsAfterThePieceThatPassesRow205) {
  std::string file;
  for (int i = 1; i <= 300; ++i) file += "L" + std::to_string(i) + "\r\n";
  Drawn d(file);
  EXPECT_EQ(d.ansi.lineCount(), 206);
  EXPECT_EQ(d.page.At(1, 205).ch, 'L');
  EXPECT_EQ(d.page.At(2, 205).ch, '2');
  // Row 206 is past the page: nothing was written anywhere for it.
  EXPECT_EQ(d.page.Cell(kTextPageCells - 1).ch, 0);
}

TEST(FileDisplay, StopsWithinALineOnceTheLimitIsPassed) {
  // One line of 17000 characters in pieces of 2: the drawing stops at the
  // first piece that wraps past row 205, not at the end of the line.
  std::string line;
  for (int i = 0; i < 8500; ++i) line += "x ";
  Drawn d(line + "\r\n");
  EXPECT_EQ(d.ansi.lineCount(), 206);
  EXPECT_EQ(d.ansi.row(), 206);
}

}  // namespace
}  // namespace zl::viewer
