#include "tools/datac/ansi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/datac/error.h"

namespace zl::datac {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

Canvas Draw(const std::string& s, int rows = 25) {
  const auto bytes = Bytes(s);
  return DrawAnsi(bytes, rows, "art.ans");
}

struct Expect {
  int column, row;
  uint8_t ch, attr;
};

struct DrawCase {
  const char* name;
  std::string input;
  std::vector<Expect> cells;
};

TEST(AnsiDraw, SequencesPlaceAndColourCells) {
  const std::vector<DrawCase> cases = {
      {"default colour is grey on black", "ab", {{1, 1, 'a', 0x07}, {2, 1, 'b', 0x07}}},
      {"bold is the bright bit, colours in ANSI order", "\x1b[0;1;33;44mx", {{1, 1, 'x', 0x1E}}},
      {"bright stays over a colour change", "\x1b[1;36m\x1b[31mx", {{1, 1, 'x', 0x0C}}},
      {"blink is bit 7", "\x1b[5;32mx\x1b[0my", {{1, 1, 'x', 0x82}, {2, 1, 'y', 0x07}}},
      {"reverse swaps the colours, keeps bright", "\x1b[1;31;42m\x1b[7mx", {{1, 1, 'x', 0x4A}}},
      {"empty SGR resets", "\x1b[1;44m\x1b[mx", {{1, 1, 'x', 0x07}}},
      {"cursor position", "\x1b[3;5Hx\x1b[;7Hy\x1b[2;99Hz", {{5, 3, 'x', 7}, {7, 1, 'y', 7}, {80, 2, 'z', 7}}},
      {"f positions like H", "\x1b[4;2fx", {{2, 4, 'x', 7}}},
      {"forward and back", "AB\x1b[5Cx\x1b[99Dy\x1b[99Cz", {{8, 1, 'x', 7}, {1, 1, 'y', 7}, {80, 1, 'z', 7}}},
      {"up stops at row 1, down moves", "\x1b[5;1H\x1b[9Ax\x1b[2By", {{1, 1, 'x', 7}, {2, 3, 'y', 7}}},
      {"CR and LF keep the colours", "\x1b[44mab\r\ncd", {{1, 2, 'c', 0x17}, {2, 2, 'd', 0x17}}},
      {"save and restore", "a\x1b[s\x1b[10;10Hb\x1b[uc", {{2, 1, 'c', 7}, {10, 10, 'b', 7}}},
      {"control codes are characters", "\x01\x18\x1a", {{1, 1, 1, 7}, {2, 1, 24, 7}}},
      {"high bytes are characters", "\xdb\xb0", {{1, 1, 0xDB, 7}, {2, 1, 0xB0, 7}}},
      {"wrap after column 80", std::string(80, '-') + "Z", {{80, 1, '-', 7}, {1, 2, 'Z', 7}}},
      {"question mark 7h is accepted", "\x1b[?7hx", {{1, 1, 'x', 7}}},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Canvas canvas = Draw(c.input);
    for (const Expect& e : c.cells) {
      const Cell& got = canvas.at(e.column, e.row);
      EXPECT_TRUE(got.drawn) << "column " << e.column << " row " << e.row;
      EXPECT_EQ(got.ch, e.ch) << "column " << e.column << " row " << e.row;
      EXPECT_EQ(got.attr, e.attr) << "column " << e.column << " row " << e.row;
    }
  }
}

TEST(AnsiDraw, MovingTheCursorDrawsNothing) {
  const Canvas canvas = Draw("a\x1b[5Cb\x1b[3;1H");
  EXPECT_TRUE(canvas.at(1, 1).drawn);
  for (int c = 2; c <= 6; ++c) EXPECT_FALSE(canvas.at(c, 1).drawn) << c;
  EXPECT_TRUE(canvas.at(7, 1).drawn);
  EXPECT_FALSE(canvas.at(1, 3).drawn);
}

TEST(AnsiDraw, ClearsBlankCellsInTheCurrentColour) {
  // Row 2 holds "abcdef"; each clear starts from the cursor at column 3.
  const std::string row2 = "\x1b[2;1Habcdef\x1b[2;3H\x1b[41m";
  {
    const Canvas c = Draw(row2 + "\x1b[K", 3);
    EXPECT_EQ(c.at(2, 2).ch, 'b');
    EXPECT_EQ(c.at(3, 2), (Cell{32, 0x47, true}));
    EXPECT_EQ(c.at(80, 2), (Cell{32, 0x47, true}));
    EXPECT_FALSE(c.at(1, 3).drawn);
  }
  {
    const Canvas c = Draw(row2 + "\x1b[1K", 3);
    EXPECT_EQ(c.at(1, 2), (Cell{32, 0x47, true}));
    EXPECT_EQ(c.at(3, 2), (Cell{32, 0x47, true}));
    EXPECT_EQ(c.at(4, 2).ch, 'd');
    EXPECT_FALSE(c.at(80, 2).drawn);
  }
  {
    const Canvas c = Draw(row2 + "\x1b[J", 3);
    EXPECT_EQ(c.at(2, 2).ch, 'b');
    EXPECT_EQ(c.at(3, 2).ch, 32);
    EXPECT_EQ(c.at(80, 3), (Cell{32, 0x47, true}));
    EXPECT_FALSE(c.at(1, 1).drawn);
  }
  {
    // ESC[2J blanks everything and homes the cursor.
    const Canvas c = Draw(row2 + "\x1b[2Jx", 3);
    EXPECT_EQ(c.at(1, 1), (Cell{'x', 0x47, true}));
    EXPECT_EQ(c.at(4, 2), (Cell{32, 0x47, true}));
    EXPECT_EQ(c.at(80, 3), (Cell{32, 0x47, true}));
  }
}

TEST(AnsiSource, SplitsOffSauceCommentsAndEndOfFile) {
  std::vector<uint8_t> sauce(kSauceSize, ' ');
  std::copy_n("SAUCE00My title", 15, sauce.begin());
  sauce[104] = 1;  // one comment line
  std::string comment = "COMNT" + std::string(64, 'c');
  std::vector<uint8_t> file = Bytes("art\x1a");
  file.insert(file.end(), comment.begin(), comment.end());
  file.insert(file.end(), sauce.begin(), sauce.end());

  const AnsiSource split = SplitAnsiFile(file);
  EXPECT_EQ(split.art, Bytes("art"));
  ASSERT_TRUE(split.sauce.has_value());
  EXPECT_TRUE(std::equal(sauce.begin(), sauce.end(), split.sauce->begin()));

  // Without a record: everything after the first byte 26 is dropped.
  const AnsiSource plain = SplitAnsiFile(Bytes("ab\x1a" "cd"));
  EXPECT_EQ(plain.art, Bytes("ab"));
  EXPECT_FALSE(plain.sauce.has_value());

  // "SAUCE00" anywhere but at 128 bytes from the end is art.
  const AnsiSource early = SplitAnsiFile(Bytes("SAUCE00 is text"));
  EXPECT_FALSE(early.sauce.has_value());
  EXPECT_EQ(early.art.size(), 15u);
}

TEST(AnsiDraw, BadInputNamesItsPlace) {
  struct ErrorCase {
    std::string input;
    int rows, line, column;
    const char* says;
  };
  const std::vector<ErrorCase> cases = {
      {"ab\x1b[5n", 25, 1, 3, "unsupported escape sequence ESC[5n"},
      {"x\r\n  \x1bX", 25, 2, 3, "unknown escape sequence"},
      {"\x1b[12", 25, 1, 1, "unfinished escape sequence"},
      {"\x1b", 25, 1, 1, "end of the file"},
      {"a\tb", 25, 1, 2, "TAB"},
      {"ok\r\n\r\n\r\nzz", 3, 4, 1, "row 4, outside the 3 rows"},
      {"\x1b[3;1H" + std::string(80, '=') + "!", 3, 1, 87, "outside the 3 rows"},
      {"\x1b[38;5;3m", 25, 1, 1, "unsupported colour code 38"},
      {"\x1b[?25l", 25, 1, 1, "unsupported escape sequence"},
      {"\x1b[3J", 25, 1, 1, "unsupported clear mode"},
      {"\x1b[1 q", 25, 1, 1, "malformed"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.input);
    try {
      Draw(c.input, c.rows);
      ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
      EXPECT_EQ(e.file(), "art.ans");
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.column(), c.column);
      EXPECT_NE(e.message().find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace zl::datac
