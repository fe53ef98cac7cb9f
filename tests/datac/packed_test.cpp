#include "tools/datac/packed.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/datac/unpack.h"
#include "tools/datac/error.h"

namespace zl::datac {
namespace {

std::vector<uint8_t> Encode(const Canvas& canvas, const PackOptions& options = {}) {
  return EncodePacked(canvas, options, "art.ans");
}

void Draw(Canvas& c, int column, int row, const std::string& text, uint8_t attr) {
  for (char ch : text) c.at(column++, row) = Cell{uint8_t(ch), attr, true};
}

// Decodes over two different backgrounds and checks every cell: drawn cells
// as drawn, gaps before a row's last drawn cell as `gap`, the rest untouched.
void ExpectRoundTrip(const Canvas& canvas, const std::vector<uint8_t>& packed, bool looseBlanks = false,
                     Cell gap = Cell{32, 0, true}) {
  for (uint8_t under : {uint8_t{0x00}, uint8_t{0xB7}}) {
    Page page(under);
    page.Unpack(packed);
    for (int r = 1; r <= Page::kRows; ++r) {
      int last = 0;
      for (int c = 1; r <= canvas.rows() && c <= kColumns; ++c) {
        if (canvas.at(c, r).drawn) last = c;
      }
      for (int c = 1; c <= kColumns; ++c) {
        SCOPED_TRACE("column " + std::to_string(c) + " row " + std::to_string(r));
        if (r > canvas.rows() || c > last) {
          ASSERT_EQ(page.Ch(c, r), under);
          ASSERT_EQ(page.Attr(c, r), under);
          continue;
        }
        const Cell want = canvas.at(c, r).drawn ? canvas.at(c, r) : gap;
        ASSERT_EQ(page.Ch(c, r), want.ch);
        const bool blank = want.ch == 0 || want.ch == 32 || want.ch == 255;
        if (looseBlanks && blank) {
          ASSERT_EQ(page.Attr(c, r) & 0xF0, want.attr & 0xF0);
        } else {
          ASSERT_EQ(page.Attr(c, r), want.attr);
        }
      }
    }
  }
}

TEST(PackedEncoder, SmallestStreamsForKnownPictures) {
  {
    // "A" and three spaces in bright white on blue.
    Canvas c(25);
    Draw(c, 1, 1, "A   ", 0x1F);
    EXPECT_EQ(Encode(c), (std::vector<uint8_t>{0x0F, 0x11, 0x41, 0x19, 0x02}));
  }
  {
    // Only row 24: 23 row steps, then the colour and the cell.
    Canvas c(25);
    Draw(c, 1, 24, "x", 0x07);
    std::vector<uint8_t> want(23, 24);
    want.push_back(0x07);
    want.push_back('x');
    EXPECT_EQ(Encode(c), want);
  }
  {
    // Two full rows of grey spaces run on from one row into the next: one run.
    Canvas c(25);
    Draw(c, 1, 1, std::string(160, ' '), 0x07);
    EXPECT_EQ(Encode(c), (std::vector<uint8_t>{0x07, 25, 159}));
  }
  {
    // Runs are at most 256 cells; control codes and code values are written
    // through a run, so they are characters and not codes.
    Canvas c(25);
    Draw(c, 1, 1, std::string(300, 'x'), 0x07);
    Draw(c, 61, 4, "\x18\x1b", 0x07);
    std::vector<uint8_t> want = {0x07, 26, 255, 'x', 26, 43, 'x', 26, 0, 24, 26, 0, 27};
    EXPECT_EQ(Encode(c), want);
    ExpectRoundTrip(c, want);
  }
}

TEST(PackedEncoder, RowStepsCountFromTheLastRowStart) {
  // Row 1 ends in column 80, so row 2 follows without a step; the steps to
  // row 5 are then counted from row 1, where the row start still is.
  Canvas c(6);
  Draw(c, 1, 1, std::string(80, '#'), 0x04);
  Draw(c, 1, 2, "half", 0x04);
  Draw(c, 3, 5, "end", 0x0C);
  const auto packed = Encode(c);
  ExpectRoundTrip(c, packed);
  // colour, 80 '#' as a run, "half", four steps, gap fill, "end".
  EXPECT_EQ(packed.size(), 1u + 3 + 4 + 4 + (1 + 2) + (1 + 3));
}

TEST(PackedEncoder, RandomPicturesDecodeToTheirCells) {
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 300; ++trial) {
    const int rows = 1 + int(rng() % 28);
    Canvas c(rows);
    const bool loose = trial % 3 == 0;
    for (int r = 1; r <= rows; ++r) {
      // Each row: drawn up to a random column (some rows empty, many full),
      // with a few undrawn gaps, runs and any character or attribute.
      const int kind = int(rng() % 4);
      const int last = kind == 0 ? 0 : kind == 1 ? 80 : 1 + int(rng() % 80);
      uint8_t ch = uint8_t(rng()), attr = uint8_t(rng());
      for (int col = 1; col <= last; ++col) {
        if (rng() % 4 == 0) ch = uint8_t(rng() % 3 == 0 ? 32 : rng());
        if (rng() % 5 == 0) attr = uint8_t(rng());
        if (rng() % 17 == 0 && col < last) continue;
        c.at(col, r) = Cell{ch, attr, true};
      }
    }
    PackOptions options;
    options.looseBlanks = loose;
    SCOPED_TRACE("trial " + std::to_string(trial));
    ExpectRoundTrip(c, Encode(c, options), loose);
    if (HasFatalFailure()) return;
  }
}

TEST(PackedEncoder, LooseBlanksKeepTheForeground) {
  Canvas c(25);
  Draw(c, 1, 1, "a", 0x0C);
  Draw(c, 2, 1, "   ", 0x07);  // blanks in another foreground
  Draw(c, 5, 1, "b", 0x0C);
  PackOptions loose;
  loose.looseBlanks = true;
  EXPECT_EQ(Encode(c, loose), (std::vector<uint8_t>{0x0C, 'a', 25, 2, 'b'}));
  EXPECT_EQ(Encode(c), (std::vector<uint8_t>{0x0C, 'a', 0x07, 25, 2, 0x0C, 'b'}));
}

TEST(PackedEncoder, ChoosesTheCellsToWrite) {
  Canvas c(27);
  for (int r = 1; r <= 27; ++r) Draw(c, 1, r, std::string(80, char('A' + r % 26)), uint8_t(r % 8));
  c.at(10, 3) = Cell{'~', 0x07, true};

  // Only rows 24 and 25, columns 1 to 75.
  PackOptions bar;
  bar.firstRow = 24;
  bar.lastRow = 25;
  bar.lastColumn = 75;
  Canvas expect(27);
  for (int r = 24; r <= 25; ++r) {
    for (int col = 1; col <= 75; ++col) expect.at(col, r) = c.at(col, r);
  }
  const auto packed = Encode(c, bar);
  ExpectRoundTrip(expect, packed);
  EXPECT_EQ(std::count(packed.begin(), packed.begin() + 23, uint8_t{24}), 23);

  // A marker character stands for "not drawn".
  PackOptions marker;
  marker.transparent = '~';
  marker.lastRow = 3;
  Canvas expectMarker(27);
  for (int r = 1; r <= 3; ++r) {
    for (int col = 1; col <= 80; ++col) {
      if (!(col == 10 && r == 3)) expectMarker.at(col, r) = c.at(col, r);
    }
  }
  ExpectRoundTrip(expectMarker, Encode(c, marker));
}

TEST(PackedEncoder, GapsAreFilledOrRefused) {
  Canvas c(25);
  Draw(c, 5, 2, "x", 0x0E);  // columns 1 to 4 of row 2 are not drawn
  PackOptions fill;
  fill.gapFill = Cell{'.', 0x08, true};
  ExpectRoundTrip(c, Encode(c, fill), false, fill.gapFill);

  PackOptions strict;
  strict.strict = true;
  try {
    Encode(c, strict);
    ADD_FAILURE() << "no error";
  } catch (const DataError& e) {
    EXPECT_NE(e.message().find("column 1, row 2"), std::string::npos) << e.what();
  }
}

TEST(PackedEncoder, PadsToAnExactSizeOrSaysItIsTooLong) {
  Canvas c(25);
  Draw(c, 1, 1, "hit", 0x0C);
  PackOptions options;
  options.size = 10;
  EXPECT_EQ(Encode(c, options), (std::vector<uint8_t>{0x0C, 'h', 'i', 't', 28, 28, 28, 28, 28, 28}));
  options.padWithColour = true;
  EXPECT_EQ(Encode(c, options), (std::vector<uint8_t>{0x0C, 'h', 'i', 't', 12, 12, 12, 12, 12, 12}));
  options.size = 4;
  EXPECT_EQ(Encode(c, options).size(), 4u);
  options.size = 3;
  try {
    Encode(c, options);
    ADD_FAILURE() << "no error";
  } catch (const DataError& e) {
    EXPECT_EQ(e.file(), "art.ans");
    EXPECT_NE(e.message().find("takes 4 bytes, more than the 3"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace zl::datac
