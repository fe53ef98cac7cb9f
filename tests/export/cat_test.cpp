// viewer --cat: a document as UTF-8 with SGR colours, read back by the
// interpreter, in each colour mode, and from the command line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "export/export.h"
#include "tests/viewer/fakes.h"
#include "viewer/file_display.h"

namespace zl::viewer {
namespace {

using testing::FakeConsole;
using testing::MemoryFile;
using testing::TempTree;

// What a cell looks like: its glyph and its colours as RGB, a blinking
// background as the colour under the blink.
struct Look {
  uint16_t glyph;
  Rgb fg, bg;
  bool operator==(const Look&) const = default;
};
Look LookOf(const ArtDocument& doc, int column, int64_t row) {
  const ArtCell c = doc.At(column, row);
  const auto rgb = [&](CellColour colour, bool background) {
    if (colour.direct()) return colour.rgb();
    return doc.palette[background && !doc.iceColours ? colour.index() & 7 : colour.index()];
  };
  return Look{uint16_t(c.glyph % 256), rgb(c.fg, false), rgb(c.bg, true)};
}

ArtDocument Draw(const std::string& bytes, int width, TextKind kind) {
  TextPage unused;
  FakeConsole console(unused);
  ArtDocument doc(width);
  MemoryFile file(bytes);
  DrawWholeFile(file, doc, console, kind);
  return doc;
}

TEST(Cat, ReadBackGivesTheSameCells) {
  // Colours of every kind, the glyphs of control bytes, glyph 0 and 255,
  // a blinking background, a row that fills the width.
  const std::string art = std::string("\x1b[1;33;44mAB\x1b[38;2;1;2;3m\x01\x1b\x08\x0d") +
                          "\x1b[5;31;42mz\x1b[0m\x1b[48;5;200m\xff\xdb\xb0\xb1\r\n" + std::string(40, '#') +
                          "\x1b[7m" + std::string(20, '=');
  for (const int width : {60, 80}) {
    TextPage unused;
    FakeConsole console(unused);
    ArtDocument doc(width);
    MemoryFile file(art);
    // Glyphs of control bytes and glyph 0, set as a reader would.
    DrawWholeFile(file, doc, console, TextKind{});
    doc.Set(3, 0, ArtCell{8, CellColour::Indexed(14), CellColour::Indexed(1)});
    doc.Set(4, 0, ArtCell{27, CellColour::Indexed(7), CellColour::Indexed(0)});
    doc.Set(5, 0, ArtCell{0, CellColour::Indexed(7), CellColour::Indexed(0)});
    {
      const std::string out = CellsUtf8Ansi(doc, doc.rows(), ColourMode::kTrueColour);
      MemoryFile again(out);
      EXPECT_EQ(KindOfFile(again, "out", nullptr).encoding, TextEncoding::kUtf8);
      // One column more: the row's own line end moves to the next row
      // where the interpreter would have wrapped.
      const ArtDocument back = Draw(out, width + 1, KindOfFile(again, "out", nullptr));
      ASSERT_EQ(back.rows(), doc.rows()) << width;
      for (int64_t r = 0; r < doc.rows(); ++r) {
        for (int c = 0; c < width; ++c) {
          Look want = LookOf(doc, c, r);
          if (want.glyph == 0) want.glyph = ' ';  // glyph 0 draws as a space and is written as one
          EXPECT_EQ(LookOf(back, c, r), want) << c << "," << r << " width " << width;
        }
      }
    }
  }
}

TEST(Cat, RowsColoursAndModes) {
  ArtDocument doc(3);
  doc.Set(0, 0, ArtCell{'A', CellColour::Indexed(12), CellColour::Indexed(1)});
  doc.Set(1, 0, ArtCell{'B', CellColour::Indexed(12), CellColour::Indexed(1)});
  doc.Set(2, 0, ArtCell{0xC4, CellColour::Direct(Rgb{10, 200, 30}), CellColour::Indexed(9)});
  struct {
    ColourMode mode;
    bool ice;
    std::string want;
  } cases[] = {
      {ColourMode::kTrueColour, false,
       "\x1b[0;38;2;255;85;85;48;2;0;0;170mAB\x1b[0;5;38;2;10;200;30;48;2;0;0;170m\xe2\x94\x80\x1b[0m\n"},
      {ColourMode::kTrueColour, true,
       "\x1b[0;38;2;255;85;85;48;2;0;0;170mAB\x1b[38;2;10;200;30;48;2;85;85;255m\xe2\x94\x80\x1b[0m\n"},
      {ColourMode::k256, true, "\x1b[0;38;5;203;48;5;19mAB\x1b[38;5;40;48;5;63m\xe2\x94\x80\x1b[0m\n"},
      {ColourMode::k16, true, "\x1b[0;91;44mAB\x1b[32;104m\xe2\x94\x80\x1b[0m\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(CellsUtf8Ansi(doc, 1, c.mode, c.ice), c.want) << int(c.mode) << c.ice;
  // Cells never written are blanks, black on black, to the width.
  EXPECT_EQ(CellsUtf8Ansi(ArtDocument(2), 1, ColourMode::k16), "\x1b[0;30;40m  \x1b[0m\n");
}

TEST(Cat, WholeFileAsWideAsItsRecordAndTheTerminal) {
  TempTree tree;
  // 100 columns by its SAUCE record.
  std::string sauce(128, '\0');
  sauce.replace(0, 7, "SAUCE00");
  sauce[94] = 1;
  sauce[95] = 1;
  sauce[96] = 100;
  tree.File("wide.ans", std::string(150, 'w') + "\x1a" + sauce);
  const auto fs = PosixFileSystem::FromHost();
  std::ostringstream out, err;
  EXPECT_EQ(CatFile(*fs, tree.Path("wide.ans"), ColourMode::k16, 120, out, err), 0);
  EXPECT_EQ(out.str(), "\x1b[0;37;40m" + std::string(100, 'w') + "\x1b[0m\n\x1b[0;37;40m" + std::string(50, 'w') +
                           "\x1b[30;40m" + std::string(50, ' ') + "\x1b[0m\n");
  EXPECT_EQ(err.str(), "");
  std::ostringstream narrowOut, narrowErr;
  EXPECT_EQ(CatFile(*fs, tree.Path("wide.ans"), ColourMode::k16, 80, narrowOut, narrowErr), 1);
  EXPECT_EQ(narrowOut.str(), "");
  EXPECT_NE(narrowErr.str().find("is 100 columns wide and the terminal 80"), std::string::npos) << narrowErr.str();
  std::ostringstream missingOut, missingErr;
  EXPECT_EQ(CatFile(*fs, tree.Path("none.ans"), ColourMode::k16, std::nullopt, missingOut, missingErr), 1);
  EXPECT_NE(missingErr.str().find("none.ans"), std::string::npos);
}

// The other writers keep a 24-bit colour as its nearest palette entry:
// the 80-column cells of --full, and .ans.
TEST(Cat, OtherWritersTakeTheNearestPaletteEntry) {
  MemoryFile file("\x1b[38;2;250;90;90;48;2;0;0;160mA");
  const ExportDrawing drawn = DrawFile(file, true);
  ASSERT_EQ(drawn.cells.size(), size_t(kTextColumns));
  EXPECT_EQ(drawn.cells[0], (TextCell{'A', 0x1C}));
  EXPECT_EQ(CellsAnsi(drawn.document, drawn.rows).rfind("\x1b[1;31;44mA", 0), 0u)
      << CellsAnsi(drawn.document, drawn.rows);
}

// --export --full reads a file in the dialect it is told as, as --cat does;
// without --full the page's interpreter shows the codes as text.
TEST(Cat, ExportFullReadsTheDialect) {
  TempTree tree;
  const auto fs = PosixFileSystem::FromHost();
  struct {
    std::string name, bytes;
    bool full;
    std::string shows, hides;
  } cases[] = {
      {"a.pcb", "@X1FHi@X07", true, "Hi", "@X"},
      {"b.pcb", "@X1FHi@X07", false, "@X1FHi", ""},
      {"c.avt", "\x16\x01\x1f\x19x\x03!", true, "xxx!", "\x19"},
  };
  for (const auto& c : cases) {
    tree.File(c.name, c.bytes);
    ExportOptions options;
    options.full = c.full;
    std::ostringstream err;
    const std::string out = tree.Path(c.name + ".txt");
    ASSERT_EQ(ExportFile(*fs, tree.Path(c.name), out, ExportFormat::kTxt, options, err), 0) << err.str();
    std::ifstream in(out, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(c.shows), std::string::npos) << c.name << ": " << text;
    if (!c.hides.empty()) EXPECT_EQ(text.find(c.hides), std::string::npos) << c.name << ": " << text;
  }
}

}  // namespace
}  // namespace zl::viewer
