#include "art/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zl::viewer {
namespace {

TEST(ArtDocument, SizesWithinTheBoundsAndClearErrorsBeyond) {
  struct Case {
    int64_t width, height;
    const char* error;  // a part of the message, or nullptr when the size fits
  };
  const std::vector<Case> cases = {
      {80, 100000, nullptr},   {1, 0, nullptr},          {4096, 1953, nullptr},
      {0, 1, "the width 0"},   {4097, 1, "the width 4097"}, {-3, 1, "the width -3"},
      {80, 100001, "the height 100001"}, {80, -1, "the height -1"},
      {4096, 1954, "4096 x 1954 cells"}, {160, 50001, "160 x 50001 cells"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    if (!c.error) {
      EXPECT_NO_THROW(CheckDocumentSize(c.width, c.height));
      continue;
    }
    try {
      CheckDocumentSize(c.width, c.height);
      ADD_FAILURE() << "no error";
    } catch (const DocumentError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(ArtDocument(0), DocumentError);
  EXPECT_THROW(ArtDocument(4097), DocumentError);
  EXPECT_EQ(ArtDocument(160).maxRows(), 50000);
  EXPECT_EQ(ArtDocument(80, 30).maxRows(), 30);
}

TEST(ArtDocument, GrowsByWhatIsWrittenNotByItsBound) {
  ArtDocument doc(4096);
  EXPECT_EQ(doc.rows(), 0);
  EXPECT_TRUE(doc.cells().empty());
  const ArtCell x{'x', CellColour::Indexed(14), CellColour::Indexed(1)};
  EXPECT_TRUE(doc.Set(4095, 2, x));
  EXPECT_EQ(doc.rows(), 3);
  EXPECT_EQ(doc.cells().size(), size_t(3 * 4096));
  EXPECT_EQ(doc.At(4095, 2), x);
  EXPECT_EQ(doc.Row(2)[4095], x);
  EXPECT_EQ(doc.At(0, 1), ArtCell{});
  // Outside the width, past the bound, before the start: nothing written.
  EXPECT_FALSE(doc.Set(4096, 0, x));
  EXPECT_FALSE(doc.Set(-1, 0, x));
  EXPECT_FALSE(doc.Set(0, doc.maxRows(), x));
  EXPECT_FALSE(doc.Set(0, -1, x));
  EXPECT_EQ(doc.rows(), 3);
  EXPECT_EQ(doc.At(4096, 0), ArtCell{});
  EXPECT_EQ(doc.At(0, 3), ArtCell{});
  doc.SetRows(1);
  EXPECT_EQ(doc.rows(), 1);
  EXPECT_EQ(doc.At(4095, 2), ArtCell{});
  EXPECT_FALSE(doc.usesDirectColour());
  EXPECT_TRUE(doc.Set(0, 0, ArtCell{'y', CellColour::Direct({1, 2, 3}), CellColour::Indexed(0)}));
  EXPECT_TRUE(doc.usesDirectColour());
  EXPECT_EQ(doc.At(0, 0).fg.rgb(), (Rgb{1, 2, 3}));
}

TEST(ArtDocument, AttributesMapOntoIndicesBothWays) {
  for (int attr : {0x00, 0x07, 0x1F, 0x8E, 0xF0, 0xFF}) {
    const TextCell t{0xDB, uint8_t(attr)};
    const ArtCell c = ArtCell::FromText(t);
    EXPECT_EQ(c.fg.index(), attr & 15);
    EXPECT_EQ(c.bg.index(), attr >> 4);
    EXPECT_EQ(c.ToText(), t);
  }
  EXPECT_FALSE((ArtCell{'a', CellColour::Direct({9, 9, 9}), CellColour::Indexed(0)}.ToText()));
  // The text page face: a cell number in the document's own width.
  ArtDocument doc(100);
  doc.SetCell(250, TextCell{'q', 0x4F});
  EXPECT_EQ(doc.At(50, 2), (ArtCell{'q', CellColour::Indexed(15), CellColour::Indexed(4)}));
  doc.SetCell(-1, TextCell{'r', 7});
  EXPECT_EQ(doc.rows(), 3);
}

TEST(ArtFont, OnlyWholeFontsOfPossibleShapes) {
  EXPECT_NO_THROW(ArtFont(std::vector<uint8_t>(256 * 16), 16));
  EXPECT_NO_THROW(ArtFont(std::vector<uint8_t>(512 * 1), 1, 512));
  EXPECT_NO_THROW(ArtFont(std::vector<uint8_t>(512 * 32), 32, 512));
  EXPECT_THROW(ArtFont(std::vector<uint8_t>(256 * 33), 33), DocumentError);
  EXPECT_THROW(ArtFont(std::vector<uint8_t>(), 0), DocumentError);
  EXPECT_THROW(ArtFont(std::vector<uint8_t>(128 * 16), 16, 128), DocumentError);
  EXPECT_THROW(ArtFont(std::vector<uint8_t>(256 * 16 - 1), 16), DocumentError);
  std::vector<uint8_t> bytes(512 * 2);
  bytes[300 * 2 + 1] = 0x81;
  const ArtFont font(bytes, 2, 512);
  EXPECT_EQ(font.Line(300, 1), 0x81);
  EXPECT_EQ(font.Line(300 + 512, 1), 0x81);
}

TEST(ArtDocument, SauceGivesFlagsAndWidth) {
  Sauce s;
  s.dataType = 1;
  s.flags = 0x01 | 0x02 | 0x10;  // iCE, 8-pixel letters, square pixels
  s.tinfo[0] = 160;
  ArtDocument doc;
  doc.SetSauce(s);
  EXPECT_TRUE(doc.iceColours);
  EXPECT_EQ(doc.letterSpacing, LetterSpacing::kEight);
  EXPECT_EQ(doc.aspectRatio, AspectRatio::kSquare);
  EXPECT_EQ(SauceWidth(s), 160);
  s.flags = 0x06 | 0x18;  // both fields hold the value no writer gives
  doc.SetSauce(s);
  EXPECT_FALSE(doc.iceColours);
  EXPECT_EQ(doc.letterSpacing, LetterSpacing::kNone);
  EXPECT_EQ(doc.aspectRatio, AspectRatio::kNone);
  struct Case {
    uint8_t dataType;
    uint16_t width;
    std::optional<int> wrap;
    bool problem;
  };
  for (const Case& c : std::vector<Case>{{1, 0, std::nullopt, false}, {1, 1, 1, false}, {1, 4096, 4096, false},
                                         {1, 4097, std::nullopt, true}, {1, 65535, std::nullopt, true},
                                         {5, 160, std::nullopt, false}, {2, 9000, std::nullopt, false}}) {
    s.dataType = c.dataType;
    s.tinfo[0] = c.width;
    EXPECT_EQ(SauceWidth(s), c.wrap) << int(c.dataType) << " " << c.width;
    EXPECT_EQ(SauceWidthProblem(s).has_value(), c.problem) << int(c.dataType) << " " << c.width;
  }
}

TEST(ArtDocument, NearestPaletteEntry) {
  EXPECT_EQ(NearestIndex(kStandardPalette, {0, 0, 0}), 0);
  EXPECT_EQ(NearestIndex(kStandardPalette, {250, 250, 250}), 15);
  EXPECT_EQ(NearestIndex(kStandardPalette, {160, 90, 10}), 6);
  EXPECT_EQ(NearestIndex(kStandardPalette, {90, 90, 240}), 9);
}

}  // namespace
}  // namespace zl::viewer
