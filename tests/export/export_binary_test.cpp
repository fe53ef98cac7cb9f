// Export and batch mode on the binary art formats: every output from every
// format, .xb read back, bad art reported as one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "art/binary_art.h"
#include "export/batch.h"
#include "export/export.h"
#include "tests/art/art_files.h"
#include "tests/viewer/fakes.h"

namespace zl::viewer {
namespace {

using namespace testing;

// Exports art in the binary formats through ExportFile and RunBatch on real files in a temporary
// tree, then checks what was written. The fixtures are built in memory as Bytes and turned into
// strings to be put on disk; outputs come back as strings and are turned into Bytes again for the
// art readers. Expected cells come from reading the same fixture directly, so the first test holds
// the exporter to the reader's view of a piece. The later tests cover an ANSI piece turned into
// XBin and a damaged file, alone and among good ones.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A PNG's width and height from its header.
std::pair<uint32_t, uint32_t> PngSize(const std::string& png) {
  // Each char goes through uint8_t first, since a signed char of 0x80 or more would otherwise
  // spread its sign over the higher bytes.
  auto be = [&png](size_t at) {
    return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
           uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
  };
  // Width and height are the big-endian words at bytes 16 and 20, after the signature and the IHDR
  // chunk's length and type. Shorter output gives 0 x 0, which fails the comparison instead of
  // reading past the end.
  return png.size() < 24 ? std::pair<uint32_t, uint32_t>{0, 0} : std::pair{be(16), be(20)};
}

// A fixture and the size its picture must have: P.BIN, 40 x 3 cells of 9 x 16 pixels, must give a
// PNG of 360 x 48.
struct Piece {
  const char* name;
  Bytes bytes;
  int width, rows, cellHeight;
  int cellWidth = 9;
};

std::vector<Piece> Pieces() {
  return {
      {"P.BIN", BinFile(40, 3), 40, 3, 16},         {"W.BIN", BinFile(160, 2), 160, 2, 16},
      {"P.XB", XBinFile(80, 2, 8), 80, 2, 8},       {"T.XB", XBinFile(40, 3, 14), 40, 3, 14},
      {"P.ADF", AdfFile(3), 80, 3, 16, 8},              {"P.IDF", IdfFile(80, 2), 80, 2, 16},
      {"P.TND", TundraFile(2), 80, 2, 16},
  };
}

TEST(ExportBinary, EveryOutputFromEveryFormat) {
  TempTree tree;
  auto fs = PosixFileSystem::FromHost();
  for (const Piece& p : Pieces()) {
    SCOPED_TRACE(p.name);
    tree.File(p.name, Text(p.bytes));
    const ArtDocument doc = *ReadBinaryArt(p.bytes, p.name);
    for (const char* ext : {".png", ".txt", ".ans", ".xb", ".bin"}) {
      SCOPED_TRACE(ext);
      // The extension is added to the full name, as in P.BIN.png, because several pieces share the
      // stem P and would otherwise overwrite each other's outputs.
      const std::string out = tree.Path(std::string(p.name) + ext);
      std::ostringstream err;
      ASSERT_EQ(ExportFile(*fs, tree.Path(p.name), out, *FormatOfPath(out), ExportOptions{}, err), 0) << err.str();
      EXPECT_EQ(err.str(), "");
      const std::string bytes = ReadHostFile(out);
      if (std::string(ext) == ".png") {
        EXPECT_EQ(PngSize(bytes), (std::pair{uint32_t(p.width * p.cellWidth), uint32_t(p.rows * p.cellHeight)}));
      } else if (std::string(ext) == ".txt") {
        EXPECT_EQ(bytes, CellsText(doc, doc.rows()));
      } else if (std::string(ext) == ".ans") {
        EXPECT_EQ(bytes, CellsAnsi(doc, doc.rows()));
      } else if (std::string(ext) == ".bin") {
        // Two bytes for each cell and nothing more: 240 for the 40 x 3 piece.
        EXPECT_EQ(bytes.size(), size_t(p.width) * size_t(p.rows) * 2);
      } else {
        const ArtDocument back = ReadXBin(BytesOf(bytes));
        ASSERT_EQ(back.rows(), p.rows);
        ASSERT_EQ(back.width(), p.width);
        for (int64_t r = 0; r < back.rows(); ++r) {
          for (int c = 0; c < back.width(); ++c) {
            const ArtCell want = doc.At(c, r);
            // Cells read back are expected to hold palette indices, so a direct colour is compared
            // as its nearest entry in the piece's palette.
            auto index = [&doc](CellColour k) { return k.direct() ? NearestIndex(doc.palette, k.rgb()) : k.index(); };
            EXPECT_EQ(back.At(c, r), (ArtCell{want.glyph, CellColour::Indexed(index(want.fg)),
                                              CellColour::Indexed(index(want.bg))}));
          }
        }
        EXPECT_EQ(back.palette, doc.palette);
        EXPECT_EQ(back.font->height(), p.cellHeight);
        EXPECT_EQ(back.iceColours, doc.iceColours);
        // The piece's record goes with it, as an XBin's.
        if (doc.sauce) {
          const auto again = ReadBinaryArt(BytesOf(bytes), "again.xb");
          ASSERT_TRUE(again && again->sauce);
          EXPECT_EQ(again->sauce->title, "Piece");
          EXPECT_EQ(again->sauce->dataType, 6);
          // An equal cell count shows that the appended record was not taken for more cells.
          EXPECT_EQ(again->cells().size(), doc.cells().size());
        }
      }
    }
  }
}

TEST(ExportBinary, AnAnsiPieceAsXBinWithItsFontAndIce) {
  TempTree tree;
  auto fs = PosixFileSystem::FromHost();
  tree.File("P.ICE", "\x1b[1;33;45mHi\x1b[5;41m!");
  std::ostringstream err;
  ASSERT_EQ(ExportFile(*fs, tree.Path("P.ICE"), tree.Path("p.xb"), ExportFormat::kXb, ExportOptions{}, err), 0);
  const ArtDocument back = ReadXBin(BytesOf(ReadHostFile(tree.Path("p.xb"))));
  EXPECT_EQ(back.width(), 80);
  // Bold 33 is colour 14 and 45 is background 5, so 0x5E. The blink code then sets the top bit
  // over background 4, giving 0xCE with the foreground unchanged.
  EXPECT_EQ(back.At(0, 0), ArtCell::FromText(TextCell{'H', 0x5E}));
  EXPECT_EQ(back.At(2, 0), ArtCell::FromText(TextCell{'!', 0xCE}));
  EXPECT_TRUE(back.iceColours);  // .ICE is ANSI in iCE colours
  EXPECT_EQ(*back.font, FontOf(ExportFont::kViewer));
  EXPECT_EQ(back.palette, kStandardPalette);
}

TEST(ExportBinary, BadArtIsOneLineAndBatchGoesOn) {
  TempTree tree;
  auto fs = PosixFileSystem::FromHost();
  Bytes cut = XBinHeader(80, 2, 16, 0);
  // Ten bytes after the header make five two-byte cells, where 80 x 2 needs 160; the message below
  // quotes both sizes.
  cut.resize(cut.size() + 10);
  tree.File("pack/CUT.XB", Text(cut));
  tree.File("pack/GOOD.TND", Text(TundraFile(1)));
  tree.File("pack/sub/RAW.BIN", Text(BinFile(160, 1)));
  tree.File("pack/sub/A.ICE", "ice");
  std::ostringstream err;
  EXPECT_EQ(ExportFile(*fs, tree.Path("pack/CUT.XB"), tree.Path("cut.png"), ExportFormat::kPng, ExportOptions{}, err), 1);
  EXPECT_EQ(err.str(), "viewer: " + tree.Path("pack/CUT.XB") + ": the header claims 80 x 2 cells; the file holds 5\n");
  EXPECT_FALSE(std::filesystem::exists(tree.Path("cut.png")));

  BatchSettings s;
  s.format = ExportFormat::kPng;
  s.jobs = 2;
  s.makeFileSystem = [] { return std::unique_ptr<FileSystem>(PosixFileSystem::FromHost()); };
  std::ostringstream batchErr;
  // One failure makes the whole batch return 1, though the three good files are still written,
  // those in sub under the same subfolder.
  EXPECT_EQ(RunBatch({tree.Path("pack")}, tree.Path("out"), s, batchErr), 1);
  EXPECT_TRUE(std::filesystem::exists(tree.Path("out/GOOD.png")));
  EXPECT_TRUE(std::filesystem::exists(tree.Path("out/sub/RAW.png")));
  EXPECT_TRUE(std::filesystem::exists(tree.Path("out/sub/A.png")));
  const std::string text = batchErr.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("CUT.XB: the header claims"), std::string::npos) << text;
}

}  // namespace
}  // namespace zl::viewer
