// The viewer's pictures against the cells the program and its users rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display.h"
#include "tests/viewer/fakes.h"
#include "viewer/end_screen.h"
#include "viewer/logo_screen.h"
#include "viewer/music_screen.h"
#include "viewer/viewer_font.h"

namespace zl::viewer {
namespace {

TextCell LogoCell(int column, int row) {
  const size_t i = size_t((row - 1) * 80 + (column - 1)) * 2;
  return TextCell{LogoScreen[i], LogoScreen[i + 1]};
}

struct Decoded {
  testing::NullHost host;
  Machine m{host};
  explicit Decoded(const auto& packed) {
    m.page.Fill(0);
    Display(m).UnpackScreen(packed.data(), 0, uint16_t(packed.size()));
  }
  TextCell At(int column, int row) const { return m.page.At(column, row); }
};

// Offsets of the codes 27 to 31 (blink toggle, ignored) in a packed stream,
// skipping the operands of codes 25 and 26.
std::vector<size_t> OddCodes(const auto& packed) {
  std::vector<size_t> found;
  for (size_t i = 0; i < packed.size(); ++i) {
    if (packed[i] == 25) ++i;
    else if (packed[i] == 26) i += 2;
    else if (packed[i] >= 27 && packed[i] <= 31) found.push_back(i);
  }
  return found;
}

TEST(ViewerData, Sizes) {
  EXPECT_EQ(LogoScreen.size(), 4000u);
  EXPECT_EQ(MusicScreen.size(), 96u);
  EXPECT_EQ(EndScreen.size(), 735u);
  EXPECT_EQ(ViewerFont.size(), 4096u);
}

TEST(ViewerData, LogoHeadingsAndFrame) {
  // Each heading in the colours 8, 5, 14 ... 5, 8 from its ends inwards.
  struct {
    int column;
    std::string word;
    std::string colours;
  } headings[] = {{4, "filename", "\x08\x05\x0e\x0e\x0e\x0e\x05\x08"},
                  {19, "title", "\x08\x05\x0e\x05\x08"},
                  {58, "author", "\x08\x05\x0e\x0e\x05\x08"}};
  for (const auto& h : headings) {
    for (size_t i = 0; i < h.word.size(); ++i) {
      EXPECT_EQ(LogoCell(h.column + int(i), 16), (TextCell{uint8_t(h.word[i]), uint8_t(h.colours[i])}))
          << h.word << " " << i;
    }
  }
  auto frame = [](int column, int row, uint8_t ch) {
    EXPECT_EQ(LogoCell(column, row), (TextCell{ch, 0x08})) << column << "," << row;
  };
  frame(1, 17, 214);
  frame(2, 17, 203);
  for (int c = 3; c <= 78; ++c) frame(c, 17, 205);
  frame(79, 17, 203);
  frame(80, 17, 183);
  for (int r = 18; r <= 23; ++r) {
    for (int c : {1, 2, 79, 80}) frame(c, r, 186);
    for (int c = 3; c <= 78; ++c) EXPECT_EQ(LogoCell(c, r).ch, 32) << c << "," << r;
  }
  EXPECT_EQ(LogoCell(1, 24).ch, 32);
  frame(2, 24, 200);
  for (int c = 3; c <= 78; ++c) frame(c, 24, 205);
  frame(79, 24, 188);
  EXPECT_EQ(LogoCell(80, 24).ch, 32);
  for (int c : {1, 2, 3, 4, 5, 76, 77, 78, 79, 80}) EXPECT_EQ(LogoCell(c, 25).ch, 248) << c;
  EXPECT_NE(LogoCell(6, 25).ch, 248);
  EXPECT_NE(LogoCell(75, 25).ch, 248);
}

TEST(ViewerData, LogoArtIsInRowsTwoToFourteen) {
  int blocks = 0;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const uint8_t ch = LogoCell(c, r).ch;
      const bool block = ch == 219 || ch == 220 || ch == 223 || (ch >= 176 && ch <= 178);
      if (block) {
        EXPECT_TRUE(r >= 2 && r <= 14) << c << "," << r;
        ++blocks;
      }
    }
  }
  EXPECT_GT(blocks, 200);
  EXPECT_EQ(LogoCell(1, 15), (TextCell{32, 0}));
}

TEST(ViewerData, MusicNoticeCells) {
  Decoded d(MusicScreen);
  auto is = [&](int column, int row, uint8_t ch, uint8_t attr) {
    EXPECT_EQ(d.At(column, row), (TextCell{ch, attr})) << column << "," << row;
  };
  for (int row : {1, 2}) {
    for (int c = 1; c <= 3; ++c) is(c, row, 214, 7);
    is(4, row, 196, 7);
    is(24, row, 196, 7);
    for (int c = 25; c <= 27; ++c) is(c, row, 189, 7);
    EXPECT_EQ(d.At(28, row), TextCell{}) << row;
  }
  for (int c = 5; c <= 8; ++c) is(c, 1, 32, 7);
  const std::string line1 = "playing rad    ";
  const uint8_t colours1[] = {4, 12, 12, 8, 8, 8, 8, 8, 4, 12, 8, 8, 8, 8, 8};
  for (size_t i = 0; i < line1.size(); ++i) is(9 + int(i), 1, uint8_t(line1[i]), colours1[i]);
  is(5, 2, 32, 7);
  const std::string line2 = "hit enter to stop ";
  const uint8_t colours2[] = {4, 12, 8, 8, 4, 12, 12, 8, 8, 8, 4, 12, 12, 4, 12, 12, 8, 8};
  for (size_t i = 0; i < line2.size(); ++i) is(6 + int(i), 2, uint8_t(line2[i]), colours2[i]);
  for (int i = 2 * 80; i < kTextPageCells; ++i) ASSERT_EQ(d.m.page.Cell(i), TextCell{}) << i;
  // Only codes 0 to 26 in the stream.
  EXPECT_TRUE(OddCodes(MusicScreen).empty());
}

TEST(ViewerData, EndScreenLayout) {
  Decoded d(EndScreen);
  const std::string prompt = "hit enter";
  const uint8_t colours[] = {4, 12, 8, 8, 4, 12, 12, 8, 8};
  for (size_t i = 0; i < prompt.size(); ++i) {
    EXPECT_EQ(d.At(30 + int(i), 17), (TextCell{uint8_t(prompt[i]), colours[i]})) << i;
  }
  // Rows 1 to 15 hold the logo with two credit lines at rows 11 and 12;
  // row 16 and the rest of row 17 are empty.
  auto rowHasText = [&](int row) {
    for (int c = 1; c <= 80; ++c) {
      const uint8_t ch = d.At(c, row).ch;
      if (ch != 0 && ch != 32) return true;
    }
    return false;
  };
  EXPECT_TRUE(rowHasText(2));
  EXPECT_TRUE(rowHasText(11));
  EXPECT_TRUE(rowHasText(12));
  EXPECT_FALSE(rowHasText(16));
  for (int c = 1; c <= 80; ++c) {
    const uint8_t ch = d.At(c, 17).ch;
    EXPECT_TRUE((c >= 30 && c <= 38) || ch == 0 || ch == 32) << c;
  }
  for (int i = 17 * 80; i < kTextPageCells; ++i) ASSERT_EQ(d.m.page.Cell(i), TextCell{}) << i;
  // The art fills the stream but for its last byte, the one ignored code 28.
  EXPECT_EQ(OddCodes(EndScreen), std::vector<size_t>{EndScreen.size() - 1});
  EXPECT_EQ(EndScreen.back(), 28);
}

TEST(ViewerData, FontKeepsTheLineDrawingCharacters) {
  // The frame and block characters are where code page 437 has them: the
  // full block is all ink, the upper half block ink in its top half only.
  for (int line = 0; line < 16; ++line) EXPECT_EQ(ViewerFont[219 * 16 + line], 0xFF) << line;
  for (int line = 0; line < 16; ++line) EXPECT_EQ(ViewerFont[223 * 16 + line] != 0, line < 8) << line;
  // The double vertical line has ink on every scan line.
  for (int line = 0; line < 16; ++line) EXPECT_NE(ViewerFont[186 * 16 + line], 0) << line;
}

}  // namespace
}  // namespace zl::viewer
