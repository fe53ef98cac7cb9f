// Export's pictures and whole-file page: the palette PNG decoded against the
// renderer's frames, --full on tall files, the SAUCE hints and the options
// that win over them, scale and thumbnails; pieces as wide as their SAUCE
// record says, and pictures from a document's own font and colours.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "display/display.h"
#include "machine/virtual_host.h"
#include "render/frame.h"
#include "tests/export/export_run.h"
#include "tests/viewer/fakes.h"
#include "export/export.h"
#include "viewer/viewer_font.h"

namespace zl::viewer {
namespace {

using testing::SauceFields;
using testing::ReadHostFile;
using testing::TempTree;

struct Decoded {
  int width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  std::vector<uint8_t> rgba;
  uint32_t At(int x, int y) const {
    const uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

Decoded Decode(const std::string& path) {
  Decoded d;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return d;
  image.format = PNG_FORMAT_RGBA;
  d.width = int(image.width);
  d.height = int(image.height);
  d.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr)) return {};
  // The header's bit depth and colour type, read from the IHDR chunk.
  FILE* f = std::fopen(path.c_str(), "rb");
  uint8_t header[26] = {};
  if (f) {
    if (std::fread(header, 1, sizeof header, f) != sizeof header) header[24] = header[25] = 0;
    std::fclose(f);
  }
  d.bitDepth = header[24];
  d.colourType = header[25];
  return d;
}

// A fixture page: every colour pair, blinking cells, line-graphics
// characters (the ninth column), text, over more than one screen.
std::string ColourStudy(int rows) {
  std::string s;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 39; ++c) {  // 78 columns: no wrap before the line end
      const int fg = (r + c) % 8, bg = (r * 3 + c) % 8;
      s += "\x1b[0;" + std::string((c & 1) ? "1;" : "") + ((c % 7 == 3) ? "5;" : "") + "3" + char('0' + fg) + ";4" +
           char('0' + bg) + "m";
      s += char(c % 4 == 0 ? 0xC4 : c % 4 == 1 ? 0xDB : c % 4 == 2 ? 'A' + r % 26 : 0xB1);
      s += char(c % 3 == 0 ? 0xC5 : 'x');
    }
    s += "\r\n";
  }
  return s;
}

// Today's renderer on the same page: one 25-row frame at a time at time 0,
// the cursor switched off as the file display switches it off.
Frame RendererPicture(const TextPage& page, int rows, int cellWidth) {
  VirtualHost host;
  Machine m(host);
  Display display(m);
  display.LoadFont(ViewerFont.data(), 16);
  display.SetDacEntry(2, 0, 42, 0);
  display.SetDacEntry(4, 42, 0, 0);
  display.SetDacEntry(5, 42, 0, 42);
  display.HideCursor();
  m.page = page;
  Frame out;
  out.width = 80 * cellWidth;
  out.height = rows * 16;
  out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
  for (int first = 0; first < rows; first += 25) {
    m.vga.setDisplayStart(uint16_t(first * 80));
    Frame f;
    RenderFrame(m.page, m.vga, 0, FrameOptions{cellWidth}, f);
    const size_t lines = size_t(std::min(25, rows - first)) * 16;
    std::copy_n(f.rgba.begin(), lines * size_t(f.width) * 4,
                out.rgba.begin() + ptrdiff_t(size_t(first) * 16 * size_t(f.width) * 4));
  }
  return out;
}

struct Exported : testing::ExportRun {
  Decoded Png(const std::string& out) { return Decode(tree.Path(out)); }
};

TEST(ExportPicture, PalettePngMatchesTheRendererInBothCellWidths) {
  const std::string art = ColourStudy(60);
  for (int width : {8, 9}) {
    Exported e;
    ExportOptions options;
    options.cellWidth = width;
    ASSERT_EQ(e.Run(art, "page.png", options), 0) << e.err.str();
    const Decoded png = e.Png("page.png");
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png.bitDepth, 4);
    std::string error;
    const auto drawn = DrawForExport(e.tree.Path("in.ans"), error);
    ASSERT_TRUE(drawn);
    ASSERT_EQ(drawn->rows, 60);
    const Frame want = RendererPicture(drawn->page, drawn->rows, width);
    ASSERT_EQ(png.width, want.width);
    ASSERT_EQ(png.height, want.height);
    size_t differing = 0;
    for (size_t i = 0; i < want.rgba.size(); ++i) differing += png.rgba[i] != want.rgba[i];
    EXPECT_EQ(differing, 0u) << width;
    // The same pixels through the first export's RGBA interface.
    const Frame rgba = RenderPage(drawn->page, drawn->rows, width);
    EXPECT_EQ(rgba.rgba, want.rgba) << width;
  }
}

TEST(ExportPicture, NoCursorAtTheTopLeft) {
  Exported e;
  ASSERT_EQ(e.Run("\x1b[47m \x1b[40m", "page.png"), 0);
  const Decoded png = e.Png("page.png");
  // Cell (1, 1) is a grey blank: its last scan lines (where the underline
  // cursor would be) stay grey, not the black foreground.
  EXPECT_EQ(png.At(0, 14), 0xAAAAAAu);
  EXPECT_EQ(png.At(0, 15), 0xAAAAAAu);
}

TEST(ExportPicture, BitDepthFollowsTheColoursUsed) {
  struct Case {
    const char* name;
    std::string art;
    int bitDepth;
  } cases[] = {
      {"empty file", "", 1},
      {"plain text", "hello\r\nworld", 1},
      {"blanks on blue: no ink", "\x1b[44m   \x1b[40m", 1},
      {"four colours", "\x1b[31ma\x1b[32mb\x1b[33mc", 2},
      {"many colours", ColourStudy(3), 4},
  };
  for (const auto& c : cases) {
    Exported e;
    ASSERT_EQ(e.Run(c.art, "p.png"), 0) << c.name;
    EXPECT_EQ(e.Png("p.png").bitDepth, c.bitDepth) << c.name;
  }
}

std::string Rows(int n) {
  std::string s;
  for (int r = 1; r <= n; ++r) s += "row " + std::to_string(r) + "\r\n";
  return s;
}

// Colour block art as ANSI editors save it: shades and half blocks in runs
// of one colour, blanks skipped with cursor-forward; with `ice`, blink bits
// that iCE colours show as bright backgrounds. Its scan lines repeat one
// and two lines above, which the compressor's search is tuned for.
std::string ShadedArt(int rows, bool ice, std::mt19937& random) {
  static const char kShapes[] = {'\xb0', '\xb1', '\xb2', '\xdb', '\xdc', '\xdf', '\xdd', '\xde'};
  std::string out;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 79;) {
      const int run = 1 + int(random() % 12);
      if (random() % 5 == 0) {
        out += "\x1b[" + std::to_string(run) + "C";
      } else {
        out += "\x1b[" + std::string(ice && random() % 2 ? "5;" : "0;") + (random() % 2 ? "1;" : "") + "3" +
               char('0' + random() % 8) + ";4" + char('0' + random() % 8) + "m";
        out += std::string(size_t(run), kShapes[random() % 8]);
      }
      c += run;
    }
    out += "\r\n";
  }
  return out;
}

// Whatever the compressor and its settings, a picture decodes to the same
// pixels, palette and bit depth: the default zlib stream with its tuned
// search against libdeflate on the whole picture (the writer's earlier
// default) and zlib's own levels, over generated block art, iCE art, a
// text file, a tall piece and the demo pack's art.
TEST(ExportPicture, EveryCompressionGivesTheSamePixels) {
  std::mt19937 random(26);
  std::vector<std::pair<std::string, std::string>> pieces = {
      {"block art", ShadedArt(40, false, random)},
      {"iCE block art", ShadedArt(30, true, random)},
      {"text", "\x1b[1;36mGREETS\x1b[0m to the scene\r\n" + Rows(50)},
      {"tall block art", ShadedArt(700, false, random)},
  };
  const char* source = std::getenv("ZL_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  for (const char* name : {"ZLINTRO.ANS", "SUNDOWN.ANS", "ZL-PACK.NFO", "members.asc"})
    pieces.push_back({name, ReadHostFile(std::string(source) + "/demo/" + name)});
  PngCompression whole, own, fast;
  whole.wholeBytes = SIZE_MAX;
  own.chain = 0;
  fast.streamLevel = 1;
  fast.chain = 0;
  const std::pair<const char*, PngCompression> settings[] = {
      {"libdeflate, whole", whole}, {"zlib 6, its own search", own}, {"zlib 1", fast}};
  for (const auto& [name, art] : pieces) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(art.empty());
    Exported e;
    ExportOptions options;
    options.full = true;
    options.cellWidth = 8;
    options.ice = name.find("iCE") != std::string::npos;
    ASSERT_EQ(e.Run(art, "default.png", options), 0) << e.err.str();
    const Decoded want = e.Png("default.png");
    ASSERT_GT(want.height, 16);
    EXPECT_EQ(want.colourType, PNG_COLOR_TYPE_PALETTE);
    for (const auto& [setting, compression] : settings) {
      SCOPED_TRACE(setting);
      options.compression = compression;
      ASSERT_EQ(e.Run(art, "other.png", options), 0) << e.err.str();
      const Decoded got = e.Png("other.png");
      EXPECT_EQ(got.width, want.width);
      EXPECT_EQ(got.height, want.height);
      EXPECT_EQ(got.bitDepth, want.bitDepth);
      EXPECT_EQ(got.colourType, want.colourType);
      EXPECT_TRUE(got.rgba == want.rgba);
    }
  }
}

TEST(ExportFull, TallFileKeepsEveryRow) {
  Exported e;
  ExportOptions full;
  full.full = true;
  const std::string art = Rows(1300) + "\x1b[1;31mlast";
  ASSERT_EQ(e.Run(art, "page.txt", full), 0);
  std::istringstream text(ReadHostFile(e.tree.Path("page.txt")));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1301u);
  EXPECT_EQ(lines[0], "row 1");
  EXPECT_EQ(lines[255], "row 256");
  EXPECT_EQ(lines[1299], "row 1300");
  EXPECT_EQ(lines[1300], "last");
  EXPECT_EQ(e.err.str(), "");

  ASSERT_EQ(e.Run(art, "page.png", full), 0);
  const Decoded png = e.Png("page.png");
  EXPECT_EQ(png.height, 1301 * 16);
  // The "l" of the last row in light red, the row above it grey.
  bool red = false;
  for (int y = 1300 * 16; y < 1301 * 16; ++y)
    for (int x = 0; x < 9; ++x) red |= png.At(x, y) == 0xFF5555u;
  EXPECT_TRUE(red);

  // Without --full the viewer's page ends at row 205.
  ASSERT_EQ(e.Run(art, "page.txt"), 0);
  const std::string viewerPage = ReadHostFile(e.tree.Path("page.txt"));
  EXPECT_EQ(std::count(viewerPage.begin(), viewerPage.end(), '\n'), 205);
}

TEST(ExportFull, SavedCursorAndClearsOnATallPage) {
  // ESC[s on row 300 restores row 300 on the whole-file page (the viewer
  // keeps the row as a byte, and stops reading at row 206 anyway).
  const std::string art = Rows(299) + "\x1b[s" + Rows(10) + "\x1b[uX\x1b[2Jtop";
  Exported e;
  ExportOptions full;
  full.full = true;
  ASSERT_EQ(e.Run(art, "page.txt", full), 0);
  const std::string text = ReadHostFile(e.tree.Path("page.txt"));
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 309u);
  EXPECT_EQ(lines[0], "top");
  EXPECT_EQ(lines[24], "");
  EXPECT_EQ(lines[43], "row 44");
  EXPECT_EQ(lines[299], "Xow 1");
  ASSERT_EQ(e.Run(art, "page.txt"), 0);
  std::istringstream narrow(ReadHostFile(e.tree.Path("page.txt")));
  lines.clear();
  for (std::string line; std::getline(narrow, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 205u);
  EXPECT_EQ(lines[0], "row 1");
}

TEST(ExportFull, BoundEndsThePageWithANotice) {
  Exported e;
  ExportOptions full;
  full.full = true;
  std::string art;
  art.reserve(2 * (kFullPageRows + 10));
  for (int64_t r = 0; r < kFullPageRows + 10; ++r) art += "x\r\n";
  ASSERT_EQ(e.Run(art, "page.txt", full), 0);
  const std::string text = ReadHostFile(e.tree.Path("page.txt"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kFullPageRows);
  const std::string notice = e.err.str();
  EXPECT_NE(notice.find("100000"), std::string::npos) << notice;
  EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 1);

  // .bin is the text memory: --full is refused.
  EXPECT_EQ(e.Run("x", "page.bin", full), 2);
}

TEST(ExportSauce, HintsAndTheOptionsThatWin) {
  SauceFields all;
  all.flags = 0x01 | 0x02 | 0x08;  // iCE, 8-pixel letters, stretched
  all.fontName = "IBM VGA50";
  Sauce record = *ParseSauceRecord(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(all.Bytes().data()), kSauceRecordSize));
  SauceFields egaNine;
  egaNine.flags = 0x04;
  egaNine.fontName = "IBM EGA";
  Sauce ega = *ParseSauceRecord(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(egaNine.Bytes().data()), kSauceRecordSize));
  Sauce bitmap = record;
  bitmap.dataType = 2;

  auto opts = [](bool sauce) {
    ExportOptions o;
    o.sauce = sauce;
    return o;
  };
  struct Case {
    const char* name;
    ExportOptions options;
    const Sauce* sauce;
    PictureStyle want;
  } cases[] = {
      {"no --sauce: the record is not read", opts(false), &record, {9, false, false, ExportFont::kViewer}},
      {"every hint", opts(true), &record, {8, true, true, ExportFont::kSmall}},
      {"nine pixels, EGA font", opts(true), &ega, {9, false, false, ExportFont::kForm}},
      {"no record", opts(true), nullptr, {9, false, false, ExportFont::kViewer}},
      {"not text art", opts(true), &bitmap, {9, false, false, ExportFont::kViewer}},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveStyle(c.options, c.sauce), c.want) << c.name;

  ExportOptions explicitOnes = opts(true);
  explicitOnes.cellWidth = 9;
  explicitOnes.font = ExportFont::kDefault;
  EXPECT_EQ(ResolveStyle(explicitOnes, &record), (PictureStyle{9, true, true, ExportFont::kDefault}));
  ExportOptions onTop = opts(true);
  onTop.ice = true;
  onTop.aspect = true;
  onTop.cellWidth = 8;
  EXPECT_EQ(ResolveStyle(onTop, &ega), (PictureStyle{8, true, true, ExportFont::kForm}));
  explicitOnes.sauce = false;
  EXPECT_EQ(ResolveStyle(explicitOnes, &record), (PictureStyle{9, false, false, ExportFont::kDefault}));

  struct Name {
    const char* name;
    ExportFont font;
  } names[] = {{"IBM VGA", ExportFont::kViewer}, {"IBM EGA", ExportFont::kForm}, {"IBM VGA50", ExportFont::kSmall},
               {"IBM EGA43", ExportFont::kSmall}, {"Amiga Topaz 1", ExportFont::kViewer}, {"", ExportFont::kViewer}};
  for (const auto& n : names) EXPECT_EQ(FontOfSauceName(n.name), n.font) << n.name;
}

TEST(ExportSauce, HintsShapeThePicture) {
  // A blinking bright background: iCE shows it bright (light blue on the
  // blank), blink shows it dark blue.
  SauceFields f;
  f.flags = 0x01 | 0x02 | 0x08;
  f.fontName = "IBM VGA50";
  const std::string art = "\x1b[5;44m \x1b[0m\x1a" + f.Bytes();
  Exported e;
  ExportOptions sauce;
  sauce.sauce = true;
  ASSERT_EQ(e.Run(art, "s.png", sauce), 0) << e.err.str();
  const Decoded withHints = e.Png("s.png");
  EXPECT_EQ(withHints.width, 640);
  EXPECT_EQ(withHints.height, 10);  // one 8-line row stretched by 480 / 400, rounded
  EXPECT_EQ(withHints.At(0, 0), 0x5555FFu);
  ASSERT_EQ(e.Run(art, "p.png"), 0);
  const Decoded plain = e.Png("p.png");
  EXPECT_EQ(plain.width, 720);
  EXPECT_EQ(plain.height, 16);
  EXPECT_EQ(plain.At(0, 0), 0x0000AAu);

  // The form font gives 14-line rows; the small one 8.
  ExportOptions form;
  form.font = ExportFont::kForm;
  ASSERT_EQ(e.Run(Rows(3), "f.png", form), 0);
  EXPECT_EQ(e.Png("f.png").height, 3 * 14);
}

TEST(ExportPicture, ScaleAspectAndThumbnail) {
  const std::string art = ColourStudy(30);
  Exported e;
  ASSERT_EQ(e.Run(art, "one.png"), 0);
  const Decoded one = e.Png("one.png");

  ExportOptions two;
  two.scale = 2;
  ASSERT_EQ(e.Run(art, "two.png", two), 0);
  const Decoded scaled = e.Png("two.png");
  ASSERT_EQ(scaled.width, one.width * 2);
  ASSERT_EQ(scaled.height, one.height * 2);
  size_t differing = 0;
  for (int y = 0; y < scaled.height; ++y)
    for (int x = 0; x < scaled.width; ++x) differing += scaled.At(x, y) != one.At(x / 2, y / 2);
  EXPECT_EQ(differing, 0u);

  ExportOptions aspect;
  aspect.aspect = true;
  ASSERT_EQ(e.Run(art, "tall.png", aspect), 0);
  EXPECT_EQ(e.Png("tall.png").height, 30 * 16 * 540 / 400);

  // A thumbnail a tenth as wide: each pixel the mean of a 10 x 10 box of
  // the picture (to within rounding).
  ExportOptions thumb;
  thumb.thumbWidth = 72;
  ASSERT_EQ(e.Run(art, "thumb.png", thumb), 0);
  const Decoded small = e.Png("thumb.png");
  ASSERT_EQ(small.width, 72);
  ASSERT_EQ(small.height, 48);
  EXPECT_EQ(small.colourType, PNG_COLOR_TYPE_RGB);
  for (int ty : {0, 17, 47})
    for (int tx : {0, 33, 71}) {
      for (int channel = 0; channel < 3; ++channel) {
        int sum = 0;
        for (int y = ty * 10; y < ty * 10 + 10; ++y)
          for (int x = tx * 10; x < tx * 10 + 10; ++x) sum += int(one.At(x, y) >> (8 * channel) & 0xFF);
        EXPECT_NEAR(int(small.At(tx, ty) >> (8 * channel) & 0xFF), (sum + 50) / 100, 1) << tx << "," << ty;
      }
    }
}

TEST(ExportPicture, UnwritableOutputLeavesNoFile) {
  Exported e;
  EXPECT_EQ(e.Run("x", "nodir/p.png"), 1);
  EXPECT_NE(e.err.str().find("nodir/p.png"), std::string::npos);
}

// A piece with a SAUCE record whose TInfo1 is `width` (and data type `type`).
std::string Sauced(const std::string& art, uint16_t width, uint8_t type = 1) {
  SauceFields f;
  f.dataType = type;
  f.tinfo1 = width;
  return art + "\x1a" + f.Bytes();
}

TEST(ExportDocument, WholeFileAsWideAsTheSauceSays) {
  const std::string art = std::string(150, 'x') + "\r\ny";
  struct Case {
    uint16_t width;
    uint8_t type;
    std::vector<size_t> lines;  // the .txt's line lengths
    const char* warning;        // a part of the one-line warning, or nullptr
  } cases[] = {
      // Type 2 (a bitmap) is a record that is not character data, whose
      // TInfo1 is no width in columns; type 5 (binary text) would make the
      // file a BIN.
      {160, 1, {150, 1}, nullptr},      {100, 1, {100, 50, 1}, nullptr}, {0, 1, {80, 70, 1}, nullptr},
      {5000, 1, {80, 70, 1}, "5000"},   {160, 2, {80, 70, 1}, nullptr},  {4096, 1, {150, 1}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " type " + std::to_string(c.type));
    Exported e;
    ExportOptions full;
    full.full = true;
    ASSERT_EQ(e.Run(Sauced(art, c.width, c.type), "page.txt", full), 0);
    std::istringstream text(ReadHostFile(e.tree.Path("page.txt")));
    std::vector<size_t> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line.size());
    EXPECT_EQ(lines, c.lines);
    const std::string err = e.err.str();
    if (c.warning) {
      EXPECT_NE(err.find(c.warning), std::string::npos) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
  // Without --full the page is the viewer's, 80 columns whatever the record says.
  Exported e;
  ASSERT_EQ(e.Run(Sauced(art, 160), "page.txt"), 0);
  const std::string narrow = ReadHostFile(e.tree.Path("page.txt"));
  EXPECT_EQ(std::count(narrow.begin(), narrow.end(), '\n'), 3);
  // The picture is as wide as the piece; its pixels keep the screen's shape.
  ExportOptions wide;
  wide.full = true;
  wide.cellWidth = 8;
  wide.aspect = true;
  ASSERT_EQ(e.Run(Sauced(art, 160), "wide.png", wide), 0);
  const Decoded png = e.Png("wide.png");
  EXPECT_EQ(png.width, 160 * 8);
  EXPECT_EQ(png.height, 2 * 16 * 480 / 400);
}

TEST(ExportDocument, WideAnsReadsBackAsDrawn) {
  // Colours, rows that fill the width (past 255 bytes of one colour at 400
  // columns), rows past the screen.
  for (const int width : {120, 400}) {
    SCOPED_TRACE(width);
    std::string art;
    for (int r = 0; r < 30; ++r) {
      art += "\x1b[" + std::to_string(31 + r % 7) + ";4" + std::to_string(r % 8) + "m";
      art += std::string(size_t(r % 3 == 0 ? width : 40 + r), char('A' + r % 26));
      if (r % 3 != 0) art += "\r\n";
    }
    Exported e;
    ExportOptions full;
    full.full = true;
    ASSERT_EQ(e.Run(Sauced(art, uint16_t(width)), "wide.ans", full), 0) << e.err.str();
    ASSERT_EQ(e.Run(Sauced(art, uint16_t(width)), "first.png", full), 0) << e.err.str();
    const std::string ans = ReadHostFile(e.tree.Path("wide.ans"));
    ASSERT_EQ(e.Run(ans, "again.png", full), 0) << e.err.str();
    const Decoded first = e.Png("first.png"), again = e.Png("again.png");
    EXPECT_EQ(first.width, width * 9);
    EXPECT_EQ(again.width, first.width);
    EXPECT_EQ(again.height, first.height);
    EXPECT_TRUE(again.rgba == first.rgba);
  }
  // An 80-column piece's .ans carries no record, as before.
  Exported e;
  ExportOptions full;
  full.full = true;
  ASSERT_EQ(e.Run("\x1b[31mred\r\n", "narrow.ans", full), 0);
  EXPECT_EQ(ReadHostFile(e.tree.Path("narrow.ans")).find("SAUCE"), std::string::npos);
}

TEST(ExportDocument, PictureInTheDocumentsOwnFontAndColours) {
  // Two cells: glyph 300 of a 512-glyph font, 2 lines tall, whose top line
  // is its leftmost pixel; then glyph 0 (blank) on background index 9.
  std::vector<uint8_t> glyphs(512 * 2);
  glyphs[300 * 2] = 0x80;
  ArtDocument doc(2);
  doc.font = ArtFont(glyphs, 2, 512);
  doc.palette[1] = {1, 2, 3};
  doc.palette[9] = {9, 9, 9};
  doc.Set(0, 0, ArtCell{300, CellColour::Indexed(7), CellColour::Indexed(1)});
  doc.Set(1, 0, ArtCell{0, CellColour::Indexed(7), CellColour::Indexed(9)});
  TempTree tree;
  PictureStyle style;
  style.cellWidth = 8;
  ExportOptions options;
  WritePicture(tree.Path("indexed.png"), doc, doc.rows(), style, options);
  const Decoded indexed = Decode(tree.Path("indexed.png"));
  ASSERT_EQ(indexed.width, 16);
  ASSERT_EQ(indexed.height, 2);
  EXPECT_EQ(indexed.colourType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(indexed.At(0, 0), 0xAAAAAAu);  // palette 7, the standard grey
  EXPECT_EQ(indexed.At(1, 0), 0x010203u);
  EXPECT_EQ(indexed.At(0, 1), 0x010203u);
  EXPECT_EQ(indexed.At(8, 0), 0x010203u);  // index 9 without iCE: blink over 1
  style.ice = true;
  WritePicture(tree.Path("ice.png"), doc, doc.rows(), style, options);
  EXPECT_EQ(Decode(tree.Path("ice.png")).At(8, 0), 0x090909u);

  // A 24-bit colour makes the picture RGB, its colours exact.
  doc.Set(1, 0, ArtCell{300, CellColour::Direct({10, 20, 30}), CellColour::Direct({200, 100, 50})});
  style.ice = false;
  WritePicture(tree.Path("rgb.png"), doc, doc.rows(), style, options);
  const Decoded rgb = Decode(tree.Path("rgb.png"));
  EXPECT_EQ(rgb.colourType, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(rgb.At(0, 0), 0xAAAAAAu);
  EXPECT_EQ(rgb.At(8, 0), 0x0A141Eu);
  EXPECT_EQ(rgb.At(9, 0), 0xC86432u);
  EXPECT_EQ(rgb.At(8, 1), 0xC86432u);
  options.scale = 2;
  WritePicture(tree.Path("rgb2.png"), doc, doc.rows(), style, options);
  const Decoded twice = Decode(tree.Path("rgb2.png"));
  EXPECT_EQ(twice.width, 32);
  EXPECT_EQ(twice.At(17, 1), 0x0A141Eu);
  EXPECT_EQ(twice.At(18, 0), 0xC86432u);
  // .ans shows 24-bit colours as the nearest palette entries (here 9, the
  // grey set above, on 6, brown), glyphs as bytes; a 2-column piece ends
  // with its record.
  const std::string ans = CellsAnsi(doc, 1);
  EXPECT_EQ(ans.substr(0, ans.find('\x1a')), "\x1b[44m,\x1b[1;34;43m,\x1b[34m");
  const auto record = ParseSauceRecord(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(ans.data()) + ans.size() - kSauceRecordSize, kSauceRecordSize));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->tinfo[0], 2);
  EXPECT_EQ(record->tinfo[1], 1);
  EXPECT_EQ(record->fileSize, ans.find('\x1a'));
}

}  // namespace
}  // namespace zl::viewer
