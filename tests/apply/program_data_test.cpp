// The program's built-in data against the cells the program writes to: every
// field's dots and brackets, every label, the menu bar's cells, and the shape
// of the font and the tune.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "apply/program_data.h"
#include "display/display.h"
#include "machine/host.h"
#include "machine/machine.h"
#include "machine/virtual_host.h"

namespace zl::apply {
namespace {

// --- Reading a ScreenImage ---------------------------------------------------------

struct Image {
  std::span<const uint8_t> bytes;
  uint8_t ch(int column, int row) const { return bytes[size_t(((row - 1) * 80 + column - 1) * 2)]; }
  uint8_t attr(int column, int row) const { return bytes[size_t(((row - 1) * 80 + column - 1) * 2 + 1)]; }
  std::string row(int r) const {
    std::string s;
    for (int c = 1; c <= 80; ++c) s.push_back(char(ch(c, r)));
    return s;
  }
};

// A field: its first cell, the lengths of its parts and the separator cell
// between parts, all inside one pair of brackets.
struct FieldCells {
  int column, row;
  std::vector<int> parts;
  char separator = 0;
};

FieldCells Plain(int column, int row, int length) { return {column, row, {length}}; }
FieldCells Phone(int column, int row) { return {column, row, {3, 3, 4}, '-'}; }
FieldCells Pair(int column, int row) { return {column, row, {3, 3}, '/'}; }

void ExpectField(const Image& img, const FieldCells& f) {
  SCOPED_TRACE("field at " + std::to_string(f.column) + "," + std::to_string(f.row));
  EXPECT_EQ(img.ch(f.column - 1, f.row), '[');
  EXPECT_EQ(img.attr(f.column - 1, f.row), 0x08);
  int c = f.column;
  for (size_t p = 0; p < f.parts.size(); ++p) {
    if (p > 0) {
      EXPECT_EQ(img.ch(c, f.row), uint8_t(f.separator)) << "column " << c;
      ++c;
    }
    for (int i = 0; i < f.parts[p]; ++i, ++c) {
      EXPECT_EQ(img.ch(c, f.row), '.') << "column " << c;
      EXPECT_EQ(img.attr(c, f.row), 0x07) << "column " << c;
    }
  }
  EXPECT_EQ(img.ch(c, f.row), ']') << "column " << c;
  EXPECT_EQ(img.attr(c, f.row), 0x08);
}

// A label: its text on its row; when it shares the row with its field, it
// ends before the field's bracket (`before`, 0 for a label on a row of its
// own). Each word's first letter or digit is colour 5, the rest colour 2.
struct Label {
  std::string text;
  int row;
  int before = 0;
};

void ExpectLabel(const Image& img, const Label& l) {
  SCOPED_TRACE("label \"" + l.text + "\"");
  const std::string row = img.row(l.row);
  const size_t at = row.find(l.text);
  ASSERT_NE(at, std::string::npos) << "row " << l.row << ": " << row;
  const int column = int(at) + 1;
  if (l.before) {
    EXPECT_LT(column + int(l.text.size()) - 1, l.before - 1);
  }
  bool wordStart = true;
  for (size_t i = 0; i < l.text.size(); ++i) {
    const char c = l.text[i];
    const uint8_t a = img.attr(column + int(i), l.row);
    EXPECT_EQ(a >> 4, 0) << "background at " << i;
    if (c == ' ') {
      wordStart = true;
      continue;
    }
    const bool first = wordStart && std::isalnum(uint8_t(c));
    if (first) wordStart = false;
    EXPECT_EQ(a & 15, first ? 5 : 2) << "'" << c << "' at " << i;
  }
}

struct Form {
  const char* name;
  std::span<const uint8_t> image;
  std::string section;  // in the title bar
  std::vector<FieldCells> fields;
  std::vector<Label> labels;
};

std::vector<Form> Forms() {
  const ProgramData& d = BuiltInData();
  return {
      {"general",
       d.generalScreen,
       "general",
       {Plain(17, 15, 24), Plain(17, 16, 24), Plain(17, 17, 3), Phone(17, 18), Phone(17, 19), Plain(17, 20, 24),
        Plain(3, 22, 38), Plain(3, 24, 38), Plain(65, 15, 3), Plain(65, 16, 14), Plain(65, 17, 3),
        Plain(48, 19, 29), Plain(48, 20, 29), Plain(74, 21, 3), Plain(60, 22, 17), Phone(60, 23), Phone(60, 24)},
       {{"handle", 15, 17},
        {"real name", 16, 17},
        {"abbreviation", 17, 17},
        {"voice phone", 18, 17},
        {"data phone", 19, 17},
        {"email address", 20, 17},
        {"current and past affilliations", 21},
        {"anything else we should know?", 23},
        {"age", 15, 65},
        {"area you live in", 16, 65},
        {"years modeming", 17, 65},
        {"previous group experiences", 18},
        {"do you run/own a bbs?", 21, 74},
        {"board name", 22, 60},
        {"node 1", 23, 60},
        {"node 2", 24, 60},
        {"file name", 25, 17}}},
      {"site",
       d.siteScreen,
       "bbs site",
       {Plain(24, 15, 50), Plain(24, 16, 7), Plain(67, 16, 7), Plain(24, 17, 7), Pair(67, 17), Phone(24, 18),
        Phone(62, 18), Phone(24, 19), Phone(62, 19), Plain(3, 21, 71), Plain(3, 23, 71), Plain(3, 25, 71)},
       {{"board name", 15, 24},
        {"number of users", 16, 24},
        {"years of operation", 16, 67},
        {"number of nodes", 17, 24},
        {"gb/mb storage", 17, 67},
        {"node 1", 18, 24},
        {"node 2", 18, 62},
        {"node 3", 19, 24},
        {"node 4", 19, 62},
        {"what kind of member board do you want to become (hq, dist, etc.)", 20},
        {"can you offer all zephyrlancers members high access?", 22},
        {"what does your board specialize in? (warez, art, code, etc.)", 24}}},
      {"artist",
       d.artistScreen,
       "artist",
       {Pair(46, 15), Plain(46, 16, 32), Plain(46, 17, 32), Plain(46, 18, 32), Plain(46, 19, 32), Plain(3, 21, 75),
        Plain(3, 23, 75), Plain(3, 25, 75)},
       {{"years/months drawing", 15, 46},
        {"what kind of art do you draw (ascii, etc.)", 16, 46},
        {"how peices have you drawn", 17, 46},
        {"how long do you spend drawing per week", 18, 46},
        {"how many peices can you produce per month", 19, 46},
        {"what drawing mode do you prefer (80x25, 80x50, etc.)", 20},
        {"what do you draw best (logos, pics, etc.)", 22},
        {"who is your favorite artist and why", 24}}},
      {"coder",
       d.coderScreen,
       "coding",
       {Pair(42, 15), Plain(42, 16, 36), Plain(42, 17, 36), Plain(42, 18, 36), Plain(3, 20, 75), Plain(3, 22, 75),
        Plain(3, 23, 75), Plain(3, 25, 75)},
       {{"years/months coding", 15, 42},
        {"how long do you spend coding a week", 16, 42},
        {"how often can you complete a program", 17, 42},
        {"can you code bbs utils and mods", 18, 42},
        {"if so, what bbs software can you modify?", 19},
        {"what languages and video modes are you fluent in", 21},
        {"what effects can you code", 24}}},
      {"other",
       d.otherScreen,
       "other",
       {Plain(4, 18, 70), Plain(4, 19, 70), Plain(4, 20, 70), Plain(4, 21, 70), Plain(4, 22, 70), Plain(4, 23, 70),
        Plain(4, 24, 70), Plain(4, 25, 70)},
       {{"please write any information that we should know and you haven't", 15},
        {"included elsewhere in the application", 16}}},
  };
}

TEST(FormScreens, FieldsAndLabelsStandWhereTheProgramWrites) {
  for (const Form& f : Forms()) {
    SCOPED_TRACE(f.name);
    ASSERT_EQ(f.image.size(), kFormScreenBytes);
    const Image img{f.image};
    for (const FieldCells& field : f.fields) ExpectField(img, field);
    for (const Label& label : f.labels) ExpectLabel(img, label);
  }
}

TEST(FormScreens, FileNameTemplate) {
  const Image img{BuiltInData().generalScreen};
  EXPECT_EQ(img.ch(16, 25), '[');
  for (int c = 17; c <= 19; ++c) EXPECT_EQ(img.ch(c, 25), '.');
  const std::string name = "~????.zl";
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(img.ch(20 + i, 25), uint8_t(name[size_t(i)]));
    EXPECT_EQ(img.attr(20 + i, 25), 0x0F);
  }
  EXPECT_EQ(img.ch(28, 25), ']');
  EXPECT_EQ(img.ch(29, 25), ' ');  // blanked anyway when "art" moves the bracket left
}

TEST(FormScreens, SharedLogoSignatureAndTitleBars) {
  const auto forms = Forms();
  const Image first{forms[0].image};
  int logoCells = 0;
  for (int r = 1; r <= 12; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const uint8_t ch = first.ch(c, r);
      if (ch == 219 || ch == 220 || ch == 223) ++logoCells;
    }
  }
  EXPECT_GT(logoCells, 200);  // block lettering, not a line of text
  EXPECT_NE(first.row(13).find("art by "), std::string::npos);
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    const Image img{f.image};
    for (int r = 1; r <= 13; ++r) EXPECT_EQ(img.row(r), first.row(r)) << "row " << r;
    const std::string title = img.row(28);
    EXPECT_NE(title.find("zephyrlancers application"), std::string::npos) << title;
    EXPECT_NE(title.find(f.section), std::string::npos) << title;
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(img.attr(c, 28) >> 4, 0);  // background 0 behind the text
  }
  const ProgramData& d = BuiltInData();
  for (auto sauce : {d.generalSauce, d.coderSauce}) {
    ASSERT_EQ(sauce.size(), kSauceBytes);
    EXPECT_EQ(std::string(sauce.begin(), sauce.begin() + 7), "SAUCE00");
  }
}

// --- The menu ------------------------------------------------------------------------

struct MenuItemCells {
  std::string text;
  int column, row;
};
const MenuItemCells kItems[] = {
    {"[   bbs site   ]", 10, 24},
    {"[    artist    ]", 32, 24},
    {"[     code     ]", 54, 24},
    {"[   exit app   ]", 32, 25},
};

TEST(MenuScreen, LogoPromptBoxAndItems) {
  const Image img{BuiltInData().menuScreen};
  ASSERT_EQ(img.bytes.size(), kMenuScreenBytes);
  int logoCells = 0;
  for (int r = 2; r <= 19; ++r) {
    for (int c = 1; c <= 80; ++c) logoCells += img.ch(c, r) == 219 || img.ch(c, r) == 220 || img.ch(c, r) == 223;
  }
  EXPECT_GT(logoCells, 300);
  EXPECT_NE(img.row(19).find("art by "), std::string::npos);
  const std::string prompt = "which area do you wish to apply for?";
  EXPECT_EQ(img.row(21).substr(21, prompt.size()), prompt);
  for (int i = 0; i < int(prompt.size()); ++i) EXPECT_EQ(img.attr(22 + i, 21), 0x05);
  for (const auto& item : kItems) {
    SCOPED_TRACE(item.text);
    EXPECT_EQ(img.row(item.row).substr(size_t(item.column - 1), 16), item.text);
    for (int i = 0; i < 16; ++i) {
      const uint8_t a = img.attr(item.column + i, item.row);
      if (i == 0 || i == 15) {
        EXPECT_EQ(a, 0x05);
      } else if (item.text[size_t(i)] != ' ') {
        EXPECT_EQ(a, 0x08);
      }
    }
  }
}

TEST(MenuBar, DrawsExactlyTheItemRows) {
  const ProgramData& d = BuiltInData();
  ASSERT_EQ(d.menuBar.size(), kMenuBarBytes);
  // Codes 0 to 26 only (27 and the ignored 28-31 never occur).
  for (size_t i = 0; i < d.menuBar.size(); ++i) {
    const uint8_t b = d.menuBar[i];
    EXPECT_FALSE(b >= 27 && b <= 31) << "code " << int(b) << " at " << i;
    if (b == 25) i += 1;
    if (b == 26) i += 2;
  }

  VirtualHost host;
  Machine m(host);
  Display display(m);
  m.page.Fill(0);
  display.UnpackScreen(d.menuBar.data(), 0, uint16_t(d.menuBar.size()));
  for (int row = 1; row <= 28; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const TextCell cell = m.page.At(column, row);
      const bool drawn = (row == 24 || row == 25) && column <= 75;
      if (!drawn) {
        EXPECT_EQ(cell, (TextCell{0, 0})) << column << "," << row;
        continue;
      }
      EXPECT_EQ(cell.attr >> 4, 0) << column << "," << row;
      char expected = ' ';
      uint8_t fg = 0xFF;  // any: a space
      if (column == 4 || column == 75) {
        expected = ':';
        fg = 7;
      }
      for (const auto& item : kItems) {
        if (item.row == row && column >= item.column && column < item.column + 16) {
          const int i = column - item.column;
          expected = item.text[size_t(i)];
          fg = (i == 0 || i == 15) ? 5 : (expected == ' ' ? 0xFF : 8);
        }
      }
      EXPECT_EQ(cell.ch, uint8_t(expected)) << column << "," << row;
      if (fg != 0xFF) {
        EXPECT_EQ(cell.attr & 15, fg) << column << "," << row;
      }
    }
  }

  // Over the menu screen the bar changes no character of its rows.
  m.page.Fill(0);
  display.ShowImage(d.menuScreen);
  std::array<TextCell, 160> before{};
  for (int i = 0; i < 160; ++i) before[size_t(i)] = m.page.Cell(23 * 80 + i);
  display.UnpackScreen(d.menuBar.data(), 0, uint16_t(d.menuBar.size()));
  for (int i = 0; i < 160; ++i) EXPECT_EQ(m.page.Cell(23 * 80 + i).ch, before[size_t(i)].ch) << i;
}

// --- Font and tune -----------------------------------------------------------------------

TEST(FormFont, BlockCharactersAtTheirCodes) {
  const auto font = BuiltInData().formFont;
  ASSERT_EQ(font.size(), kFormFontBytes);
  auto line = [&](int code, int l) { return font[size_t(code * 14 + l)]; };
  for (int l = 0; l < 14; ++l) {
    EXPECT_EQ(line(219, l), 0xFF) << l;
    EXPECT_EQ(line(223, l), l < 7 ? 0xFF : 0x00) << l;
    EXPECT_EQ(line(220, l), l < 7 ? 0x00 : 0xFF) << l;
  }
  int letterBits = 0;
  for (int l = 0; l < 14; ++l) letterBits += __builtin_popcount(line('a', l));
  EXPECT_GT(letterBits, 8);
}

// The tune: a RAD 1.0 module of the built-in shape, read here byte by byte.
TEST(ThemeTune, ModuleShape) {
  const auto mod = BuiltInData().module;
  ASSERT_GT(mod.size(), 18u);
  EXPECT_EQ(std::string(mod.begin(), mod.begin() + 16), "RAD by REALiTY!!");
  EXPECT_EQ(mod[16], 0x10);
  EXPECT_EQ(mod[17], 0x84);  // a description, speed 4
  size_t p = 18;
  std::string description;
  while (mod[p] != 0) description.push_back(char(mod[p++]));
  ++p;
  EXPECT_NE(description.find("\r\n"), std::string::npos) << "a title and a credit line";
  std::set<int> instruments;
  while (mod[p] != 0) {
    instruments.insert(mod[p]);
    p += 12;
  }
  ++p;
  std::set<int> expected;
  for (int i = 1; i <= 15; ++i) expected.insert(i);
  EXPECT_EQ(instruments, expected);
  const int orders = mod[p++];
  ASSERT_EQ(orders, 17);
  EXPECT_EQ(mod[p + 16], 0x82);  // back to order position 2
  for (int i = 0; i < 16; ++i) EXPECT_LE(mod[p + size_t(i)], 14) << "order " << i;
  p += size_t(orders);
  std::array<uint16_t, 32> table{};
  for (int i = 0; i < 32; ++i) table[size_t(i)] = uint16_t(mod[p + 2 * size_t(i)] | mod[p + 2 * size_t(i) + 1] << 8);
  size_t next = p + 64;
  std::set<int> channels, effects;
  for (int pat = 0; pat < 32; ++pat) {
    if (pat > 14) {
      EXPECT_EQ(table[size_t(pat)], 0) << "pattern " << pat;
      continue;
    }
    ASSERT_EQ(table[size_t(pat)], next) << "patterns stored one after another, pattern " << pat;
    size_t q = next;
    for (bool lastLine = false; !lastLine;) {
      lastLine = (mod[q] & 0x80) != 0;
      ++q;
      for (bool lastEntry = false; !lastEntry;) {
        lastEntry = (mod[q] & 0x80) != 0;
        channels.insert(mod[q] & 0x0F);
        const int effect = mod[q + 2] & 0x0F;
        if (effect) effects.insert(effect);
        q += effect ? 4 : 3;
      }
    }
    next = q;
  }
  EXPECT_EQ(next, mod.size());
  EXPECT_EQ(channels, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(effects, (std::set<int>{1, 2, 3, 12}));
}

}  // namespace
}  // namespace zl::apply
