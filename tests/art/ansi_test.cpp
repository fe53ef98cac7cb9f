/*
 * Feeds byte strings to AnsiInterpreter and checks what reaches the TextPage, the cursor, the line
 * count and the console's attribute. Cases that need one Write sit in a table run by a
 * parameterised test: set the attribute, place the cursor, write, compare. Cases that need several
 * writes, or a look at the state between them, use a fixture that joins page, console and
 * interpreter. Screen positions count from 1, and the drawing colour is held in console.attr, so
 * tests set and read it there.
 */
#include "art/ansi.h"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>
#include <vector>

#include "tests/viewer/fakes.h"

namespace zl::viewer {
namespace {

using testing::FakeConsole;

// The low half of attr is the foreground and the high half the background, so 0x1E is colour 14 on
// colour 1. A row of 0, 0 in the table says that the cell was left untouched.
struct CellIs {
  int column, row;
  uint8_t ch, attr;
};

struct Case {
  const char* name;
  int startColumn, startRow;  // where the cursor starts (MoveTo)
  uint8_t startAttr;
  std::string input;
  std::vector<CellIs> cells;  // cells that must hold these values
  int column, row;            // the cursor afterwards
  // Unset means not checked. Cases are filled by position, so one that gives attr must put
  // something here first.
  std::optional<int> lineCount = std::nullopt;
  std::optional<uint8_t> attr = std::nullopt;  // the console's attribute afterwards
};
// GoogleTest finds this by argument lookup and prints a failing case by its name instead of its
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }


std::string Esc(const std::string& s) { return "\x1b[" + s; }

class AnsiTable : public ::testing::TestWithParam<Case> {};

TEST_P(AnsiTable, Cells) {
  const Case& c = GetParam();
  TextPage page;
  FakeConsole console(page);
  console.attr = c.startAttr;
  AnsiInterpreter ansi(page, console);
  ansi.MoveTo(uint8_t(c.startColumn), uint8_t(c.startRow));
  ansi.Write(c.input);
  for (const auto& cell : c.cells) {
    const TextCell got = page.At(cell.column, cell.row);
    EXPECT_EQ(got.ch, cell.ch) << "character at " << cell.column << "," << cell.row;
    EXPECT_EQ(got.attr, cell.attr) << "attribute at " << cell.column << "," << cell.row;
  }
  EXPECT_EQ(ansi.column(), c.column);
  EXPECT_EQ(ansi.row(), c.row);
  if (c.lineCount) {
    EXPECT_EQ(ansi.lineCount(), *c.lineCount);
  }
  if (c.attr) {
    EXPECT_EQ(console.attr, *c.attr);
  }
}

// ANSI numbers colours with red as 1 and blue as 4, attributes the other way round, so 41 gives
// background 4 (0x40). Code 1 sets bit 3 and later colour codes leave it: 1;36 gives 0x0B, then 31
// gives 0x0C. Codes apply left to right: in 1;;5 from 0x17, the 1 gives 0x1F, the empty number
// resets to 0x07 and 5 sets the top bit, 0x87.
const std::vector<Case> kCases = {
    // Cursor movement.
    {"ForwardAfterText", 1, 1, 7, "AB" + Esc("5C") + "x", {{1, 1, 'A', 7}, {2, 1, 'B', 7}, {8, 1, 'x', 7}}, 9, 1},
    {"ForwardClampsAt80", 10, 1, 7, Esc("99C"), {}, 80, 1},
    {"BackClampsAt1", 10, 4, 7, Esc("20D"), {}, 1, 4},
    {"UpClampsAt1", 5, 3, 7, Esc("5A"), {}, 5, 1},
    {"UpWithoutNumberIsOne", 5, 3, 7, Esc("A"), {}, 5, 2},
    {"DownBelowScreenGoesTo25", 5, 30, 7, Esc("B"), {}, 5, 25},
    {"Position", 5, 5, 7, Esc("10;20H"), {}, 20, 10},
    {"PositionClamps", 5, 5, 7, Esc("40;90f"), {}, 80, 25},
    {"PositionEmptyRow", 5, 5, 7, Esc(";5H"), {}, 5, 1},
    {"PositionRowOnly", 5, 5, 7, Esc("7H"), {}, 1, 7},
    {"HugeNumbersSaturate", 10, 10, 7, Esc("99999C") + Esc("99999A"), {}, 80, 1},
    {"HugePositionRow", 3, 3, 7, Esc("4000000;2H"), {}, 2, 25},
    // Colours.
    {"BlackOnRedThenReverse", 1, 1, 7, Esc("30;41m") + "a" + Esc("7m") + "b", {{1, 1, 'a', 0x40}, {2, 1, 'b', 0x04}}, 3, 1},
    {"IntensityStays", 1, 1, 7, Esc("1;36m") + Esc("31m") + "z", {{1, 1, 'z', 0x0C}}, 2, 1},
    {"EmptyIsReset", 1, 1, 0x9E, Esc("m") + "z", {{1, 1, 'z', 0x07}}, 2, 1},
    {"LeftToRight", 1, 1, 7, Esc("0;1;33;44m") + "z", {{1, 1, 'z', 0x1E}}, 2, 1},
    {"TrailingSemicolonAddsNothing", 1, 1, 0x0F, Esc("41;m") + "z", {{1, 1, 'z', 0x4F}}, 2, 1},
    {"LoneSemicolonIsZero", 1, 1, 0x4F, Esc(";m") + "z", {{1, 1, 'z', 0x07}}, 2, 1},
    {"InnerEmptyIsZero", 1, 1, 0x17, Esc("1;;5m") + "z", {{1, 1, 'z', 0x87}}, 2, 1},
    {"BlinkThenResetClearsIt", 1, 1, 7, Esc("5m") + "a" + Esc("0m") + "b", {{1, 1, 'a', 0x87}, {2, 1, 'b', 0x07}}, 3, 1},
    {"ReverseKeepsBlinkLosesBright", 1, 1, 0x9C, Esc("7m") + "z", {{1, 1, 'z', 0xC1}}, 2, 1},
    {"YellowAndWhiteBackgrounds", 1, 1, 7, Esc("43m") + "a" + Esc("47m") + "b", {{1, 1, 'a', 0x67}, {2, 1, 'b', 0x77}}, 3, 1},
    {"UnknownCodeIgnored", 1, 1, 0x1E, Esc("4;38;99m") + "z", {{1, 1, 'z', 0x1E}}, 2, 1},
    // Clearing.
    {"ClearToEndOfRow", 5, 2, 0x1F, Esc("K"), {{4, 2, 0, 0}, {5, 2, 32, 0x1F}, {80, 2, 32, 0x1F}, {1, 3, 0, 0}}, 5, 2, 0},
    {"ClearScreenHomes", 30, 40, 0x07, Esc("2J"), {{1, 1, 32, 7}, {80, 25, 32, 7}, {1, 26, 0, 0}}, 1, 1, 0},
    // Control characters.
    {"TabStops", 1, 1, 7, "\t", {}, 8, 1, 0},
    {"TabFromEight", 8, 1, 7, "\t", {}, 16, 1},
    {"TabNearEnd", 75, 1, 7, "\t", {}, 80, 1},
    {"TabAt80Stays", 80, 1, 7, "\t", {}, 80, 1},
    {"BackspaceBlanks", 5, 1, 0x1E, "\b", {{4, 1, 32, 0x1E}}, 4, 1, 1},
    {"BackspaceWrapsUp", 1, 3, 0x1E, "\b", {{80, 2, 32, 0x1E}}, 80, 2, 2},
    {"BackspaceAtHome", 1, 1, 0x1E, "\b", {{1, 1, 0, 0}}, 1, 1, 1},
    {"LineFeedKeepsColumn", 7, 4, 0x47, "\n", {}, 7, 5, 5, 0x07},
    {"CarriageReturnBlackBackground", 7, 4, 0x4E, "\r", {}, 1, 4, 4, 0x0E},
    {"CrLfThenTextInOldForeground", 9, 2, 0x4E, "\r\nq", {{1, 3, 'q', 0x0E}}, 2, 3, 3},
    {"VerticalTabHomes", 7, 9, 0x4E, "\v", {}, 1, 1, 1, 0x4E},
    {"FormFeedHomesWithoutClearing", 7, 9, 0x4E, "\f", {}, 1, 1, 1, 0x0E},
    {"WrapAfterColumn80", 1, 25, 7, std::string(80, 'w'), {{80, 25, 'w', 7}}, 1, 26, 26},
    {"ControlBytesAreGlyphs", 1, 1, 7, std::string("\x01\x00\x1a\xff", 4), {{1, 1, 1, 7}, {2, 1, 0, 7}, {3, 1, 26, 7}, {4, 1, 255, 7}}, 5, 1},
    // Sequence endings.
    {"QuestionMarkIgnored", 1, 1, 7, Esc("?7h") + "a", {{1, 1, 'a', 7}}, 2, 1},
    {"EscapeThenOtherDropsIt", 1, 1, 7, "\x1bxy", {{1, 1, 'y', 7}}, 2, 1},
    {"EscapeInsideSequenceEndsIt", 1, 1, 7, Esc("31") + "\x1b[0m" + "a", {{1, 1, '[', 7}, {2, 1, '0', 7}, {3, 1, 'm', 7}, {4, 1, 'a', 7}}, 5, 1},
    {"SpaceEndsSequenceRestIsText", 1, 1, 7, Esc("1 2m"), {{1, 1, '2', 7}, {2, 1, 'm', 7}}, 3, 1},
    {"OtherFinalHasNoEffect", 4, 4, 7, Esc("3Lz"), {{4, 4, 'z', 7}}, 5, 4},
    // Save and restore.
    {"SaveRestore", 12, 7, 7, Esc("s") + Esc("1;1H") + "a" + Esc("u") + "b", {{1, 1, 'a', 7}, {12, 7, 'b', 7}}, 13, 7},
    {"ColumnZeroIsEndOfRowAbove", 0, 3, 7, "c", {{80, 2, 'c', 7}}, 1, 3},
};

// These names become part of the test names, so each must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Ansi, AnsiTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Interpreter fixture for the cases that need more than one call.
struct Interp {
  // Members are initialised in this order, and console and ansi are constructed from the members
  // above them, so the order must stay.
  TextPage page;
  FakeConsole console{page};
  AnsiInterpreter ansi{page, console};
};

TEST(Ansi, ClearScreenKeepsRowsBelowTheScreenAndLineCount) {
  Interp t;
  t.ansi.MoveTo(1, 1);
  for (int r = 0; r < 40; ++r) t.ansi.Write("row\r\n");
  ASSERT_EQ(t.ansi.lineCount(), 41);  // the last LF moved to row 41
  t.ansi.Write("\x1b[2J");
  // The console is told once, while in the page only rows 1 to 25 are blanked; row 26 still holds
  // its text.
  EXPECT_EQ(t.console.clears, 1);
  EXPECT_EQ(t.page.At(1, 25).ch, 32);
  EXPECT_EQ(t.page.At(1, 26).ch, 'r');
  EXPECT_EQ(t.page.At(1, 40).ch, 'r');
  EXPECT_EQ(t.ansi.lineCount(), 41);
}

TEST(Ansi, BellSoundsTheSpeaker) {
  Interp t;
  t.ansi.MoveTo(1, 1);
  t.ansi.Write("\a");
  EXPECT_EQ(t.console.calls, (std::vector<std::string>{"beep 2000 75"}));
  EXPECT_EQ(t.ansi.column(), 1);
  // A bell leaves the cursor alone but is still a put byte, so it counts row 1.
  EXPECT_EQ(t.ansi.lineCount(), 1);
}

TEST(Ansi, SequenceCarriesOverBetweenWrites) {
  Interp t;
  t.ansi.MoveTo(1, 1);
  t.ansi.Write("\x1b[3");
  // The "3" is kept along with the state, so the next write completes 31 and not 1.
  EXPECT_EQ(t.ansi.state(), AnsiInterpreter::State::kCsi);
  t.ansi.Write("1mR");
  EXPECT_EQ(t.page.At(1, 1).attr, 0x04);
}

TEST(Ansi, OverlongParametersKeepTheFirst255) {
  // 254 zeros and "31": only "3" of the last number fits, and 3 is no code.
  Interp t;
  t.ansi.MoveTo(1, 1);
  t.ansi.Write("\x1b[" + std::string(254, '0') + "31mX");
  EXPECT_EQ(t.page.At(1, 1), (TextCell{'X', 0x07}));
  // With one zero fewer, 253 zeros and both digits make exactly 255 characters, so 31 is read
  // whole and sets red.
  t.ansi.Write("\x1b[" + std::string(253, '0') + "31mY");
  EXPECT_EQ(t.page.At(2, 1), (TextCell{'Y', 0x04}));
}

TEST(Ansi, SavedRowIsOneByte) {
  // Row 256 is saved as 0: restoring puts the cursor above the page, where
  // writes are dropped until the column wraps to row 1.
  Interp t;
  t.ansi.setColumn(80);
  t.ansi.setRow(256);
  t.ansi.Write("\x1b[s");
  t.ansi.MoveTo(5, 5);
  // The "a" falls at column 80 of row 0 and is dropped, but still moves the cursor to column 1 of
  // row 1, where "b" lands.
  t.ansi.Write("\x1b[uab");
  EXPECT_EQ(t.ansi.row(), 1);
  EXPECT_EQ(t.ansi.column(), 2);
  EXPECT_EQ(t.page.At(1, 1).ch, 'b');
  // Starts at 1 because cell 0 is column 1 of row 1, which holds the "b".
  for (int i = 1; i < kTextPageCells; ++i) ASSERT_EQ(t.page.Cell(i), TextCell{}) << "cell " << i;
}

TEST(Ansi, RestoreBeforeAnySaveIsColumnZeroRowZero) {
  Interp t;
  t.ansi.MoveTo(9, 9);
  // The "x" has no cell to go to, yet it still advances the column from 0 to 1.
  t.ansi.Write("\x1b[ux");
  EXPECT_EQ(t.ansi.column(), 1);
  EXPECT_EQ(t.ansi.row(), 0);
  for (int i = 0; i < kTextPageCells; ++i) ASSERT_EQ(t.page.Cell(i), TextCell{}) << "cell " << i;
}

TEST(Ansi, WritesPastThePageAreDropped) {
  Interp t;
  // Cell (205 - 1) * 80 + 63 = 16383 is the last one, so the page ends partway through row 205.
  t.ansi.MoveTo(64, 205);
  t.ansi.Write("ab");  // the last cell of the page, then one past it
  EXPECT_EQ(t.page.Cell(kTextPageCells - 1).ch, 'a');
  t.ansi.setRow(900);
  t.ansi.setColumn(1);
  // Clearing, printing and backspacing all run off the page here; the line count still follows the
  // cursor's row.
  t.ansi.Write("\x1b[Kzz\b");
  EXPECT_EQ(t.page.Cell(kTextPageCells - 1).ch, 'a');
  EXPECT_EQ(t.ansi.lineCount(), 900);
}

TEST(Ansi, LineCountOnlyFromPutBytes) {
  // TAB and sequences move the cursor without counting; the next put byte
  // counts the row it leaves the cursor in.
  Interp t;
  t.ansi.MoveTo(1, 1);
  t.ansi.Write("\x1b[20B\t");
  EXPECT_EQ(t.ansi.lineCount(), 0);
  // The vertical tab moves home before the row is counted, so row 21 never shows in the count.
  t.ansi.Write("\x0b");
  EXPECT_EQ(t.ansi.lineCount(), 1);
  t.ansi.Write("\x1b[30;1H\x1b[s\x1b[u");
  EXPECT_EQ(t.ansi.lineCount(), 1);
  // Row 30 was clamped to 25, and the carriage return is the first put byte since, so it counts
  // 25.
  t.ansi.Write("\r");
  EXPECT_EQ(t.ansi.lineCount(), 25);
}

}  // namespace
}  // namespace zl::viewer
