/*
 * Runs the binary art readers on files built in memory and checks the format chosen, the cells,
 * palette, font and flags of the resulting ArtDocument, and the message given for a malformed
 * file. Read is the way in for files that must load and ErrorOf for those that must fail. The last
 * tests go the other way: they pass documents through WriteXBin and ReadXBin and compare the two
 * sides, or look at the written bytes. Columns and rows given to At and Set count from 0.
 */
#include "art/binary_art.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/art/art_files.h"

namespace zl::viewer {
namespace {

using namespace testing;

// Scales a 6-bit palette value (0 to 63) to 8 bits by repeating its top two bits at the bottom, so
// both ends are reached: 63 gives 252 | 3 = 255, and 20 gives 80 | 1 = 81.
uint8_t Widen(int v) { return uint8_t(v << 2 | v >> 4); }

// Builds the expected cell from a text attribute: 0x9C is foreground 12 on background 9. All four
// high bits go to the background, so the top bit is a bright background here and not blink.
ArtCell Cell(uint16_t glyph, uint8_t attr) {
  return ArtCell{glyph, CellColour::Indexed(uint8_t(attr & 15)), CellColour::Indexed(uint8_t(attr >> 4))};
}

// An empty result from ReadBinaryArt means the file is to be treated as text. Throwing then fails
// the test with a reason instead of dereferencing nothing; a DocumentError from the reader passes
// straight through.
ArtDocument Read(const Bytes& bytes, std::string_view name) {
  auto doc = ReadBinaryArt(bytes, name);
  if (!doc) throw std::runtime_error("read as text");
  return std::move(*doc);
}

// Only DocumentError becomes text; another exception type escapes and fails the test. The message
// is returned as a copy because the exception that owns it ends with the handler.
std::string ErrorOf(const Bytes& bytes, std::string_view name) {
  try {
    ReadBinaryArt(bytes, name);
  } catch (const DocumentError& e) {
    return e.what();
  }
  return "";
}

TEST(BinaryArt, FormatFromSauceThenMagicThenExtension) {
  struct Case {
    const char* name;
    Bytes bytes;
    ArtKind kind;
  };
  Bytes xbinMagic = XBinHeader(1, 1, 16, 0);
  Bytes tundra;
  Append(tundra, "\x18TUNDRA24");
  Bytes idf;
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the "1"
  // would become part of the escape.
  Append(idf, "\x04" "1.4");
  // Takes b by value, so xbinMagic stays as it is for the other cases that use it.
  auto with = [](Bytes b, const Bytes& tail) {
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  // Extensions match in either case, and only the last part of the path counts, so DIR.BIN/A.ANS
  // is text. The first argument of SauceBytes is the data type: 5 is binary text, 6 XBin, and 1
  // character data, where file type 8 is Tundra. Character data of file type 1 does not decide
  // here, so the magic or the name does.
  const std::vector<Case> cases = {
      {"A.BIN", {}, {ArtFormat::kBin}},
      {"a.xb", {}, {ArtFormat::kXBin}},
      {"A.Adf", {}, {ArtFormat::kAdf}},
      {"A.IDF", {}, {ArtFormat::kIdf}},
      {"A.TND", {}, {ArtFormat::kTundra}},
      {"A.ICE", {}, {ArtFormat::kText, true}},
      {"A.ANS", {}, {ArtFormat::kText}},
      {"DIR.BIN/A.ANS", {}, {ArtFormat::kText}},
      // Magic bytes win over the extension.
      {"A.ANS", xbinMagic, {ArtFormat::kXBin}},
      {"A.ANS", tundra, {ArtFormat::kTundra}},
      {"A.BIN", idf, {ArtFormat::kIdf}},
      // The record wins over both; binary text leaves ADF and IDF to the name and magic.
      {"A.ANS", with({}, SauceBytes(5, 40)), {ArtFormat::kBin}},
      {"A.ADF", with({}, SauceBytes(5, 40)), {ArtFormat::kAdf}},
      {"A.ANS", with({}, SauceBytes(6, 0)), {ArtFormat::kXBin}},
      {"A.ANS", with({}, SauceBytes(1, 8)), {ArtFormat::kTundra}},
      {"A.BIN", with({}, SauceBytes(1, 1)), {ArtFormat::kBin}},
      {"A.ANS", with(xbinMagic, SauceBytes(1, 1)), {ArtFormat::kXBin}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sauce = ParseSauce(c.bytes);
    // A null pointer stands for a file with no record.
    EXPECT_EQ(DetectArtFormat(c.name, c.bytes, sauce ? &*sauce : nullptr), c.kind);
  }
}

TEST(BinaryArt, BinWidthFromTheRecordAndRowsFromTheSize) {
  struct Case {
    Bytes sauce;
    size_t cells;
    int width;
    int64_t rows;
  };
  const std::vector<Case> cases = {
      {{}, 320, 160, 2},                     // no record: 160 columns
      {{}, 161, 160, 2},                     // a part row is a row
      {SauceBytes(5, 20), 100, 40, 3},       // binary text: the file type is half the width
      {SauceBytes(5, 40), 160, 80, 2},
      {SauceBytes(1, 0, 80), 160, 80, 2},    // character data: TInfo1
      {SauceBytes(5, 0, 0), 320, 160, 2},    // given as 0: 160
      {SauceBytes(5, 40, 0, 0, 2), 80, 80, 1},  // the comment block is not art
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Bytes file;
    for (size_t i = 0; i < c.cells; ++i) file.insert(file.end(), {uint8_t('a' + i % 26), uint8_t(i)});
    // The end-of-file byte before the record is not art either; the reader must drop it along with
    // the record when it counts cells.
    if (!c.sauce.empty()) file.push_back(0x1a);
    file.insert(file.end(), c.sauce.begin(), c.sauce.end());
    const ArtDocument doc = Read(file, "P.BIN");
    EXPECT_EQ(doc.width(), c.width);
    EXPECT_EQ(doc.rows(), c.rows);
    // With 100 cells at width 40 the last is cell 99, at column 19 of row 2, which makes 3 rows.
    const size_t last = c.cells - 1;
    EXPECT_EQ(doc.At(int(last % size_t(c.width)), int64_t(last / size_t(c.width))),
              Cell(uint16_t('a' + last % 26), uint8_t(last)));
    // The bottom right cell keeps its default value exactly when the last row is only part filled,
    // as with 100 % 40 = 20.
    EXPECT_EQ(doc.At(c.width - 1, c.rows - 1) == ArtCell{}, c.cells % size_t(c.width) != 0);
    EXPECT_FALSE(doc.font);
    EXPECT_EQ(doc.sauce.has_value(), !c.sauce.empty());
  }
  // The record's iCE colours are the piece's; ADF's own stand without one.
  Bytes iceBin = {'a', 0xC1, 0x1a};
  // File type 1 makes this piece 2 columns wide; bit 0 of the flags asks for iCE colours.
  Append(iceBin, SauceBytes(5, 1, 0, 0x01));
  EXPECT_TRUE(Read(iceBin, "P.BIN").iceColours);
  Bytes adf = AdfFile(1);
  Append(adf, SauceBytes(1, 0, 80, 0x04));  // letter spacing 9 asked for, no iCE
  const ArtDocument asked = Read(adf, "P.ADF");
  EXPECT_TRUE(asked.iceColours);
  EXPECT_EQ(asked.letterSpacing, LetterSpacing::kNine);

  Bytes tooWide = {1, 2};
  // The width has to come from TInfo1: the file type is one byte, so binary text cannot ask for
  // more than 255 * 2 = 510 columns.
  const Bytes sauce = SauceBytes(1, 1, 5000);
  tooWide.insert(tooWide.end(), sauce.begin(), sauce.end());
  EXPECT_EQ(ErrorOf(tooWide, "P.BIN"), "the SAUCE width 5000 is over 4096 columns");
}

TEST(BinaryArt, XBinHeaderPaletteFontAndFlags) {
  struct Case {
    int width, height, fontHeight;
    uint8_t flags;
  };
  // Flag bits: 1 palette, 2 font, 4 compressed cells, 8 iCE colours, 0x10 the 512-character mode.
  // The last case, 0x1B, has all of them but compression.
  const std::vector<Case> cases = {
      {40, 2, 8, 0x03}, {80, 3, 14, 0x0B}, {160, 1, 16, 0x02}, {80, 2, 16, 0x00}, {3, 2, 16, 0x1B},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.fontHeight) + " flags " + std::to_string(c.flags));
    // The parts must follow in the order header, palette, font, cells. A flag that is clear leaves
    // its part out with no gap, so a reader that misjudges one part's size gets the wrong cells.
    Bytes file = XBinHeader(c.width, c.height, c.fontHeight, c.flags);
    if (c.flags & 1) {
      const Bytes p = PaletteBytes();
      file.insert(file.end(), p.begin(), p.end());
    }
    const int glyphs = c.flags & 0x10 ? 512 : 256;
    const Bytes font = FontBytes(glyphs, c.fontHeight);
    if (c.flags & 2) file.insert(file.end(), font.begin(), font.end());
    for (int i = 0; i < c.width * c.height; ++i) file.insert(file.end(), {uint8_t(i), uint8_t(0x9C)});
    const ArtDocument doc = Read(file, "P.XB");
    EXPECT_EQ(doc.width(), c.width);
    EXPECT_EQ(doc.rows(), c.height);
    EXPECT_EQ(doc.iceColours, (c.flags & 8) != 0);
    ASSERT_EQ(doc.font.has_value(), (c.flags & 2) != 0);
    if (doc.font) {
      EXPECT_EQ(*doc.font, ArtFont(font, c.fontHeight, glyphs));
    }
    if (c.flags & 1) {
      EXPECT_EQ(doc.palette[0], (Rgb{255, 251, 247}));  // 63, 62, 61 widened
      EXPECT_EQ(doc.palette[15], (Rgb{73, 69, 65}));    // 18, 17, 16
    } else {
      EXPECT_EQ(doc.palette, kStandardPalette);
    }
    // In the 512-character mode bit 3 of 0x9C picks the upper glyphs and
    // the foreground keeps 8 colours.
    const int last = c.width * c.height - 1;
    // In the 3 x 2 case the last cell is number 5, so the glyph is 256 + 5 = 261 with colours 4 on
    // 9. In the other cases the same attribute gives 12 on 9.
    EXPECT_EQ(doc.At(last % c.width, last / c.width),
              glyphs == 512 ? (ArtCell{uint16_t(256 + uint8_t(last)), CellColour::Indexed(4), CellColour::Indexed(9)})
                            : Cell(uint8_t(last), 0x9C));
  }
}

TEST(BinaryArt, XBinEachRunKindAndRunsIntoTheNextRow) {
  // Flag 4 alone means compressed cells with no palette or font before them. The top two bits of
  // each run's first byte give its kind and the low six its length less one, so 0xC4 is kind 3
  // with 4 + 1 = 5 cells. The runs hold 2 + 2 + 3 + 5 = 12 cells, just filling 4 x 3. The last one
  // covers cells 7 to 11 and so crosses the row boundary at 8.
  Bytes file = XBinHeader(4, 3, 16, 0x04);
  file.insert(file.end(), {0x01, 'a', 1, 'b', 2});          // 00: two plain pairs
  file.insert(file.end(), {0x41, 'c', 3, 4});                // 01: one character, two attributes
  file.insert(file.end(), {0x82, 5, 'd', 'e', 'f'});         // 10: one attribute, three characters (into row 2)
  file.insert(file.end(), {0xC4, 'g', 6});                   // 11: five of one pair, to the end
  const ArtDocument doc = Read(file, "P.XB");
  const std::vector<ArtCell> want = {Cell('a', 1), Cell('b', 2), Cell('c', 3), Cell('c', 4),
                                     Cell('d', 5), Cell('e', 5), Cell('f', 5), Cell('g', 6),
                                     Cell('g', 6), Cell('g', 6), Cell('g', 6), Cell('g', 6)};
  ASSERT_EQ(doc.rows(), 3);
  EXPECT_EQ(std::vector<ArtCell>(doc.cells().begin(), doc.cells().end()), want);
}

TEST(BinaryArt, BadFilesGiveOneLineReasons) {
  struct Case {
    const char* what;
    const char* name;
    Bytes file;
    const char* reason;  // a part of the message
  };
  auto xbin = [](int w, int h, int fh, uint8_t flags, const Bytes& rest) {
    Bytes b = XBinHeader(w, h, fh, flags);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
  };
  Bytes tundraHead;
  Append(tundraHead, "\x18TUNDRA24");
  auto tundra = [&tundraHead](const Bytes& rest) {
    Bytes b = tundraHead;
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
  };
  Bytes idf;
  Append(idf, "\x04" "1.4");
  Le16(idf, 0), Le16(idf, 0), Le16(idf, 79), Le16(idf, 0);
  Bytes idfCut = idf;
  idfCut.insert(idfCut.end(), {1, 0, 5});
  // The font and palette take the last 4096 + 48 bytes, which leaves only three bytes for the
  // cells. The run that starts there must be refused and not completed with font bytes.
  idfCut.resize(idfCut.size() + 4096 + 48);
  Bytes idfWide = idf;
  // The header stores the last column, not the width, so 0x1FFF = 8191 means 8192 columns. It
  // follows the 4 magic bytes and two 16-bit values, hence offset 8.
  idfWide[8] = 0xFF, idfWide[9] = 0x1F;  // x2 8191
  idfWide.resize(idfWide.size() + 4096 + 48);
  // Most numbers in the messages follow from the sizes. 200 bytes are 100 pairs, short of 80 x 2 =
  // 160 cells. 0xC3 fills the first row of four and the next run stops halfway, so the data ends
  // in row 2. A BIN row of 160 columns takes 320 bytes, which gives 100001 rows. Tundra offsets
  // count from the start of the file: 9 is the first byte after the magic, and a leading "x" moves
  // the command to 10.
  const std::vector<Case> cases = {
      {"xbin header cut", "P.XB", {'X', 'B', 'I', 'N', 0x1a, 1}, "not an XBin file"},
      {"xbin width 0", "P.XB", xbin(0, 1, 16, 0, {}), "the width 0 is outside"},
      {"xbin width over 4096", "P.XB", xbin(4097, 1, 16, 0, {}), "the width 4097 is outside"},
      {"xbin font height 0", "P.XB", xbin(80, 1, 0, 2, {}), "the font height 0 is outside 1 to 32"},
      {"xbin font height 33", "P.XB", xbin(80, 1, 33, 2, {}), "the font height 33"},
      {"xbin 512 font short", "P.XB", xbin(1, 1, 16, 0x12, FontBytes(256, 16)), "the 512-character font needs 8192 bytes"},
      {"xbin 512 without font", "P.XB", xbin(1, 1, 16, 0x10, {}), "512-character mode has no font"},
      {"xbin palette cut", "P.XB", xbin(1, 1, 16, 1, Bytes(20)), "the palette is cut off"},
      {"xbin claims more cells", "P.XB", xbin(80, 2, 16, 0, Bytes(200)), "claims 80 x 2 cells; the file holds 100"},
      {"xbin compression ends early", "P.XB", xbin(4, 2, 16, 4, {0xC3, 'a', 7, 0x01, 'b'}), "the compressed cells end at row 2 of 2"},
      {"xbin run past the image", "P.XB", xbin(4, 1, 16, 4, {0xC4, 'a', 7}), "runs past the end of the image"},
      {"bin too many cells", "P.BIN", Bytes(size_t(100001) * 320), "the height 100001 is outside"},
      {"adf short", "P.ADF", Bytes(4000), "an ADF file holds a palette and a font"},
      {"idf short", "P.IDF", idf, "an IDF file holds a header, a font and a palette"},
      {"idf run cut", "P.IDF", idfCut, "runs past the end of the cells"},
      {"idf width over 4096", "P.IDF", idfWide, "the width 8192 is outside"},
      {"tundra foreground cut", "P.TND", tundra({2, 'a', 0, 255}), "the Tundra colour command at byte 9 is cut off"},
      {"tundra both cut", "P.TND", tundra({'x', 6, 'a', 0, 1, 2, 3, 0, 4}), "colour command at byte 10 is cut off"},
      {"tundra position cut", "P.TND", tundra({1, 0, 0, 0}), "the Tundra position at byte 9 is cut off"},
      {"tundra column outside", "P.TND", tundra({1, 0, 0, 0, 0, 0, 0, 0, 80}), "is outside the page"},
      {"tundra row far away", "P.TND", tundra({1, 0, 1, 0, 0, 0, 0, 0, 0, 'x'}), "(row 65536, column 0) is outside"},
      {"tundra magic", "P.TND", Bytes{'T', 'U'}, "not a Tundra file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string reason = ErrorOf(c.file, c.name);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos);
  }
}

TEST(BinaryArt, AdfPaletteFontAndEightyColumns) {
  Bytes file = {1};
  // Red holds the entry's number and green its complement to 63, so a colour in the document shows
  // which of the 64 entries it was taken from.
  for (int entry = 0; entry < 64; ++entry) file.insert(file.end(), {uint8_t(entry), uint8_t(63 - entry), 0});
  const Bytes font = FontBytes(256, 16);
  file.insert(file.end(), font.begin(), font.end());
  // One cell more than a row of 80, so the last starts a second row at column 0.
  for (int i = 0; i < 81; ++i) file.insert(file.end(), {uint8_t(i), 0xF1});
  const ArtDocument doc = Read(file, "P.ADF");
  EXPECT_EQ(doc.width(), 80);
  EXPECT_EQ(doc.rows(), 2);
  EXPECT_EQ(doc.At(0, 1), Cell(80, 0xF1));
  EXPECT_TRUE(doc.iceColours);
  EXPECT_EQ(doc.letterSpacing, LetterSpacing::kEight);
  EXPECT_EQ(*doc.font, ArtFont(font, 16));
  // Text colour 6 is EGA entry 20, colour 8 entry 56.
  EXPECT_EQ(doc.palette[6], (Rgb{Widen(20), Widen(43), 0}));
  EXPECT_EQ(doc.palette[8], (Rgb{Widen(56), Widen(7), 0}));
  // Colour 5 uses the entry of the same number, so the choice of entries is a table and not a
  // fixed offset.
  EXPECT_EQ(doc.palette[5], (Rgb{Widen(5), Widen(58), 0}));
}

TEST(BinaryArt, IdfRunsFontAndPalette) {
  Bytes file;
  Append(file, "\x04" "1.4");
  Le16(file, 0), Le16(file, 0), Le16(file, 39), Le16(file, 1);
  file.insert(file.end(), {'a', 0x1E});
  // The bytes 1, 0 announce a run; a 16-bit count and then the pair follow. After the single "a"
  // the run covers cells 1 to 42, and cell 42 is column 2 of row 1, which puts the "c" at column
  // 3.
  file.insert(file.end(), {1, 0, 42, 0, 'b', 0xC2});  // 42 of one pair, into row 2
  file.insert(file.end(), {'c', 0x03});
  const Bytes font = FontBytes(256, 16), palette = PaletteBytes();
  // In an IDF the font and palette come after the cells, in that order.
  file.insert(file.end(), font.begin(), font.end());
  file.insert(file.end(), palette.begin(), palette.end());
  const ArtDocument doc = Read(file, "P.IDF");
  EXPECT_EQ(doc.width(), 40);
  EXPECT_EQ(doc.rows(), 2);
  EXPECT_EQ(doc.At(0, 0), Cell('a', 0x1E));
  EXPECT_EQ(doc.At(39, 0), Cell('b', 0xC2));
  EXPECT_EQ(doc.At(2, 1), Cell('b', 0xC2));
  EXPECT_EQ(doc.At(3, 1), Cell('c', 0x03));
  // The header fixes the size at 40 x 2, so cells the data does not reach keep their default
  // value.
  EXPECT_EQ(doc.At(4, 1), ArtCell{});
  EXPECT_EQ(*doc.font, ArtFont(font, 16));
  EXPECT_EQ(doc.palette[0], (Rgb{255, 251, 247}));
  EXPECT_TRUE(doc.iceColours);
}

TEST(BinaryArt, TundraCommandsDrawIn24BitColours) {
  Bytes file;
  Append(file, "\x18TUNDRA24");
  file.push_back('a');                                   // grey on black until a colour
  // A colour command holds the character first, then four bytes for each colour, of which the last
  // three are red, green and blue.
  file.insert(file.end(), {2, 'b', 0, 10, 20, 30});      // foreground
  file.insert(file.end(), {4, 'c', 0, 40, 50, 60});      // background
  file.insert(file.end(), {6, 'd', 0, 1, 2, 3, 0, 4, 5, 6});  // both
  file.push_back(1);                                      // to row 2, column 79
  // Row first, then column, both 32-bit big-endian and counted from 0. The command draws nothing
  // itself.
  Be32(file, 2);
  Be32(file, 79);
  file.insert(file.end(), {'e', 'f'});                   // f wraps to row 3
  const ArtDocument doc = Read(file, "P.TND");
  auto direct = [](uint8_t r, uint8_t g, uint8_t b) { return CellColour::Direct(Rgb{r, g, b}); };
  EXPECT_EQ(doc.width(), 80);
  EXPECT_EQ(doc.rows(), 4);
  EXPECT_EQ(doc.At(0, 0), Cell('a', 0x07));
  // Only the foreground was given, so the background is still palette colour 0.
  EXPECT_EQ(doc.At(1, 0), (ArtCell{'b', direct(10, 20, 30), CellColour::Indexed(0)}));
  EXPECT_EQ(doc.At(2, 0), (ArtCell{'c', direct(10, 20, 30), direct(40, 50, 60)}));
  EXPECT_EQ(doc.At(3, 0), (ArtCell{'d', direct(1, 2, 3), direct(4, 5, 6)}));
  // Colours set earlier survive both the move and the wrap to the next row.
  EXPECT_EQ(doc.At(79, 2), (ArtCell{'e', direct(1, 2, 3), direct(4, 5, 6)}));
  EXPECT_EQ(doc.At(0, 3), (ArtCell{'f', direct(1, 2, 3), direct(4, 5, 6)}));
  EXPECT_TRUE(doc.usesDirectColour());
}

// Every reader's document written as XBin and read back: the same cells,
// font and palette.
TEST(BinaryArt, XBinWrittenAndReadBackForEveryFormat) {
  struct Case {
    const char* name;
    Bytes file;
  };
  Bytes bin;
  // The character breaks at every seventh cell and the attribute changes at every ninth, so equal
  // stretches start and stop at differing places.
  for (int i = 0; i < 160 * 3; ++i) bin.insert(bin.end(), {uint8_t(i % 7 == 0 ? 'x' : i), uint8_t(i / 9)});
  Bytes adf = {1};
  for (int i = 0; i < 192; ++i) adf.push_back(uint8_t(i % 64));
  const Bytes font16 = FontBytes(256, 16);
  adf.insert(adf.end(), font16.begin(), font16.end());
  // 640 bytes are 320 cells, or four rows of 80, with 0xB1 as both character and attribute.
  adf.resize(adf.size() + 160 * 4, 0xB1);
  Bytes idf;
  Append(idf, "\x04" "1.4");
  Le16(idf, 0), Le16(idf, 0), Le16(idf, 79), Le16(idf, 1);
  // Only 101 of the 160 cells are given, so the untouched rest must survive the round trip too.
  idf.insert(idf.end(), {1, 0, 100, 0, 0xDB, 0x4E, 'z', 0x8F});
  idf.insert(idf.end(), font16.begin(), font16.end());
  const Bytes palette = PaletteBytes();
  idf.insert(idf.end(), palette.begin(), palette.end());
  Bytes xb512 = XBinHeader(5, 2, 8, 0x1B);
  xb512.insert(xb512.end(), palette.begin(), palette.end());
  const Bytes font512 = FontBytes(512, 8);
  xb512.insert(xb512.end(), font512.begin(), font512.end());
  // Bit 3 of the attribute varies, so both halves of the font are used: i = 1 gives 0x25, a lower
  // glyph, and i = 2 gives 0x4A, an upper one.
  for (int i = 0; i < 10; ++i) xb512.insert(xb512.end(), {uint8_t(i), uint8_t(i * 37)});
  const std::vector<Case> cases = {{"P.BIN", bin}, {"P.ADF", adf}, {"P.IDF", idf}, {"P.XB", xb512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArtDocument doc = Read(c.file, c.name);
    // The BIN brings no font, and the comparison below dereferences one on both sides. A height of
    // 14 also shows that the writer carries the height over.
    if (!doc.font) doc.font = ArtFont(FontBytes(256, 14), 14);
    const ArtDocument back = ReadXBin(WriteXBin(doc, doc.rows()));
    EXPECT_EQ(back.width(), doc.width());
    // Fatal, because std::equal below takes its length from back and reads as many cells from doc.
    ASSERT_EQ(back.rows(), doc.rows());
    EXPECT_TRUE(std::equal(back.cells().begin(), back.cells().end(), doc.cells().begin()));
    EXPECT_EQ(*back.font, *doc.font);
    EXPECT_EQ(back.palette, doc.palette);
    EXPECT_EQ(back.iceColours, doc.iceColours);
  }
}

TEST(BinaryArt, XBinCompressedOnlyWhenSmaller) {
  ArtDocument flat(80);
  // Row 0 is left at its default as one long run. Row 1 has 40 equal cells, then 20 that share an
  // attribute, then 20 in which both values change.
  for (int x = 0; x < 80; ++x) flat.Set(x, 1, Cell(uint16_t(x < 40 ? 'a' : x), x < 60 ? 0x1F : uint8_t(x)));
  flat.font = ArtFont(FontBytes(256, 16), 16);
  const Bytes packed = WriteXBin(flat, 2);
  // Byte 10 is the flags: 5 magic bytes, two 16-bit sizes and the font height come before it.
  EXPECT_TRUE(packed[10] & 0x04);
  // The bound is the plain size: header, palette, font and two bytes for each of 160 cells.
  EXPECT_LT(packed.size(), 11 + 48 + 4096 + 320u);
  const ArtDocument back = ReadXBin(packed);
  EXPECT_TRUE(std::equal(back.cells().begin(), back.cells().end(), flat.cells().begin()));

  // Cells with nothing in common stay plain.
  ArtDocument noise(16);
  // Neighbours differ in both values, so the best packing is one plain run of 1 + 32 = 33 bytes,
  // more than the 32 bytes unpacked.
  for (int x = 0; x < 16; ++x) noise.Set(x, 0, Cell(uint16_t(x * 11), uint8_t(x * 5 + 1)));
  noise.font = flat.font;
  const Bytes plain = WriteXBin(noise, 1);
  EXPECT_FALSE(plain[10] & 0x04);
  EXPECT_EQ(plain.size(), 11 + 48 + 4096 + 32u);

  // A 24-bit colour is written as its nearest palette entry.
  ArtDocument direct(1);
  direct.Set(0, 0, ArtCell{'q', CellColour::Direct(Rgb{250, 250, 80}), CellColour::Direct(Rgb{0, 0, 160})});
  direct.font = flat.font;
  // The two colours land on entries 14 and 1, and come back as indexed colours.
  EXPECT_EQ(ReadXBin(WriteXBin(direct, 1)).At(0, 0), Cell('q', 0x1E));
}

}  // namespace
}  // namespace zl::viewer
