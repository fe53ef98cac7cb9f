#include "render/frame.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <tuple>

namespace zl {
namespace {

using Rgb = std::tuple<int, int, int>;

// A display state of our own: every glyph line k of code c is a pattern that
// tells c and k apart, cell height 16, blink off unless a test sets it.
struct RenderFixture : ::testing::Test {
  std::unique_ptr<TextPage> page = std::make_unique<TextPage>();
  std::unique_ptr<VgaState> vga = std::make_unique<VgaState>();
  Frame frame;

  void SetUp() override {
    for (int c = 0; c < 256; ++c)
      for (int k = 0; k < 32; ++k) vga->font[size_t(c * 32 + k)] = Pattern(uint8_t(c), k);
    vga->setCellHeight(16);
    vga->setDisplayHeight(400);
    vga->setCursorShape(0x20, 0);  // off
    vga->attrModeControl = 0x04;   // line graphics on, blink off
    // Distinct DAC colours on the entries the 16 text colours use.
    for (int i = 0; i < 16; ++i) vga->dac[kTextColourMap[size_t(i)]] = DacEntry{uint8_t(i * 4), uint8_t(63 - i), uint8_t(i)};
  }
  static uint8_t Pattern(uint8_t c, int k) { return uint8_t((c * 37 + k * 11) ^ (k << 3)); }
  void Render(uint64_t timeUs = 0, int cellWidth = 9) { RenderFrame(*page, *vga, timeUs, {cellWidth}, frame); }
  Rgb At(int x, int y) const {
    const size_t i = (size_t(y) * size_t(frame.width) + size_t(x)) * 4;
    EXPECT_EQ(frame.rgba[i + 3], 255);
    return {frame.rgba[i], frame.rgba[i + 1], frame.rgba[i + 2]};
  }
  Rgb Colour(int textColour) const {
    const DacEntry& e = vga->dac[kTextColourMap[size_t(textColour)]];
    return {DacTo8Bit(e.r), DacTo8Bit(e.g), DacTo8Bit(e.b)};
  }
  // Expects the 8 (or 9) pixels of screen cell column `col` on frame line `y`
  // to show `bits` in colours fg on bg.
  void ExpectCellLine(int col, int y, uint8_t bits, int fg, int bg, int cellWidth = 9) {
    for (int k = 0; k < 8; ++k)
      ASSERT_EQ(At(col * cellWidth + k, y), Colour((bits >> (7 - k)) & 1 ? fg : bg)) << "col " << col << " y " << y << " k " << k;
  }
};

TEST(DacWidening, SixBitsToEight) {
  EXPECT_EQ(DacTo8Bit(0), 0);
  EXPECT_EQ(DacTo8Bit(1), 4);
  EXPECT_EQ(DacTo8Bit(32), 130);
  EXPECT_EQ(DacTo8Bit(42), 170);
  EXPECT_EQ(DacTo8Bit(63), 255);
}

TEST_F(RenderFixture, GlyphBitsInForegroundAndBackgroundColours) {
  page->SetCell(0, {'A', 0x1E});
  page->SetCell(81, {'z', 0x4A});
  vga->attrPalette[14] = 0x3F;  // colour 14 through DAC entry 63, whatever it holds
  vga->dac[63] = DacEntry{1, 2, 3};
  Render();
  EXPECT_EQ(frame.width, 720);
  EXPECT_EQ(frame.height, 400);
  for (int k = 0; k < 16; ++k) {
    const uint8_t bits = Pattern('A', k);
    for (int b = 0; b < 8; ++b) {
      const Rgb want = (bits >> (7 - b)) & 1 ? Rgb{4, 8, 12} : Colour(1);
      ASSERT_EQ(At(b, k), want) << k << " " << b;
    }
    ExpectCellLine(1, 16 + k, Pattern('z', k), 10, 4);
  }
}

TEST_F(RenderFixture, NinthColumnRepeatsTheEighthOnlyForLineGraphics) {
  // Glyph lines that are all ones show whether column 9 copies column 8.
  for (int k = 0; k < 32; ++k) {
    vga->font[size_t(0xC4 * 32 + k)] = 0xFF;
    vga->font[size_t(0xB0 * 32 + k)] = 0xFF;
    vga->font[size_t(0xE0 * 32 + k)] = 0xFF;
  }
  page->SetCell(0, {0xC4, 0x1F});
  page->SetCell(1, {0xB0, 0x1F});
  page->SetCell(2, {0xE0, 0x1F});
  Render();
  EXPECT_EQ(At(8, 3), Colour(15));
  EXPECT_EQ(At(9 + 8, 3), Colour(1));
  EXPECT_EQ(At(18 + 8, 3), Colour(1));
  vga->attrModeControl = 0x00;  // line graphics off
  Render();
  EXPECT_EQ(At(8, 3), Colour(1));
  Render(0, 8);  // 8-pixel cells
  EXPECT_EQ(frame.width, 640);
  ExpectCellLine(1, 3, 0xFF, 15, 1, 8);
}

TEST_F(RenderFixture, DisplayStartAnyCellAndRowScanOffset) {
  for (int i = 0; i < 400; ++i) page->SetCell(i, {uint8_t(i), 0x07});
  vga->setDisplayStart(85);  // not a row start: each shown row begins 5 cells on
  vga->crtc[VgaState::kPresetRowScan] = 3;
  Render();
  ExpectCellLine(0, 0, Pattern(85, 3), 7, 0);   // first line shown: glyph line 3
  ExpectCellLine(2, 12, Pattern(87, 15), 7, 0);  // the first row is 13 lines tall
  ExpectCellLine(0, 13, Pattern(165, 0), 7, 0);  // then the next memory row, 80 cells on
  ExpectCellLine(79, 13 + 16, Pattern(uint8_t(245 + 79), 0), 7, 0);
}

// A logical line wider than the screen: each row starts the offset
// register's count of cells after the one above, and the display start pans.
TEST_F(RenderFixture, OffsetRegisterSetsTheRowStrideForPanning) {
  for (int i = 0; i < 2000; ++i) page->SetCell(i, {uint8_t(i), 0x07});
  vga->setRowCells(160);
  vga->setDisplayStart(3);  // three columns into a 160-column piece
  Render();
  ExpectCellLine(0, 0, Pattern(3, 0), 7, 0);
  ExpectCellLine(79, 0, Pattern(82, 0), 7, 0);
  ExpectCellLine(0, 16, Pattern(163, 0), 7, 0);  // the next row: 160 cells on
  ExpectCellLine(5, 32, Pattern(uint8_t(323 + 5), 0), 7, 0);
}

// The sequencer's 8-dot clock narrows the frame as the option does, and two
// character maps give 512 glyphs: attribute bit 3 picks map A, else map B.
TEST_F(RenderFixture, EightDotClockAndTwoCharacterMaps) {
  for (int c = 0; c < 256; ++c)
    for (int k = 0; k < 32; ++k) vga->font[VgaState::kMapBytes + size_t(c * 32 + k)] = uint8_t(~Pattern(uint8_t(c), k));
  page->SetCell(0, {'A', 0x07});
  page->SetCell(1, {'A', 0x0F});
  Render();
  EXPECT_EQ(frame.width, 720);
  ExpectCellLine(1, 2, Pattern('A', 2), 15, 0);  // one map for both: 256 glyphs

  vga->setEightDotClock(true);
  vga->setCharMaps(/*a=*/1, /*b=*/0);
  EXPECT_EQ(vga->charMapA(), 1);
  EXPECT_EQ(vga->charMapB(), 0);
  Render();
  EXPECT_EQ(frame.width, 640);
  ExpectCellLine(0, 2, Pattern('A', 2), 7, 0, 8);
  ExpectCellLine(1, 2, uint8_t(~Pattern('A', 2)), 15, 0, 8);

  // Map numbers use all three bits of each select field.
  vga->setCharMaps(6, 5);
  EXPECT_EQ(vga->charMapA(), 6);
  EXPECT_EQ(vga->charMapB(), 5);
  EXPECT_EQ(vga->seq[VgaState::kCharMapSelect], 0x39);  // b5 b4, then 10 and 01
}

TEST_F(RenderFixture, CellHeightAndDisplayHeight) {
  for (int i = 0; i < 200 * 80; ++i) page->SetCell(i, {uint8_t(i / 80), 0x70});
  vga->setCellHeight(14);
  vga->setDisplayHeight(392);
  Render();
  ExpectCellLine(0, 27 * 14 + 13, Pattern(27, 13), 0, 7);  // row 28 ends at line 391
  for (int y = 392; y < 400; ++y)
    for (int x = 0; x < 720; x += 37) ASSERT_EQ(At(x, y), Rgb(0, 0, 0)) << y;
  // Small cells (the height effect): more rows of the page come into view.
  vga->setCellHeight(2);
  vga->setDisplayHeight(400);
  Render();
  ExpectCellLine(0, 398, Pattern(199, 0), 0, 7);
  ExpectCellLine(0, 399, Pattern(199, 1), 0, 7);
}

TEST_F(RenderFixture, PresetAboveTheMaximumScanLineRunsTheCounterRound) {
  // Cell height 14 with a preset of 15 (a 16-line scroll step): the counter
  // runs 15..31, wraps to 0 and ends the first row at 13.
  for (int i = 0; i < 160; ++i) page->SetCell(i, {uint8_t(i < 80 ? 'a' : 'b'), 0x07});
  vga->setCellHeight(14);
  vga->crtc[VgaState::kPresetRowScan] = 15;
  Render();
  ExpectCellLine(0, 0, Pattern('a', 15), 7, 0);
  ExpectCellLine(0, 16, Pattern('a', 31), 7, 0);
  ExpectCellLine(0, 17, Pattern('a', 0), 7, 0);
  ExpectCellLine(0, 30, Pattern('a', 13), 7, 0);
  ExpectCellLine(0, 31, Pattern('b', 0), 7, 0);
}

TEST_F(RenderFixture, CellsPastTheTextPageAreBlack) {
  page->Fill(0xFF);
  vga->setDisplayStart(16384 - 40);
  Render();
  ExpectCellLine(39, 0, Pattern(0xFF, 0), 15, 15);
  for (int x = 40 * 9; x < 720; ++x) ASSERT_EQ(At(x, 0), Colour(0));
}

TEST_F(RenderFixture, BlinkHidesTheForegroundAndLimitsTheBackground) {
  page->SetCell(0, {'B', 0xF9});
  vga->attrModeControl = 0x0C;
  const uint64_t frameUs = 1'000'000'000ull / kFramesPerThousandSeconds;
  struct Case {
    uint64_t frame;
    bool shown;
  } cases[] = {{0, true}, {15, true}, {16, false}, {31, false}, {32, true}, {80, false}};
  for (auto c : cases) {
    Render(FrameStartUs(c.frame) + frameUs / 2);
    ExpectCellLine(0, 5, c.shown ? Pattern('B', 5) : 0, 9, 7);
  }
  vga->attrModeControl = 0x04;  // no blink: bit 7 brightens the background
  Render(FrameStartUs(16));
  ExpectCellLine(0, 5, Pattern('B', 5), 9, 15);
}

TEST_F(RenderFixture, CursorLinesAtTheCursorLocationBlinking) {
  page->SetCell(80 * 2 + 4, {' ', 0x0C});
  for (int k = 0; k < 32; ++k) vga->font[size_t(' ' * 32 + k)] = 0;
  vga->setCursorLocation(80 * 2 + 4);
  vga->setCursorShape(13, 14);
  const int y0 = 2 * 16;
  Render(FrameStartUs(1));
  for (int k = 0; k < 16; ++k) ExpectCellLine(4, y0 + k, (k == 13 || k == 14) ? 0xFF : 0x00, 12, 0);
  EXPECT_EQ(At(4 * 9 + 8, y0 + 13), Colour(12));  // all nine columns
  Render(FrameStartUs(8));
  ExpectCellLine(4, y0 + 13, 0x00, 12, 0);
  Render(FrameStartUs(16));
  ExpectCellLine(4, y0 + 13, 0xFF, 12, 0);
  vga->setCursorShape(0x2D, 14);  // off bit
  Render(FrameStartUs(16));
  ExpectCellLine(4, y0 + 13, 0x00, 12, 0);
  vga->setCursorShape(14, 13);  // start past end: no cursor
  Render(FrameStartUs(16));
  ExpectCellLine(4, y0 + 13, 0x00, 12, 0);
  ExpectCellLine(4, y0 + 14, 0x00, 12, 0);
}

TEST_F(RenderFixture, FrameTimingIsSeventyHertz) {
  EXPECT_EQ(FrameAtUs(0), 0u);
  EXPECT_EQ(FrameAtUs(999'999), 70u);
  EXPECT_EQ(FrameAtUs(1'000'000), 70u);
  EXPECT_EQ(FrameAtUs(FrameStartUs(701)), 701u);
  EXPECT_EQ(FrameAtUs(FrameStartUs(701) - 1), 700u);
}

}  // namespace
}  // namespace zl
