#include "tools/datac/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/datac/error.h"

namespace zl::datac {
namespace {

// A font source of height 2 in which glyph c has row 1 = c and row 2 = ~c.
std::string SmallFont() {
  std::string s = "; test font\nheight 2\n";
  for (int c = 0; c < 256; ++c) {
    char header[40];
    std::snprintf(header, sizeof header, "glyph %d 0x%02X ; %d\n", c, c, c);
    s += header;
    for (int row = 0; row < 2; ++row) {
      const int bits = row == 0 ? c : 255 - c;
      for (int x = 0; x < 8; ++x) s += (bits & (0x80 >> x)) ? (x % 2 ? 'X' : '#') : '.';
      s += '\n';
    }
  }
  return s;
}

// The source with the text of line `line` (1-based) replaced.
std::string WithLine(const std::string& text, int line, const std::string& replacement) {
  std::istringstream in(text);
  std::string out, l;
  for (int n = 1; std::getline(in, l); ++n) out += (n == line ? replacement : l) + "\n";
  return out;
}

TEST(FontCompiler, RowsBecomeBytesWithBit7Leftmost) {
  const std::vector<uint8_t> font = CompileFont(SmallFont(), 2, "f.txt");
  ASSERT_EQ(font.size(), 512u);
  for (int c = 0; c < 256; ++c) {
    ASSERT_EQ(font[std::size_t(c) * 2], c);
    ASSERT_EQ(font[std::size_t(c) * 2 + 1], 255 - c);
  }
}

TEST(FontCompiler, BadSourcesNameTheLine) {
  const std::string good = SmallFont();
  // Lines: 1 comment, 2 height, then per glyph c: 3c + 3 header, 3c + 4 and
  // 3c + 5 rows. Glyph 65's header is line 198.
  struct Case {
    std::string text;
    int line, column;
    const char* says;
  };
  const std::vector<Case> cases = {
      {WithLine(good, 199, "..#o...."), 199, 4, "pixel 'o'"},
      {WithLine(good, 199, "..#..."), 199, 1, "has 6 characters"},
      {WithLine(good, 198, "glyph 65 0x42"), 198, 10, "name different glyphs"},
      {WithLine(good, 198, "glyph 300 0x12C"), 198, 7, "not 0 to 255"},
      {WithLine(good, 198, "glyph 65"), 198, 1, "expected 'glyph DECIMAL 0xHEX'"},
      {WithLine(good, 198, "glyph 64 0x40"), 198, 1, "already defined at line 195"},
      {WithLine(good, 198, "glyph A 0x41"), 198, 7, "not a decimal number"},
      {WithLine(good, 200, "glyph 200 0xC8"), 200, 0, "has 1 rows, not 2"},
      {WithLine(good, 198, "........"), 198, 1, "outside a glyph"},
      {WithLine(good, 2, "height 16"), 2, 8, "16 lines high, but 2"},
      {WithLine(good, 2, "weight 2"), 2, 1, "found 'weight'"},
      {WithLine(good, 2, "; no height"), 3, 1, "'height N' must come before"},
      {good + "height 2\n", 771, 1, "given twice"},
      {WithLine(WithLine(WithLine(good, 198, ""), 199, ""), 200, ""), 0, 0, "1 of the 256 glyphs are missing: 65 (0x41)"},
      {"height 2\n", 0, 0, "256 of the 256 glyphs are missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    try {
      CompileFont(c.text, 2, "f.txt");
      ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
      EXPECT_EQ(e.file(), "f.txt");
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_EQ(e.column(), c.column) << e.what();
      EXPECT_NE(e.message().find(c.says), std::string::npos) << e.what();
    }
  }
}

// --- Our fonts ----------------------------------------------------------------

std::vector<uint8_t> LoadOurFont(const std::string& name, int height) {
  const char* root = std::getenv("ZL_SOURCE_DIR");
  const std::string path = std::string(root ? root : ".") + "/data/fonts/" + name;
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  return CompileFont(text.str(), height, path);
}

struct OurFont {
  const char* file;
  int height;
};
constexpr std::array<OurFont, 3> kOurFonts = {{{"default-8x16.txt", 16}, {"viewer-8x16.txt", 16}, {"form-8x14.txt", 14}}};

// (up, down, left, right) of the box-drawing codes 179 to 218: 0 none, 1
// single, 2 double.
constexpr std::array<std::array<int, 4>, 40> kBoxArms = {{
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 2, 2, 0}, {2, 2, 0, 0},
    {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1},
    {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},
    {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1}, {0, 1, 2, 2}, {0, 2, 1, 1},
    {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1}, {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},
}};

TEST(OurFonts, LinesMeetTheCellEdgesWhereTheyJoin) {
  for (const OurFont& f : kOurFonts) {
    SCOPED_TRACE(f.file);
    const std::vector<uint8_t> font = LoadOurFont(f.file, f.height);
    ASSERT_EQ(font.size(), std::size_t(256 * f.height));
    const int h = f.height, mid = h / 2 - 1;
    // What a cell edge shows of an arm: a vertical arm crosses the top or
    // bottom edge at column 3 (single) or columns 2 and 4 (double); a
    // horizontal arm crosses the left or right edge at the middle line
    // (single) or one line above and below it (double).
    const std::array<uint8_t, 3> across = {0x00, 0x10, 0x28};
    auto side = [&](int code, int column) {
      std::vector<int> lines;
      for (int y = 0; y < h; ++y) {
        if (font[std::size_t(code * h + y)] & (0x80 >> column)) lines.push_back(y);
      }
      return lines;
    };
    const std::array<std::vector<int>, 3> sideLines = {std::vector<int>{}, {mid}, {mid - 1, mid + 1}};
    for (int code = 179; code <= 218; ++code) {
      SCOPED_TRACE(code);
      const auto& arms = kBoxArms[std::size_t(code - 179)];
      EXPECT_EQ(font[std::size_t(code * h)], across[std::size_t(arms[0])]);
      EXPECT_EQ(font[std::size_t(code * h + h - 1)], across[std::size_t(arms[1])]);
      EXPECT_EQ(side(code, 0), sideLines[std::size_t(arms[2])]);
      EXPECT_EQ(side(code, 7), sideLines[std::size_t(arms[3])]);
    }
    // Blocks and shades fill to the edges so they tile.
    for (int y = 0; y < h; ++y) {
      EXPECT_EQ(font[std::size_t(219 * h + y)], 0xFF);
      EXPECT_EQ(font[std::size_t(220 * h + y)], y >= h / 2 ? 0xFF : 0x00);
      EXPECT_EQ(font[std::size_t(223 * h + y)], y < h / 2 ? 0xFF : 0x00);
      EXPECT_EQ(font[std::size_t(221 * h + y)], 0xF0);
      EXPECT_EQ(font[std::size_t(222 * h + y)], 0x0F);
      EXPECT_EQ(font[std::size_t(177 * h + y)], y % 2 ? 0x55 : 0xAA);
    }
  }
}

TEST(OurFonts, EveryCharacterButTheBlanksShowsAndLettersDiffer) {
  for (const OurFont& f : kOurFonts) {
    SCOPED_TRACE(f.file);
    const std::vector<uint8_t> font = LoadOurFont(f.file, f.height);
    auto glyph = [&](int c) {
      return std::vector<uint8_t>(font.begin() + c * f.height, font.begin() + (c + 1) * f.height);
    };
    for (int c = 0; c < 256; ++c) {
      const auto g = glyph(c);
      const bool empty = std::all_of(g.begin(), g.end(), [](uint8_t b) { return b == 0; });
      EXPECT_EQ(empty, c == 0 || c == 32 || c == 255) << "glyph " << c;
    }
    std::set<std::vector<uint8_t>> seen;
    for (int c = 33; c < 256; ++c) {
      if (c >= 176 && c <= 223) continue;  // lines and blocks repeat on purpose (none do, but they may)
      EXPECT_TRUE(seen.insert(glyph(c)).second) << "glyph " << c << " looks like another";
    }
  }
  // The viewer's letters and digits are a design of their own.
  const auto standard = LoadOurFont("default-8x16.txt", 16);
  const auto viewer = LoadOurFont("viewer-8x16.txt", 16);
  int same = 0;
  for (int c = '0'; c <= 'z'; ++c) {
    if (!std::isalnum(c)) continue;
    same += std::equal(standard.begin() + c * 16, standard.begin() + c * 16 + 16, viewer.begin() + c * 16);
  }
  EXPECT_LE(same, 6);
}

}  // namespace
}  // namespace zl::datac
