#include "frontends/terminal/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/threaded/help_panel.h"
#include "machine/cp437.h"

namespace zl {
namespace {

// A small terminal: just what ScreenWriter sends (cursor moves, SGR colours
// and blink, scroll regions with line feed and reverse index, cursor
// visibility, text as UTF-8). Anything else it meets fails the test, so the
// writer cannot send what a terminal would take for something else.
class MiniTerminal {
 public:
  explicit MiniTerminal(int rows, int cols = 80) : rows_(rows), cols_(cols), cells_(size_t(rows) * size_t(cols)) {}

  void Apply(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
      const uint8_t b = uint8_t(s[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, s.size());
        if (s[i + 1] == 'M') {
          if (row_ == top_) ScrollDown(); else row_ = std::max(0, row_ - 1);
          i += 2;
          continue;
        }
        ASSERT_EQ(s[i + 1], '[') << "unexpected escape at " << i;
        size_t j = i + 2;
        while (j < s.size() && (uint8_t(s[j]) < 0x40 || uint8_t(s[j]) > 0x7E)) ++j;
        ASSERT_LT(j, s.size());
        Csi(s.substr(i + 2, j - i - 2), s[j]);
        i = j + 1;
        continue;
      }
      if (b == '\n') {
        if (row_ == bottom_) ScrollUp(); else row_ = std::min(rows_ - 1, row_ + 1);
        ++i;
        continue;
      }
      ASSERT_GE(b, 0x20) << "control byte " << int(b) << " at " << i;
      size_t used = 1;
      const auto cp = DecodeUtf8(std::string_view(s).substr(i), used);
      ASSERT_TRUE(cp.has_value());
      i += used;
      const auto byte = UnicodeToCp437(*cp);
      ASSERT_TRUE(byte.has_value() || *cp == U' ');
      TermCell& c = cells_[size_t(row_) * size_t(cols_) + size_t(col_)];
      c = TermCell{byte.value_or(' '), fg_, bg_, blink_};
      if (c.ch == ' ') c.fg = 0, c.blink = false;
      if (col_ < cols_ - 1) ++col_;
    }
  }

  TermCell At(int r, int c) const { return cells_[size_t(r) * size_t(cols_) + size_t(c)]; }
  bool cursorVisible = true;
  int row_ = 0, col_ = 0;

 private:
  static std::vector<int> Numbers(const std::string& p) {
    std::vector<int> v{0};
    for (char c : p) {
      if (c == ';') v.push_back(0);
      else if (c >= '0' && c <= '9') v.back() = v.back() * 10 + (c - '0');
    }
    return v;
  }
  void Csi(const std::string& p, char f) {
    if (p == "?25" && (f == 'h' || f == 'l')) {
      cursorVisible = f == 'h';
      return;
    }
    const auto n = Numbers(p);
    if (f == 'H') {
      row_ = std::max(1, n[0]) - 1;
      col_ = (n.size() > 1 ? std::max(1, n[1]) : 1) - 1;
    } else if (f == 'r') {
      top_ = p.empty() ? 0 : n[0] - 1;
      bottom_ = p.empty() ? rows_ - 1 : n[1] - 1;
      row_ = col_ = 0;
    } else if (f == 'm') {
      for (size_t k = 0; k < n.size(); ++k) {
        if (n[k] == 0) fg_ = bg_ = 0, blink_ = false;
        else if (n[k] == 5) blink_ = true;
        else if (n[k] == 25) blink_ = false;
        else if ((n[k] == 38 || n[k] == 48) && k + 4 < n.size() && n[k + 1] == 2) {
          (n[k] == 38 ? fg_ : bg_) = uint32_t(n[k + 2] << 16 | n[k + 3] << 8 | n[k + 4]);
          k += 4;
        } else {
          FAIL() << "SGR " << n[k];
        }
      }
    } else {
      FAIL() << "CSI " << p << f;
    }
  }
  void ScrollUp() {
    for (int r = top_; r < bottom_; ++r)
      std::copy_n(cells_.begin() + (r + 1) * cols_, cols_, cells_.begin() + r * cols_);
    std::fill_n(cells_.begin() + bottom_ * cols_, cols_, TermCell{});  // erased (the pen was reset)
  }
  void ScrollDown() {
    for (int r = bottom_; r > top_; --r)
      std::copy_n(cells_.begin() + (r - 1) * cols_, cols_, cells_.begin() + r * cols_);
    std::fill_n(cells_.begin() + top_ * cols_, cols_, TermCell{});
  }

  int rows_, cols_;
  std::vector<TermCell> cells_;
  int top_ = 0, bottom_;
  uint32_t fg_ = 0, bg_ = 0;
  bool blink_ = false;

 public:
  void Init() { bottom_ = rows_ - 1; }
};

void ExpectShows(const MiniTerminal& t, const TermScreen& s, int row0 = 0, int col0 = 0) {
  for (int r = 0; r < s.rows; ++r)
    for (int c = 0; c < 80; ++c) {
      const TermCell a = t.At(row0 + r, col0 + c), b = s.at(r, c);
      ASSERT_EQ(a.ch, b.ch) << "row " << r << " column " << c;
      ASSERT_EQ(a.bg, b.bg) << "row " << r << " column " << c;
      if (b.ch != ' ') {
        ASSERT_EQ(a.fg, b.fg) << "row " << r << " column " << c;
        ASSERT_EQ(a.blink, b.blink) << "row " << r << " column " << c;
      }
    }
}

// A tall page of distinct rows: row r reads "row r" with colours by row.
struct Fixture {
  TextPage page;
  VgaState vga;
  Fixture() {
    vga.dac = DefaultPalette();
    vga.setCellHeight(16);
    vga.setDisplayHeight(400);
    vga.setCursorShape(0x20, 0);
    for (int r = 0; r < 204; ++r) {
      const std::string text = "row " + std::to_string(r + 1) + " of the page";
      for (int c = 0; c < 80; ++c) {
        const uint8_t ch = c < int(text.size()) ? uint8_t(text[size_t(c)]) : uint8_t(c % 7 == 0 ? 0xB1 : ' ');
        page.SetCell(r * 80 + c, TextCell{ch, uint8_t(0x10 * (r % 4) + 7 + (r % 2) * 8)});
      }
    }
  }
  TermScreen Screen(int rows = 25) const { return BuildScreen(page, vga, rows); }
};

TEST(BuildScreen, FollowsDisplayStartRowScanAndPalette) {
  Fixture f;
  f.vga.setDisplayStart(3 * 80);
  EXPECT_EQ(f.Screen().at(0, 4).ch, '4');  // "row 4"
  f.vga.crtc[VgaState::kPresetRowScan] = 7;
  EXPECT_EQ(f.Screen().at(0, 4).ch, '4');  // under half a row: still row 4
  f.vga.crtc[VgaState::kPresetRowScan] = 8;
  EXPECT_EQ(f.Screen().at(0, 4).ch, '5');
  // Colours come from the DAC through the attribute palette.
  f.vga.dac[7] = DacEntry{63, 0, 0};
  EXPECT_EQ(f.Screen().at(0, 0).fg, 0xFF0000u);  // row 5: attribute 0x07... through entry 7
  f.vga.attrPalette[7] = 1;
  EXPECT_EQ(f.Screen().at(0, 0).fg, 0x0000AAu);
}

TEST(BuildScreen, RowsAndCursor) {
  Fixture f;
  // 14-line cells, 28 rows of 392 lines: terminal row 27 is page row 28.
  f.vga.setCellHeight(14);
  f.vga.setDisplayHeight(392);
  TermScreen s = f.Screen(28);
  EXPECT_EQ(s.at(27, 4).ch, '2');
  EXPECT_EQ(s.at(27, 5).ch, '8');
  // Back to 25 rows of 16: rows 26-28 of the terminal are blank black.
  f.vga.setCellHeight(16);
  f.vga.setDisplayHeight(400);
  s = f.Screen(28);
  EXPECT_EQ(s.at(26, 0), TermCell{});
  EXPECT_FALSE(s.cursorShown);
  f.vga.setCursorShape(14, 15);
  f.vga.setCursorLocation(2 * 80 + 10);
  s = f.Screen(25);
  ASSERT_TRUE(s.cursorShown);
  EXPECT_EQ(s.cursorRow, 2);
  EXPECT_EQ(s.cursorColumn, 10);
  // Blink bit with blinking on; a bright background with it off.
  f.page.SetCell(0, TextCell{'X', 0x9E});
  EXPECT_TRUE(f.Screen().at(0, 0).blink);
  f.vga.attrModeControl = 0x04;
  s = f.Screen();
  EXPECT_FALSE(s.at(0, 0).blink);
  EXPECT_EQ(s.at(0, 0).bg, 0x5555FFu);
}

TEST(ScreenWriter, EveryPageByteIsDrawnAsItsGlyph) {
  // Text made of every byte, escape and control codes included: the
  // terminal shows glyphs and nothing of it is taken as a sequence (the
  // mini terminal fails on any control byte or unknown sequence).
  Fixture f;
  for (int i = 0; i < 25 * 80; ++i) f.page.SetCell(i, TextCell{uint8_t(i * 7 + 27), 0x1F});
  const TermScreen s = f.Screen();
  std::string out;
  ScreenWriter w(ColourMode::kTrueColour);
  w.Update(s, out);
  MiniTerminal t(25);
  t.Init();
  t.Apply(out);
  ExpectShows(t, s);
}

TEST(ScreenWriter, ScrollCostsAboutOneRow) {
  Fixture f;
  ScreenWriter w(ColourMode::kTrueColour);
  MiniTerminal t(25);
  t.Init();
  std::string out;
  w.Update(f.Screen(), out);
  t.Apply(out);
  // Moving down and up by one, two and five rows: the terminal scrolls
  // and only the new rows are drawn.
  int start = 0;
  for (int step : {1, 1, 2, 5, -1, -3}) {
    SCOPED_TRACE(step);
    start += step;
    f.vga.setDisplayStart(uint16_t(start * 80));
    const TermScreen s = f.Screen();
    out.clear();
    w.Update(s, out);
    t.Apply(out);
    ExpectShows(t, s);
    // One row drawn on its own, as a measure.
    ScreenWriter fresh(ColourMode::kTrueColour);
    std::string full;
    fresh.Update(s, full);
    const size_t perRow = full.size() / 25;
    EXPECT_LT(out.size(), size_t(std::abs(step)) * perRow * 2) << out.size() << " bytes, a row " << perRow;
  }
}

TEST(ScreenWriter, CentredInALargerTerminal) {
  // 25 rows in a 31 x 100 terminal: at row 3, column 10; scrolling stays
  // inside those rows and the margins are never written.
  Fixture f;
  ScreenWriter w(ColourMode::kTrueColour);
  w.SetOrigin(3, 10);
  MiniTerminal t(31, 100);
  t.Init();
  for (int start : {0, 2, 1, 7}) {
    SCOPED_TRACE(start);
    f.vga.setDisplayStart(uint16_t(start * 80));
    const TermScreen s = f.Screen();
    std::string out;
    w.Update(s, out);
    t.Apply(out);
    ExpectShows(t, s, 3, 10);
    for (int r = 0; r < 31; ++r)
      for (int c = 0; c < 100; ++c)
        if (r < 3 || r >= 28 || c < 10 || c >= 90) {
          ASSERT_EQ(t.At(r, c), TermCell{}) << r << "," << c;
        }
  }
}

TEST(ScreenWriter, UnchangedScreenWritesNothingAndSmallChangesStaySmall) {
  Fixture f;
  ScreenWriter w(ColourMode::k256);
  std::string out;
  w.Update(f.Screen(), out);
  out.clear();
  w.Update(f.Screen(), out);
  EXPECT_EQ(out, "");
  f.page.SetCell(10 * 80 + 40, TextCell{'#', 0x4F});
  w.Update(f.Screen(), out);
  EXPECT_LT(out.size(), 40u) << out;
  EXPECT_NE(out.find("\x1b[11;41H"), std::string::npos);
}

TEST(DetectScroll, Table) {
  Fixture f;
  const TermScreen base = f.Screen();
  const std::vector<bool> known(25, true);
  struct Case {
    int start;  // new display start row
    int expect;
  } cases[] = {{0, 0}, {1, 1}, {3, 3}, {24, 24}, {25, 0}, {60, 0}};
  for (const Case& c : cases) {
    f.vga.setDisplayStart(uint16_t(c.start * 80));
    EXPECT_EQ(DetectScroll(base, known, f.Screen()), c.expect) << c.start;
  }
  f.vga.setDisplayStart(5 * 80);
  const TermScreen later = f.Screen();
  f.vga.setDisplayStart(3 * 80);
  EXPECT_EQ(DetectScroll(later, known, f.Screen()), -2);
  // Rows not on the terminal cannot be scrolled into view.
  std::vector<bool> none(25, false);
  EXPECT_EQ(DetectScroll(later, none, f.Screen()), 0);
}

TEST(Nearest256, CubeAndGreys) {
  EXPECT_EQ(Nearest256(0x000000), 16);
  EXPECT_EQ(Nearest256(0xFFFFFF), 231);
  EXPECT_EQ(Nearest256(0xFF0000), 196);
  EXPECT_EQ(Nearest256(0x808080), 244);
  EXPECT_EQ(Nearest256(0x0000AA), 19);
}

TEST(ShortTerminal, TheRowsAroundWhatMatters) {
  Fixture f;
  // At the top of the page: rows 1 to 24; scrolled down (a row or a part of
  // one): rows 2 to 25; the cursor on row 25 keeps it in view at the top.
  TermScreen s = f.Screen(25);
  EXPECT_EQ(FirstRowOnView(s, f.vga, 24), 0);
  f.vga.setDisplayStart(80);
  s = f.Screen(25);
  EXPECT_EQ(FirstRowOnView(s, f.vga, 24), 1);
  f.vga.setDisplayStart(0);
  f.vga.crtc[VgaState::kPresetRowScan] = 8;
  EXPECT_EQ(FirstRowOnView(f.Screen(25), f.vga, 24), 1);
  f.vga.crtc[VgaState::kPresetRowScan] = 0;
  f.vga.setCursorShape(14, 15);
  f.vga.setCursorLocation(24 * 80 + 3);
  s = f.Screen(25);
  EXPECT_EQ(FirstRowOnView(s, f.vga, 24), 1);
  f.vga.setDisplayStart(80 * 10);
  f.vga.setCursorLocation(80 * 10 + 3);
  s = f.Screen(25);
  EXPECT_EQ(FirstRowOnView(s, f.vga, 24), 0);  // scrolled, but the cursor is on the top row
  const TermScreen cut = RowsOf(f.Screen(25), 1, 24);
  EXPECT_EQ(cut.rows, 24);
  EXPECT_EQ(cut.at(0, 4).ch, '1');  // "row 12 ..." (display start at row 11)
  EXPECT_EQ(cut.at(0, 5).ch, '2');
  EXPECT_FALSE(cut.cursorShown);
}

TEST(DeskTitle, NameFolderAndTheHintAtTheEnd) {
  const std::string deep = "/home/u/" + std::string(100, 'd') + "/packs/pack";
  struct Case {
    const char* title;
    std::string folder;
    const char* hint;
    std::string want;
  } cases[] = {
      {"", "", "", "viewer"},
      {"", "", "F1: keys", "viewer - F1: keys"},
      {"A.ANS", "", "F1: keys", "viewer - A.ANS - F1: keys"},
      {"A.ANS", "/home/u/pack", "F1: keys", "viewer - A.ANS in /home/u/pack - F1: keys"},
      {"", "/home/u/pack.zip/ART", "F1: keys", "viewer - /home/u/pack.zip/ART - F1: keys"},
      {"A.ANS", deep, "F1: keys", "viewer - A.ANS in ..." + deep.substr(deep.size() - 77) + " - F1: keys"},
  };
  for (const Case& c : cases) {
    ProgramStatus status;
    status.title = c.title;
    status.folder = c.folder;
    EXPECT_EQ(DeskTitle("viewer", status, c.hint), c.want) << c.title << " " << c.folder;
  }
}

TEST(SmallTerminalMessage, WholeWordsCentred) {
  struct Case {
    int columns, rows, shown, needed;
  } cases[] = {{80, 24, 28, 28}, {60, 20, 25, 24}, {23, 10, 28, 28}, {12, 30, 28, 28}, {5, 5, 25, 24}};
  for (const auto& c : cases) {
    const auto lines = SmallTerminalMessage(80, c.shown, c.needed, c.columns, c.rows);
    ASSERT_FALSE(lines.empty());
    std::string joined;
    for (const auto& l : lines) {
      EXPECT_LE(int(l.text.size()), c.columns) << l.text;
      EXPECT_GE(l.column, 1);
      EXPECT_LE(l.column - 1 + int(l.text.size()), c.columns);
      // Centred: the margins differ by at most one.
      const int right = c.columns - (l.column - 1 + int(l.text.size()));
      if (c.columns >= 12) {
        EXPECT_LE(std::abs(right - (l.column - 1)), 1) << l.text;
      }
      joined += (joined.empty() ? "" : " ") + l.text;
    }
    const std::string size = "80 x " + std::to_string(c.shown);
    if (c.columns >= int(size.size())) {
      // No size is broken over two lines.
      bool whole = false;
      for (const auto& l : lines) whole = whole || l.text.find(size) != std::string::npos;
      EXPECT_TRUE(whole) << c.columns << " x " << c.rows;
      EXPECT_NE(joined.find("this one is " + std::to_string(c.columns) + " x " + std::to_string(c.rows)),
                std::string::npos);
    }
    // Centred top to bottom.
    const int below = c.rows - (lines.back().row);
    EXPECT_LE(std::abs(below - (lines.front().row - 1)), 1);
  }
  const auto full = SmallTerminalMessage(80, 25, 24, 60, 20);
  std::string all;
  for (const auto& l : full) all += l.text + " ";
  EXPECT_NE(all.find("80 x 24 shows all but one row"), std::string::npos) << all;
  all.clear();
  for (const auto& l : SmallTerminalMessage(80, 28, 24, 60, 20)) all += l.text + " ";
  EXPECT_NE(all.find("80 x 24 shows all but 4 rows"), std::string::npos) << all;
}

TEST(TerminalTitle, OnlyPrintableText) {
  EXPECT_EQ(TerminalTitle("viewer - caf\xc3\xa9.ans"), "viewer - caf\xc3\xa9.ans");
  EXPECT_EQ(TerminalTitle("a\x1b]0;x\x07" "b"), "a?]0;x?b");
  EXPECT_EQ(TerminalTitle("c1\xc2\x9b" "6n"), "c1?6n");
  EXPECT_EQ(TerminalTitle("bad\xff"), "bad?");
  EXPECT_EQ(TerminalTitle(std::string(300, 'x')).size(), 200u);
}

TEST(HelpPanel, OverTheScreenAndNotIntoIt) {
  Fixture f;
  const HelpPanel p = BuildHelpPanel("viewer", {{"Tab", "the file's SAUCE details"}}, DeskKind::kTerminal, 24);
  EXPECT_LE(p.top + p.height, 24);
  EXPECT_EQ(p.left, (80 - p.width) / 2);
  TermScreen s = f.Screen(25);
  const TermScreen before = s;
  OverlayPanel(p, s);
  auto rowText = [&s](int r) {
    std::string t;
    for (int c = 0; c < 80; ++c) t.push_back(char(s.at(r, c).ch));
    return t;
  };
  bool tab = false, brk = false;
  for (int r = p.top; r < p.top + p.height; ++r) {
    tab = tab || rowText(r).find("Tab") != std::string::npos;
    brk = brk || rowText(r).find("Ctrl+Pause, Ctrl+\\") != std::string::npos;
  }
  EXPECT_TRUE(tab);
  EXPECT_TRUE(brk);
  // Outside the panel the screen is untouched.
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      if (r < p.top || r >= p.top + p.height || c < p.left || c >= p.left + p.width) {
        EXPECT_EQ(s.at(r, c), before.at(r, c)) << r << "," << c;
      }
    }
  }
  // The window's panel names its own keys.
  const HelpPanel w = BuildHelpPanel("apply", {}, DeskKind::kWindow, 25);
  std::string all(w.cells.size(), ' ');
  for (size_t i = 0; i < w.cells.size(); ++i) all[i] = char(w.cells[i].ch);
  EXPECT_NE(all.find("Alt+Enter"), std::string::npos);
  EXPECT_EQ(all.find("Ctrl+\\"), std::string::npos);
}

}  // namespace
}  // namespace zl
