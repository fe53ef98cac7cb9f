#include "display/display.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/console/fake_host.h"

namespace zl {
namespace {

using testing::FakeMachine;

struct DisplayFixture : ::testing::Test {
  FakeMachine fm;
  Machine& m = fm.m;
  Display d{m};

  void Unpack(const std::vector<uint8_t>& bytes, uint32_t destination = 0) {
    d.UnpackScreen(bytes.data(), destination, uint16_t(bytes.size()));
  }
  std::string Chars(int row, int from, int to) const {
    std::string s;
    for (int c = from; c <= to; ++c) s += char(m.page.At(c, row).ch);
    return s;
  }
};

// --- UnpackScreen ---------------------------------------------------------------

std::vector<uint8_t> Bytes(std::initializer_list<int> b) { return std::vector<uint8_t>(b.begin(), b.end()); }
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(DisplayFixture, UnpackCodes) {
  // Every case starts from a page of 'Q' in attribute 0x07; `cells` lists
  // (cell number, character, attribute) that must hold afterwards, and
  // `untouched` cells that must still hold the 'Q'.
  struct Cell {
    int cell;
    int ch, attr;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> packed;
    std::vector<Cell> cells;
    std::vector<int> untouched;
  };
  const std::vector<uint8_t> eighty(80, 'x'), forty(40, 'y');
  const std::vector<Case> cases = {
      {"empty", {}, {}, {0, 1}},
      {"worked example", Bytes({0x0F, 0x11, 0x41, 0x19, 0x02}),
       {{0, 'A', 0x1F}, {1, ' ', 0x1F}, {3, ' ', 0x1F}},
       {4}},
      {"one space", Bytes({0x19, 0x00}), {{0, ' ', 0x00}}, {1}},
      {"256 spaces", Bytes({0x19, 0xFF}), {{0, ' ', 0}, {255, ' ', 0}, {240, ' ', 0}}, {256}},
      {"run of a code value", Bytes({0x1A, 0x04, 0x18}), {{0, 24, 0}, {4, 24, 0}}, {5, 80}},
      {"two row codes", Bytes({0x18, 0x18, 0x41}), {{160, 'A', 0}}, {0, 80, 161}},
      {"full row then next", Concat(Concat(eighty, Bytes({0x18})), Bytes({'B'})), {{79, 'x', 0}, {80, 'B', 0}}, {81}},
      {"short row then next", Concat(Concat(forty, Bytes({0x18})), Bytes({'B'})), {{39, 'y', 0}, {80, 'B', 0}},
       {40, 79, 81}},
      {"blink toggled twice", Bytes({0x14, 0x1B, 0x1B, 'b'}), {{0, 'b', 0x40}}, {1}},
      {"blink kept by background", Bytes({0x1B, 0x12, 'c'}), {{0, 'c', 0xA0}}, {1}},
      {"foreground keeps background", Bytes({0x13, 0x0C, 0x05, 'e'}), {{0, 'e', 0x35}}, {1}},
      {"ignored codes", Bytes({0x1C, 0x1D, 0x1E, 0x1F, 'd'}), {{0, 'd', 0}}, {1}},
      {"cut inside a space run", Bytes({0x41, 0x19}), {{0, 'A', 0}}, {1}},
      {"cut inside a copy run", Bytes({0x1A, 0x03}), {}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < kTextPageCells; ++i) m.page.SetCell(i, TextCell{'Q', 0x07});
    Unpack(c.packed);
    for (const auto& want : c.cells)
      EXPECT_EQ(m.page.Cell(want.cell), (TextCell{uint8_t(want.ch), uint8_t(want.attr)})) << want.cell;
    for (int cell : c.untouched) EXPECT_EQ(m.page.Cell(cell), (TextCell{'Q', 0x07})) << cell;
  }
}

TEST_F(DisplayFixture, UnpackNeverReadsPastItsLength) {
  // The byte after the given length would be a run operand.
  const uint8_t source[] = {0x41, 0x19, 0x05, 0x1A, 0x02, 'z'};
  for (int i = 0; i < kTextPageCells; ++i) m.page.SetCell(i, TextCell{'Q', 0x07});
  d.UnpackScreen(source, 0, 2);
  EXPECT_EQ(m.page.Cell(0).ch, 'A');
  EXPECT_EQ(m.page.Cell(1), (TextCell{'Q', 0x07}));
  d.UnpackScreen(source + 3, 0, 2);
  EXPECT_EQ(m.page.Cell(0).ch, 'A');
}

TEST_F(DisplayFixture, UnpackRunsPastTheEndOfThePageAreDropped) {
  Unpack(Bytes({0x1A, 0xFF, 'w', 0x18, 'v'}), kTextPageBytes - 4);
  EXPECT_EQ(m.page.Cell(kTextPageCells - 2).ch, 'w');
  EXPECT_EQ(m.page.Cell(kTextPageCells - 1).ch, 'w');
  Unpack(Bytes({0x19, 0xFF}), 0xFFFFFF00u);
  EXPECT_EQ(m.page.Cell(0).ch, ' ');  // untouched: still the cleared screen
}

TEST_F(DisplayFixture, ShowImageCopiesOnlyItsRows) {
  m.page.Fill(0xEE);
  std::vector<uint8_t> image(4320);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7);
  d.ShowImage(image);
  for (size_t i = 0; i < image.size(); ++i) ASSERT_EQ(m.page.Byte(int64_t(i)), image[i]);
  EXPECT_EQ(m.page.Byte(4320), 0xEE);
}

// --- Palette ----------------------------------------------------------------------

void RandomDac(Machine& m, unsigned seed) {
  std::mt19937 rng(seed);
  for (auto& e : m.vga.dac) e = DacEntry{uint8_t(rng() % 64), uint8_t(rng() % 64), uint8_t(rng() % 64)};
}

TEST_F(DisplayFixture, DacEntriesKeepSixBits) {
  d.SetDacEntry(9, 70, 63, 0xC1);
  uint8_t r, g, b;
  d.GetDacEntry(9, r, g, b);
  EXPECT_EQ(r, 6);
  EXPECT_EQ(g, 63);
  EXPECT_EQ(b, 1);
}

TEST_F(DisplayFixture, WaitRetraceWaitsOutTheCurrentRetraceThenForTheNext) {
  d.WaitRetrace();
  EXPECT_EQ(fm.host.log, (std::vector<std::string>{"retrace off", "retrace on"}));
}

TEST_F(DisplayFixture, FadeOutFromAnyStateStepsEveryComponentDownOncePerFrame) {
  for (unsigned seed : {1u, 2u, 3u}) {
    RandomDac(m, seed);
    const auto start = m.vga.dac;
    int step = 0;
    bool stepwise = true;
    fm.host.onRetraceWait = [&](bool active) {
      if (!active) return;
      // At the start of step s every component of entries 1-255 is v - s (or 0).
      for (int i = 1; i < 256; ++i) {
        const auto want = [&](uint8_t v) { return uint8_t(v > step ? v - step : 0); };
        const DacEntry& e = m.vga.dac[size_t(i)];
        const DacEntry& s = start[size_t(i)];
        stepwise = stepwise && e == DacEntry{want(s.r), want(s.g), want(s.b)};
      }
      ++step;
    };
    fm.host.log.clear();
    d.FadeOut();
    EXPECT_TRUE(stepwise);
    EXPECT_EQ(fm.host.Count("retrace on"), 64);
    EXPECT_EQ(m.vga.dac[0], start[0]);
    for (int i = 1; i < 256; ++i) ASSERT_EQ(m.vga.dac[size_t(i)], DacEntry{}) << i;
    fm.host.onRetraceWait = nullptr;
    const auto faded = m.vga.dac;
    d.FadeOut();
    EXPECT_EQ(m.vga.dac, faded);
  }
}

TEST_F(DisplayFixture, FadeInClimbsToTheSavedPaletteAndLeavesHigherComponents) {
  RandomDac(m, 7);
  d.SavePalette();
  const auto saved = m.vga.dac;
  EXPECT_EQ(d.savedPalette(), saved);
  RandomDac(m, 8);
  const auto before = m.vga.dac;
  fm.host.log.clear();
  d.FadeIn();
  EXPECT_EQ(fm.host.Count("retrace on"), 64);
  for (size_t i = 0; i < 256; ++i) {
    const auto want = [](uint8_t now, uint8_t s) { return now >= s ? now : s; };
    ASSERT_EQ(m.vga.dac[i], (DacEntry{want(before[i].r, saved[i].r), want(before[i].g, saved[i].g),
                                      want(before[i].b, saved[i].b)}))
        << i;
  }
  // After a fade-out, entries 1-255 come back exactly; entry 0 was never lowered.
  d.FadeOut();
  d.FadeIn();
  for (size_t i = 1; i < 256; ++i) ASSERT_EQ(m.vga.dac[i], saved[i]) << i;
}

TEST_F(DisplayFixture, SaveAndRestoreWaitForNothing) {
  RandomDac(m, 11);
  const auto saved = m.vga.dac;
  d.SavePalette();
  RandomDac(m, 12);
  d.RestorePalette();
  EXPECT_EQ(m.vga.dac, saved);
  EXPECT_TRUE(fm.host.log.empty());
}

// --- Scrolling ---------------------------------------------------------------------

TEST_F(DisplayFixture, ScrollOffsetStartAndRowScan) {
  struct Case {
    uint16_t p, start;
    uint8_t offset;
  } cases[] = {{0, 0, 0},       {12, 0, 12},      {392, 1920, 8},        {432, 2160, 0}, {448, 2240, 0},
               {4, 0, 4},       {444, 2160, 12},  {65535, 65456, 15},    {13119, 65520, 15},
               {13120, 64, 0}};  // the product is cut to 16 bits
  for (auto c : cases) {
    m.vga.crtc[VgaState::kPresetRowScan] = 0x60;  // byte panning bits: cleared by the write
    std::vector<std::string> order;
    fm.host.onRetraceWait = [&](bool active) {
      order.push_back(std::string(active ? "on" : "off") + " start=" + std::to_string(m.vga.displayStart()) +
                      " scan=" + std::to_string(m.vga.crtc[VgaState::kPresetRowScan]));
    };
    d.SetScrollOffset(c.p);
    EXPECT_EQ(m.vga.displayStart(), c.start) << c.p;
    EXPECT_EQ(m.vga.crtc[VgaState::kPresetRowScan], c.offset) << c.p;
    // The start goes in before the retrace, the row scan inside it.
    const std::string s = std::to_string(c.start);
    EXPECT_EQ(order, (std::vector<std::string>{"on start=" + s + " scan=96",
                                               "off start=" + s + " scan=" + std::to_string(c.offset)}))
        << c.p;
  }
}

TEST_F(DisplayFixture, StepScroll) {
  struct Case {
    uint16_t p;
    int8_t step;
    uint8_t direction;
    uint16_t after;
    bool moves;
  } cases[] = {{100, 8, 0, 92, true},   {100, 8, 1, 108, true},    {100, 8, 2, 100, false},
               {100, 8, 255, 100, false}, {100, -8, 1, 92, true},   {4, 8, 0, 65532, true},
               {0, -16, 0, 16, true},   {65530, 16, 1, 10, true}};
  for (auto c : cases) {
    m.vga.setDisplayStart(1234);
    fm.host.log.clear();
    uint16_t p = c.p;
    d.StepScroll(p, c.step, c.direction);
    EXPECT_EQ(p, c.after);
    if (c.moves) {
      EXPECT_EQ(m.vga.displayStart(), uint16_t((c.after >> 4) * 80));
      EXPECT_EQ(m.vga.rowScanOffset(), c.after & 15);
    } else {
      EXPECT_EQ(m.vga.displayStart(), 1234);
      EXPECT_TRUE(fm.host.log.empty());
    }
  }
  uint16_t p = 100;
  d.StepScroll(p, 8, 0);
  EXPECT_EQ(m.vga.displayStart(), 400);  // first row shown: row 6
  EXPECT_EQ(m.vga.rowScanOffset(), 12);
}

// --- Height effect, attributes, cursor, mode, font --------------------------------

TEST_F(DisplayFixture, HeightEffectWritesRegisterNineWholeAndPausesEachStep) {
  std::vector<int> reg9;
  fm.host.onSleep = [&] { reg9.push_back(m.vga.crtc[VgaState::kMaxScanLine]); };
  m.vga.crtc[VgaState::kMaxScanLine] = 0xEF;  // bits 5-7 set: the whole register is written
  d.ShrinkCharHeight();
  EXPECT_EQ(m.vga.cellHeight(), 2);
  EXPECT_EQ(m.vga.crtc[VgaState::kMaxScanLine], 1);
  EXPECT_EQ(reg9, (std::vector<int>{14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  reg9.clear();
  d.GrowCharHeight();
  EXPECT_EQ(m.vga.cellHeight(), 16);
  EXPECT_EQ(reg9, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(fm.host.Count("sleep " + std::to_string(Display::kHeightStepMs)), 28);
  EXPECT_EQ(m.vga.displayHeight(), 400);  // the effect leaves the display height alone
}

TEST_F(DisplayFixture, PaintAttributes) {
  for (int i = 0; i < kTextPageCells; ++i) m.page.SetCell(i, TextCell{uint8_t('a' + i % 26), 0x07});
  const auto before = m.page.bytes();
  d.PaintAttributes(10, 24, 25, 5, 10);
  for (int c = 1; c <= 80; ++c) {
    const TextCell cell = m.page.At(c, 24);
    EXPECT_EQ(cell.attr, (c >= 10 && c <= 25) ? 0x5A : 0x07) << c;
    EXPECT_EQ(cell.ch, before[size_t(2 * (23 * 80 + c - 1))]);
  }
  const auto painted = m.page.bytes();
  d.PaintAttributes(26, 24, 25, 5, 10);  // x1 > x2
  d.PaintAttributes(1, 0, 80, 5, 10);    // row 0: 16-bit offsets wrap past the page
  EXPECT_EQ(m.page.bytes(), painted);
  d.PaintAttributes(79, 1, 82, 0xFF, 0xFF);  // no clipping: runs into row 2; blink cleared
  EXPECT_EQ(m.page.At(79, 1).attr, 0x7F);
  EXPECT_EQ(m.page.At(80, 1).attr, 0x7F);
  EXPECT_EQ(m.page.At(1, 2).attr, 0x7F);
  EXPECT_EQ(m.page.At(2, 2).attr, 0x7F);
  EXPECT_EQ(m.page.At(3, 2).attr, 0x07);
  d.PaintAttributes(250, 200, 255, 1, 1);  // x2 = 255 ends the loop
  EXPECT_EQ(m.page.At(255, 200).attr, 0x11);
}

TEST_F(DisplayFixture, CursorShapesFollowTheCellHeight) {
  d.HideCursor();
  EXPECT_TRUE(m.vga.cursorOff());
  struct Case {
    int height, first, last;
  } cases[] = {{16, 13, 14}, {14, 11, 12}, {8, 6, 7}, {12, 10, 11}};
  for (auto c : cases) {
    m.vga.setCellHeight(c.height);
    d.ShowCursor();
    EXPECT_FALSE(m.vga.cursorOff());
    EXPECT_EQ(m.vga.cursorFirstLine(), c.first) << c.height;
    EXPECT_EQ(m.vga.cursorLastLine(), c.last) << c.height;
  }
  m.vga.setCellHeight(16);
  d.SetCursorType(0x0007);  // a block from the top
  EXPECT_EQ(m.vga.cursorFirstLine(), 0);
  EXPECT_EQ(m.vga.cursorLastLine(), 15);
  d.SetCursorType(0x0E0F);  // not a CGA shape: as given
  EXPECT_EQ(m.vga.cursorFirstLine(), 14);
  EXPECT_EQ(m.vga.cursorLastLine(), 15);
}

std::vector<uint8_t> TestFont(int height) {
  std::vector<uint8_t> font(size_t(256 * height));
  for (size_t i = 0; i < font.size(); ++i) font[i] = uint8_t(i * 31 + 5);
  return font;
}

TEST_F(DisplayFixture, LoadFontSetsTheTextGeometry) {
  struct Case {
    int height, rows, displayHeight;
  } cases[] = {{14, 28, 392}, {16, 25, 400}, {8, 50, 400}, {32, 12, 384}, {1, 400, 400}};
  for (auto c : cases) {
    d.HideCursor();
    const auto font = TestFont(c.height);
    d.LoadFont(font.data(), uint8_t(c.height));
    EXPECT_EQ(m.vga.cellHeight(), c.height);
    EXPECT_EQ(m.vga.displayHeight(), c.displayHeight);
    EXPECT_EQ(m.bios.charHeight, c.height);
    EXPECT_EQ(m.bios.rowsMinusOne, uint8_t(c.rows - 1));
    EXPECT_FALSE(m.vga.cursorOff());  // the cursor is set anew
    for (int g : {0, 65, 255})
      for (int k = 0; k < 32; ++k)
        ASSERT_EQ(m.vga.glyphLine(uint8_t(g), k), k < c.height ? font[size_t(g * c.height + k)] : 0) << g << " " << k;
  }
  // 28 rows of 14: the display shows rows 1 to 28 from start 0.
  const auto font = TestFont(14);
  d.LoadFont(font.data(), 14);
  EXPECT_EQ(m.vga.displayHeight() / m.vga.cellHeight(), 28);
}

TEST_F(DisplayFixture, FontOfOddHeightIsIgnored) {
  const auto font = TestFont(33);
  const VgaState before = m.vga;
  const BiosData bios = m.bios;
  for (int h : {0, 33, 200, 255}) d.LoadFont(font.data(), uint8_t(h));
  d.LoadFont(nullptr, 16);
  EXPECT_EQ(m.vga.crtc, before.crtc);
  EXPECT_EQ(m.vga.font, before.font);
  EXPECT_EQ(m.bios.rowsMinusOne, bios.rowsMinusOne);
}

TEST_F(DisplayFixture, SetTextModeIsModeThree) {
  const auto font = TestFont(14);
  d.LoadFont(font.data(), 14);
  d.SetDacEntry(5, 50, 0, 0);
  d.SetScrollOffset(100);
  d.HideCursor();
  m.page.Fill(0x41);
  d.SetTextMode();
  EXPECT_EQ(m.vga.cellHeight(), 16);
  EXPECT_EQ(m.vga.displayHeight(), 400);
  EXPECT_EQ(m.vga.displayStart(), 0);
  EXPECT_EQ(m.vga.rowScanOffset(), 0);
  EXPECT_EQ(m.vga.dac, DefaultPalette());
  EXPECT_FALSE(m.vga.cursorOff());
  EXPECT_EQ(m.page.At(1, 1), (TextCell{' ', 0x07}));
}

}  // namespace
}  // namespace zl
