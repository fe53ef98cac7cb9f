// The whole-file display on the headless host: tall and wide pieces, the
// look a piece asks for on the emulated VGA and its switch, and the key F
// between a file's page and the whole file.
#include "viewer/document_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontends/common/keyscript.h"
#include "frontends/headless/headless.h"
#include "tests/art/art_files.h"
#include "tests/viewer/fakes.h"
#include "tests/viewer/viewer_session.h"
#include "viewer/viewer.h"

namespace zl::viewer {
namespace {

using testing::SauceFields;
using testing::Session;
using testing::TempTree;

std::string Rows(int n, int width = 80) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    std::string row = "row " + std::to_string(i);
    if (width > 80) row += std::string(size_t(80 - row.size()), '.') + "right " + std::to_string(i);
    s += row + (int(row.size()) < width ? "\r\n" : "");
  }
  return s;
}

std::string WithSauce(const std::string& text, const SauceFields& fields) { return text + "\x1a" + fields.Bytes(); }


struct TallCase {
  std::string keys;
  int firstRow;  // the document row at the top of the screen, 1-based
  int scan;      // the row-scan offset
};

TEST(DocumentView, TallPieceScrollsOverEveryRow) {
  const std::vector<TallCase> cases = {
      {"", 1, 0},
      {"{End}", 1276, 0},  // 1,300 rows: the last 25 on screen
      {"{End}{Home}", 1, 0},
      {"{PgDn}", 26, 0},
      {"{PgDn}{PgUp}", 1, 0},
      {"{End}{PgDn}", 1276, 0},          // nothing below the end
      {"{hold Down 100}", 5, 0},         // 8 lines a frame while held: 8 frames
      {"{End}{hold Up 100}", 1272, 0},
  };
  for (const auto& c : cases) {
    Session s;
    s.tree.File("tall.ans", Rows(1300));
    s.Open(c.keys);
    EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->ViewWhole("tall.ans", false); })) << c.keys;
    const auto& view = s.viewer->documentView();
    EXPECT_EQ(view.bottom(), (1300 - 25) * 16);
    EXPECT_EQ(view.position() / 16 + 1, c.firstRow) << c.keys;
    EXPECT_EQ(s.m->vga.rowScanOffset(), c.scan) << c.keys;
    EXPECT_EQ(s.Shown(0), "row " + std::to_string(c.firstRow)) << c.keys;
    if (c.scan == 0) EXPECT_EQ(s.Shown(24), "row " + std::to_string(c.firstRow + 24)) << c.keys;
  }
}

TEST(DocumentView, WidePiecePansAndTheTitleSaysWhichColumns) {
  SauceFields wide;
  wide.tinfo1 = 160;
  struct Case {
    std::string keys;
    int column;
    std::string title;
  };
  const std::vector<Case> cases = {
      {"", 0, "wide.ans - columns 1-80 of 160"},
      {"{key 0x7400}", 80, "wide.ans - columns 81-160 of 160"},
      {"{key 0x7400}{key 0x7400}", 80, "wide.ans - columns 81-160 of 160"},
      {"{key 0x7400}{key 0x7300}", 0, "wide.ans - columns 1-80 of 160"},
      {"{hold Right 100}", 8, "wide.ans - columns 9-88 of 160"},  // a column a frame
  };
  for (const auto& c : cases) {
    Session s;
    s.tree.File("wide.ans", WithSauce(Rows(40, 160), wide));
    s.Open(c.keys);
    EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->ViewWhole("wide.ans", false); })) << c.keys;
    EXPECT_EQ(s.viewer->documentView().column(), c.column) << c.keys;
    EXPECT_EQ(s.m->status.title, c.title) << c.keys;
    if (c.column == 80) EXPECT_EQ(s.Shown(2), "right 3");
  }
}

TEST(DocumentView, TheTextLayerSaysThePieceAndItsColumns) {
  SauceFields wide;
  wide.tinfo1 = 160;
  struct Case {
    std::string file, bytes, keys, spoken;
  };
  const std::vector<Case> cases = {
      {"narrow.ans", Rows(40, 80), "", "narrow.ans, shown whole"},
      {"wide.ans", WithSauce(Rows(40, 160), wide), "{key 0x7400}", "wide.ans, shown whole, columns 81-160 of 160"},
  };
  for (const auto& c : cases) {
    Session s;
    s.tree.File(c.file, c.bytes);
    s.Open(c.keys);
    EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->ViewWhole(c.file, false); })) << c.file;
    EXPECT_EQ(s.m->status.spoken, c.spoken);
  }
}

TEST(DocumentView, SauceHintsOnTheVgaAndTheirSwitch) {
  SauceFields hints;
  hints.flags = 0x01 | 0x02 | 0x08;  // iCE colours, 8-pixel letters, stretched
  hints.fontName = "IBM VGA50";
  // Bright background (bit 7) on the first cell.
  const std::string art = "\x1b[5;47mX";
  struct Case {
    std::string keys;
    bool hintsOn;
  };
  for (const auto& c : std::vector<Case>{{"", true}, {"s", false}, {"ss", true}}) {
    Session s;
    s.tree.File("hint.ans", WithSauce(art, hints));
    s.Open(c.keys);
    EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->ViewWhole("hint.ans", false); }));
    const VgaState& v = s.m->vga;
    EXPECT_EQ(v.eightDotClock(), c.hintsOn) << c.keys;
    EXPECT_EQ(v.blinkEnabled(), !c.hintsOn) << c.keys;
    EXPECT_EQ(s.m->status.stretch43, c.hintsOn) << c.keys;
    EXPECT_EQ(v.cellHeight(), c.hintsOn ? 8 : 16) << c.keys;  // the small font, else the viewer's
    EXPECT_EQ(s.m->page.Cell(v.displayStart()).attr, 0xF7);  // the cells are the same either way
    EXPECT_EQ(s.m->status.title.find("SAUCE hints off") != std::string::npos, !c.hintsOn);
  }

  // Leaving puts the VGA back as it was.
  Session s;
  s.tree.File("hint.ans", WithSauce(art, hints));
  s.Open("{Esc}");
  const VgaState before = s.m->vga;
  EXPECT_EQ(s.viewer->ViewWhole("hint.ans", false), DocumentView::End::kLeave);
  EXPECT_TRUE(s.m->vga == before);
  EXPECT_FALSE(s.m->status.stretch43);
}

// The file display's own page takes the record's iCE colours, letter
// spacing and stretch too (its cells and its font stay as they are); S
// switches them; leaving the file puts the VGA's look back.
TEST(DocumentView, SauceHintsOnThePage) {
  SauceFields hints;
  hints.flags = 0x01 | 0x02 | 0x08;
  hints.fontName = "IBM VGA50";
  for (const auto& [keys, on] : std::vector<std::pair<std::string, bool>>{{"", true}, {"s", false}, {"ss", true}}) {
    Session s;
    s.tree.File("hint.ans", WithSauce("\x1b[5;47mX", hints));
    s.Open(keys);
    EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->ViewFile("hint.ans"); }));
    EXPECT_EQ(s.m->vga.blinkEnabled(), !on) << keys;
    EXPECT_EQ(s.m->vga.eightDotClock(), on) << keys;
    EXPECT_EQ(s.m->status.stretch43, on) << keys;
    EXPECT_EQ(s.m->vga.cellHeight(), 16);
    EXPECT_EQ(s.m->page.Cell(0).attr, 0xF7);
    EXPECT_EQ(s.m->status.title, on ? "hint.ans" : "hint.ans (SAUCE hints off)");
  }
  Session s;
  s.tree.File("hint.ans", WithSauce("\x1b[5;47mX", hints));
  s.Open("{Esc}");
  s.viewer->ViewFile("hint.ans");
  EXPECT_TRUE(s.m->vga.blinkEnabled());
  EXPECT_FALSE(s.m->vga.eightDotClock());
  EXPECT_FALSE(s.m->status.stretch43);
}

// A document with its own 512-glyph font and palette: glyphs past 255 come
// from the second character map through attribute bit 3.
TEST(DocumentView, OwnFontOfFiveHundredTwelveGlyphsAndPalette) {
  std::vector<uint8_t> glyphs(512 * 8);
  for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = uint8_t(i * 7 + 3);
  ArtDocument doc(80);
  doc.font = ArtFont(glyphs, 8, 512);
  doc.palette[5] = Rgb{200, 100, 40};
  doc.Set(0, 0, ArtCell{300, CellColour::Indexed(13), CellColour::Indexed(1)});
  doc.Set(1, 0, ArtCell{65, CellColour::Direct(Rgb{198, 99, 41}), CellColour::Indexed(0)});

  Session s;
  s.Open("");
  Display display(*s.m);
  Console console(*s.m);
  DocumentView view(*s.m, display, console);
  EXPECT_TRUE(s.UntilKeysEnd([&] { view.Show(doc, "own", {}, false, {}); }));
  const VgaState& v = s.m->vga;
  EXPECT_EQ(v.cellHeight(), 8);
  EXPECT_EQ(v.charMapA(), 1);
  EXPECT_EQ(v.charMapB(), 0);
  for (int line = 0; line < 8; ++line) {
    EXPECT_EQ(v.glyphLine(1, 300 - 256, line), glyphs[300 * 8 + size_t(line)]);
    EXPECT_EQ(v.glyphLine(0, 65, line), glyphs[65 * 8 + size_t(line)]);
  }
  // Glyph 300: the second map, foreground 13 loses its bright bit to it.
  EXPECT_EQ(s.m->page.Cell(0).ch, 300 - 256);
  EXPECT_EQ(s.m->page.Cell(0).attr, 0x1D);
  // The 24-bit colour shows as the nearest palette entry (5), map B.
  EXPECT_EQ(s.m->page.Cell(1).attr, 0x05);
  EXPECT_EQ(v.dac[v.attrPalette[5]], (DacEntry{50, 25, 10}));
}

TEST(DocumentView, KeyFSwitchesBetweenThePageAndTheWholeFile) {
  struct Case {
    std::string keys;
    bool whole;         // in the whole view when the keys end
    std::string first;  // the row at the top of the screen
  };
  const std::vector<Case> cases = {
      {"", false, "row 1"},
      {"F{End}", true, "row 276"},
      {"F{End}F", false, "row 1"},
      {"{End}", false, "row 182"},  // the page stops at row 205
  };
  for (const auto& c : cases) {
    Session s;
    s.tree.File("long.ans", Rows(300));
    s.Open(c.keys);
    EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->ViewFile("long.ans"); })) << c.keys;
    EXPECT_EQ(s.Shown(0), c.first) << c.keys;
    if (!c.whole) EXPECT_EQ(s.m->status.title, "long.ans - cut at row 205, F: the whole file") << c.keys;
    // A short terminal pages the page by held arrows, never the whole view.
    EXPECT_EQ(s.m->status.heldArrowsScroll, !c.whole) << c.keys;
  }
}

TEST(DocumentView, WholeFileModeListsTextFilesAndShowsFilesWhole) {
  Session s;
  s.tree.File("FILE_ID.DIZ", "a pack");
  s.tree.File("readme.txt", Rows(300));
  s.tree.File("A.ANS", "a");
  s.Open("{End}");
  s.viewer->SetWholeFiles(true);
  s.viewer->BuildFileList();
  std::vector<std::string> names;
  for (const auto& e : s.viewer->list().entries())
    if (e.kind != EntryKind::kDrive) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.ANS", "FILE_ID.DIZ", "readme.txt"}));
  EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->ViewFile("readme.txt"); }));
  EXPECT_EQ(s.Shown(0), "row 276");
}

TEST(DocumentView, BinaryArtListedAndABinOnlyWithItsRecordOrInTheWholeFileMode) {
  Session s;
  for (const char* name : {"A.ANS", "P.XB", "P.ADF", "P.IDF", "P.TND", "P.ICE"}) s.tree.File(name, "x");
  s.tree.File("ZEROS.BIN", std::string(4000, '\0'));
  const auto art = testing::BinFile(40, 2);
  s.tree.File("ART.BIN", std::string(art.begin(), art.end()));
  s.Open("");
  auto listed = [&s] {
    std::vector<std::string> names;
    for (const auto& e : s.viewer->list().entries())
      if (e.kind != EntryKind::kDrive) names.push_back(e.name);
    return names;
  };
  s.viewer->BuildFileList();
  EXPECT_EQ(listed(), (std::vector<std::string>{"A.ANS", "ART.BIN", "P.ADF", "P.ICE", "P.IDF", "P.TND", "P.XB"}));
  // The record gives the list its title.
  EXPECT_EQ(s.viewer->list().Line(1).substr(16, 5), "Piece");
  s.viewer->SetWholeFiles(true);
  s.viewer->BuildFileList();
  EXPECT_EQ(listed(), (std::vector<std::string>{"A.ANS", "ART.BIN", "P.ADF", "P.ICE", "P.IDF", "P.TND", "P.XB",
                                                "ZEROS.BIN"}));
}

TEST(DocumentView, BinaryArtShownWholeInItsFontAndPalette) {
  Session s;
  const auto xb = testing::XBinFile(40, 30, 8);
  s.tree.File("P.XB", std::string(xb.begin(), xb.end()));
  // F has no page to go to: the piece stays on view.
  s.Open("F");
  EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->ViewFile("P.XB"); }));
  const VgaState& v = s.m->vga;
  EXPECT_EQ(v.cellHeight(), 8);
  const auto font = testing::FontBytes(256, 8);
  for (int line = 0; line < 8; ++line) EXPECT_EQ(v.glyphLine(0, 'A', line), font['A' * 8 + size_t(line)]);
  // Entry 0 of the file's palette (63, 62, 61) in the DAC entry colour 0 shows through.
  EXPECT_EQ(v.dac[v.attrPalette[0]], (DacEntry{63, 62, 61}));
  EXPECT_FALSE(v.blinkEnabled());  // the non-blink flag
  EXPECT_EQ(s.m->page.Cell(0), (TextCell{testing::PatternChar(0), testing::PatternAttr(0)}));
  EXPECT_EQ(s.m->page.Cell(80 + 3), (TextCell{testing::PatternChar(43), testing::PatternAttr(43)}));
}

TEST(DocumentView, BadBinaryArtIsAOneLineReasonOnThePage) {
  Session s;
  auto cut = testing::XBinHeader(80, 2, 16, 0);
  cut.resize(cut.size() + 10);
  s.tree.File("CUT.XB", std::string(cut.begin(), cut.end()));
  s.Open("");
  EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->ViewFile("CUT.XB"); }));
  EXPECT_EQ(s.Shown(0), "CUT.XB: the header claims 80 x 2 cells; the file holds 5");
  EXPECT_EQ(s.Shown(1), "");
}

}  // namespace
}  // namespace zl::viewer

namespace zl::viewer {
namespace {

// The other dialects in the whole-file mode: listed, drawn in their own
// codes, and named in the title and the SAUCE panel.
TEST(DocumentView, DialectsListedDrawnAndNamed) {
  struct {
    const char* name;
    std::string bytes;
    TextCell first;
    const char* title;
    const char* readAs;
  } cases[] = {
      {"BBS.PCB", "@X1Ehi", {'h', 0x1E}, "BBS.PCB (PCBoard, CP437)", "read as  PCBoard, CP437"},
      {"MENU.AVT", "\x16\x01\x1f" "A", {'A', 0x1F}, "MENU.AVT (Avatar, CP437)", "read as  Avatar, CP437"},
      {"NEW.ANS", "\xe2\x96\x88", {219, 0x07}, "NEW.ANS (ANSI, UTF-8)", "read as  ANSI, UTF-8"},
  };
  Session list;
  for (const auto& c : cases) list.tree.File(c.name, c.bytes);
  list.Open("{End}");
  list.viewer->SetWholeFiles(true);
  list.viewer->BuildFileList();
  std::vector<std::string> names;
  for (const auto& e : list.viewer->list().entries())
    if (e.kind != EntryKind::kDrive) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"BBS.PCB", "MENU.AVT", "NEW.ANS"}));
  for (const auto& c : cases) {
    Session s;
    s.tree.File(c.name, c.bytes);
    s.Open("");
    EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->ViewWhole(c.name, false); })) << c.name;
    EXPECT_EQ(s.m->status.title, c.title);
    EXPECT_EQ(s.m->page.Cell(s.m->vga.displayStart()), c.first) << c.name;
    // The panel, left open when the keys run out.
    Session p;
    p.tree.File(c.name, c.bytes);
    p.Open("{Tab}");
    EXPECT_TRUE(p.UntilKeysEnd([&] { p.viewer->ViewWhole(c.name, false); })) << c.name;
    std::string page;
    for (int row = 0; row < 25; ++row) page += p.Shown(row) + "\n";
    EXPECT_NE(page.find(c.readAs), std::string::npos) << page;
  }
}

}  // namespace
}  // namespace zl::viewer

namespace zl::viewer {
namespace {

// A piece's music plays on the speaker while the piece shows (the keys run
// out there) and stops when it is left.
TEST(DocumentView, MusicPlaysWhileShownAndStopsWhenLeft) {
  for (const auto& [keys, playing] : std::vector<std::pair<std::string, bool>>{{"", true}, {"{Esc}", false}}) {
    Session s;
    s.tree.File("tune.ans", "\x1b[MFT120 O3 L1 A A A A\x0ehi");
    s.Open(keys);
    EXPECT_EQ(s.UntilKeysEnd([&] { s.viewer->ViewWhole("tune.ans", false); }), playing) << keys;
    EXPECT_EQ(s.m->TonesPlaying(), playing) << keys;
  }
}

}  // namespace
}  // namespace zl::viewer
