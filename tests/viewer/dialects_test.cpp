// The text dialects of the whole-file mode: the document's wider ANSI,
// PCBoard and Avatar codes, UTF-8 text; bytes in, cells and colours out.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "art/dialects.h"
#include "machine/cp437.h"
#include "tests/viewer/fakes.h"
#include "viewer/file_display.h"

namespace zl::viewer {
namespace {

using testing::FakeConsole;
using testing::MemoryFile;

// Feeds short byte strings to DrawWholeFile and checks the cells, colours and row count of the
// document that comes out. Most checks are rows of kCases, each run as its own test: Drawn draws
// the bytes in its constructor, and the test then reads the finished document. The tests after the
// table cover music strings, which reach the console as recorded calls, the choice of dialect and
// encoding by KindOfFile, and the row bound. Two of them also run the text page's AnsiInterpreter,
// which must keep reading the same bytes in its own way.
constexpr TextKind kAnsi{};
constexpr TextKind kPcb{TextDialect::kPcBoard, TextEncoding::kCp437};
constexpr TextKind kAvt{TextDialect::kAvatar, TextEncoding::kCp437};
constexpr TextKind kUtf8{TextDialect::kAnsi, TextEncoding::kUtf8};

// Indices follow the order of text attributes and not that of the ANSI codes: code 31 is expected
// as 4 and code 44 as 1.
constexpr CellColour I(uint8_t index) { return CellColour::Indexed(index); }
constexpr CellColour D(uint8_t r, uint8_t g, uint8_t b) { return CellColour::Direct(Rgb{r, g, b}); }

struct Drawn {
  // FakeConsole is built from a page, though the drawing goes to doc. Members are initialised in
  // the order they are declared, so the page has to stay above the console.
  TextPage unused;
  FakeConsole console{unused};
  ArtDocument doc;
  bool whole;

  Drawn(const std::string& bytes, TextKind kind, int width = 80) : doc(width) {
    MemoryFile file(bytes);
    // False when the document's row bound cuts the drawing short, as RowBoundStopsEveryDialect
    // shows.
    whole = DrawWholeFile(file, doc, console, kind);
  }
  // Row `row` as its first `columns` glyphs, '.' for 0, '#' for glyphs past ASCII.
  std::string RowText(int64_t row, int columns) const {
    std::string s;
    for (int c = 0; c < columns; ++c) {
      const uint16_t g = doc.At(c, row).glyph;
      // The '.' keeps a cell nothing was written to apart from one an erase filled with a space. A
      // real full stop in the art would look the same.
      s.push_back(g == 0 ? '.' : g < 128 ? char(g) : '#');
    }
    return s;
  }
};

struct Colours {
  int column, row;
  CellColour fg, bg;
  uint16_t glyph = 0;  // checked when not 0
};

struct Case {
  const char* name;
  TextKind kind;
  std::string file;
  int64_t rows;
  std::vector<std::string> text;  // rows from 0, their first columns
  std::vector<Colours> cells = {};
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case is printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DialectTable : public ::testing::TestWithParam<Case> {};

TEST_P(DialectTable, CellsAndColours) {
  const Case& c = GetParam();
  const Drawn d(c.file, c.kind);
  EXPECT_TRUE(d.whole);
  EXPECT_EQ(d.doc.rows(), c.rows);
  // Just as many columns are compared as the expected text has, so a row that must end there needs
  // a closing '.': "ab." also proves that column 2 is untouched.
  for (size_t r = 0; r < c.text.size(); ++r) EXPECT_EQ(d.RowText(int64_t(r), int(c.text[r].size())), c.text[r]) << r;
  for (const Colours& want : c.cells) {
    // Columns and rows count from 0 here, while AnsiInterpreter::MoveTo counts from 1.
    const ArtCell cell = d.doc.At(want.column, want.row);
    EXPECT_EQ(cell.fg, want.fg) << want.column << "," << want.row;
    EXPECT_EQ(cell.bg, want.bg) << want.column << "," << want.row;
    if (want.glyph) EXPECT_EQ(cell.glyph, want.glyph) << want.column << "," << want.row;
  }
}

// Must stay above kCases, whose initialisers use it: within one file, globals are initialised in
// the order they are defined.
const std::string kEsc = "\x1b[";

// A hex escape takes in every hex digit that follows, so "\x1f" "A" has to stay split, and bytes
// with a zero inside need the std::string constructor with a length. Some expected values worked
// out: table colour 196 is 16 + 5 * 36, full red and no green or blue; 244 is the grey 8 + 10 *
// (244 - 232) = 128; an Avatar repeat of 255 fills three rows of 80 and 15 cells of a fourth; an
// Avatar go-to of row 3, column 5 lands on row 2, column 4 counted from 0.
const std::vector<Case> kCases = {
    // The document's ANSI beyond the text memory's.
    {"TrueColourForeground", kAnsi, kEsc + "38;2;10;20;30mA", 1, {"A"}, {{0, 0, D(10, 20, 30), I(0)}}},
    {"TrueColourBackground", kAnsi, kEsc + "44;48;2;1;2;3mA", 1, {"A"}, {{0, 0, I(7), D(1, 2, 3)}}},
    {"ComponentsOver255CountAs255", kAnsi, kEsc + "38;2;300;999;256mA", 1, {"A"}, {{0, 0, D(255, 255, 255), I(0)}}},
    {"MissingComponentsAreZero", kAnsi, kEsc + "38;2;200mA", 1, {"A"}, {{0, 0, D(200, 0, 0), I(0)}}},
    {"Table256CubeAndGrey", kAnsi, kEsc + "38;5;196;48;5;244mA", 1, {"A"}, {{0, 0, D(255, 0, 0), D(128, 128, 128)}}},
    {"Table256LowEntriesAreIndices", kAnsi, kEsc + "38;5;9;48;5;4mA", 1, {"A"}, {{0, 0, I(12), I(1)}}},
    {"Table256BrightBackgroundIsExact", kAnsi, kEsc + "48;5;12mA", 1, {"A"}, {{0, 0, I(7), D(85, 85, 255)}}},
    {"Table256EntryOver255Skipped", kAnsi, kEsc + "38;5;300;32mA", 1, {"A"}, {{0, 0, I(2), I(0)}}},
    {"BareExtendedCodeChangesNothing", kAnsi, kEsc + "31m" + kEsc + "38mA", 1, {"A"}, {{0, 0, I(4), I(0)}}},
    {"DefaultForegroundKeepsBright", kAnsi, kEsc + "1;31;38;2;1;1;1m" + kEsc + "39mA", 1, {"A"}, {{0, 0, I(15), I(0)}}},
    {"DefaultBackground", kAnsi, kEsc + "48;2;9;9;9m" + kEsc + "49mA", 1, {"A"}, {{0, 0, I(7), I(0)}}},
    {"ColourCodesEndTrueColour", kAnsi, kEsc + "38;2;5;5;5;48;2;5;5;5;33;41mA", 1, {"A"}, {{0, 0, I(6), I(4)}}},
    {"ResetEndsTrueColour", kAnsi, kEsc + "38;2;1;2;3m" + kEsc + "0mA", 1, {"A"}, {{0, 0, I(7), I(0)}}},
    {"BrightAndBlinkOff", kAnsi, kEsc + "1;5;32;22;25mA", 1, {"A"}, {{0, 0, I(2), I(0)}}},
    {"InverseOnlyOnce", kAnsi, kEsc + "31;44m" + kEsc + "7m" + kEsc + "7mA", 1, {"A"}, {{0, 0, I(1), I(4)}}},
    {"InverseOff", kAnsi, kEsc + "31;44;7;27mA", 1, {"A"}, {{0, 0, I(4), I(1)}}},
    {"InverseOffWithoutOnChangesNothing", kAnsi, kEsc + "31;44;27mA", 1, {"A"}, {{0, 0, I(4), I(1)}}},
    {"InverseTakesTrueColours", kAnsi, kEsc + "38;2;1;2;3;7mA", 1, {"A"}, {{0, 0, I(0), D(1, 2, 3)}}},
    {"TForm", kAnsi, kEsc + "1;10;20;30t" + kEsc + "0;40;50;60tA" + kEsc + "2;1;1;1tB", 1, {"AB"},
     {{0, 0, D(10, 20, 30), D(40, 50, 60)}, {1, 0, D(10, 20, 30), D(40, 50, 60)}}},
    {"EraseLineInTrueColour", kAnsi, kEsc + "48;2;0;0;99m" + kEsc + "K", 1, {}, {{79, 0, I(7), D(0, 0, 99), ' '}}},
    {"ClearInTrueColour", kAnsi, kEsc + "48;2;0;0;99m" + kEsc + "2J", 25, {}, {{79, 24, I(7), D(0, 0, 99), ' '}}},
    // 300 parameters: a run keeps its first 255 bytes, so the sequence is
    // cut before its "m", the next byte ends it unread and nothing changes.
    {"ThreeHundredParameters", kAnsi, [] {
       std::string s = kEsc;
       for (int i = 0; i < 300; ++i) s += "1;";
       // The A is the byte that ends the cut sequence, so it is not drawn, and B lands in column 0
       // in the starting colours, 7 on 0.
       return s + "32mAB";
     }(), 1, {"B."}, {{0, 0, I(7), I(0)}}},
    // Within one piece the sequence keeps its first 255 parameter bytes.
    {"LongParametersKeepTheFirst255", kUtf8, [] {
       std::string s = kEsc;
       for (int i = 0; i < 150; ++i) s += "1;";
       // 150 pairs make 300 bytes. The first 255 are 127 pairs and a last "1", so bright is set (7
       // + 8 = 15) while the 32 is cut off; had it been read, the foreground would be 10.
       return s + "32mA";
     }(), 1, {"A"}, {{0, 0, I(15), I(0)}}},

    // PCBoard.
    {"PcbColour", kPcb, "@X1Fhi@X4eb", 1, {"hib"}, {{0, 0, I(15), I(1)}, {2, 0, I(14), I(4)}}},
    {"PcbBlinkBitIsBackgroundBit3", kPcb, "@X8Aq", 1, {"q"}, {{0, 0, I(10), I(8)}}},
    {"PcbOneHexDigitIsText", kPcb, "@X1", 1, {"@X1"}},
    {"PcbNoHexDigitIsText", kPcb, "@XZ9a", 1, {"@XZ9a"}},
    {"PcbLowerCaseXIsText", kPcb, "@x1F", 1, {"@x1F"}},
    {"PcbTextThenCode", kPcb, "@X@X2Eb", 1, {"@Xb"}, {{2, 0, I(14), I(2)}}},
    {"PcbOtherMacrosAreText", kPcb, "@POS:10@@DATE@", 1, {"@POS:10@@DATE@"}},
    {"PcbUnterminatedMacro", kPcb, "ab@CL", 1, {"ab@CL"}},
    {"PcbClear", kPcb, "ab\r\ncd@X17@CLS@e", 25, {"e ", "  "}, {{0, 1, I(7), I(1), ' '}}},
    {"PcbLineEndsKeepColours", kPcb, "@X1Ea\r\nb\nc", 3, {"a", "b", "c"}, {{0, 2, I(14), I(1)}}},
    {"PcbAnsiToo", kPcb, kEsc + "31m@X02x", 1, {"x"}, {{0, 0, I(2), I(0)}}},

    // Avatar/0.
    {"AvtColour", kAvt, "\x16\x01\x1f" "A", 1, {"A"}, {{0, 0, I(15), I(1)}}},
    {"AvtColourDropsBlink", kAvt, "\x16\x01\x9f" "A", 1, {"A"}, {{0, 0, I(15), I(1)}}},
    {"AvtBlink", kAvt, "\x16\x01\x1f\x16\x02" "A", 1, {"A"}, {{0, 0, I(15), I(9)}}},
    {"AvtColourByteIsNoLineEnd", kAvt, "\x16\x01\x0d" "A\x16\x01\x0a" "B", 1, {"AB"}, {{0, 0, I(13), I(0)}, {1, 0, I(10), I(0)}}},
    {"AvtRepeat", kAvt, "\x19X\x05|", 1, {"XXXXX|."}},
    {"AvtRepeatZero", kAvt, std::string("\x19X\x00|", 4), 1, {"|."}},
    {"AvtRepeatOfAControlByteIsItsGlyph", kAvt, "\x19\x0d\x02", 1, {}, {{1, 0, I(7), I(0), 13}}},
    {"AvtRepeat255AtTheEnd", kAvt, "\x19X\xff", 4, {std::string(80, 'X'), std::string(80, 'X'), std::string(80, 'X'), std::string(15, 'X') + "."}},
    {"AvtRepeatCutOff", kAvt, "ab\x19X", 1, {"ab."}},
    {"AvtCommandCutOff", kAvt, "ab\x16\x08\x03", 1, {"ab."}},
    {"AvtLoneCommandByte", kAvt, "\x16", 0, {}},
    {"AvtGoTo", kAvt, "\x16\x08\x03\x05Z", 3, {"", "", "....Z"}},
    {"AvtMoves", kAvt, "ab\x16\x05\x16\x05Z\x16\x04\x16\x06Y\x16\x03W", 2, {"Zb.W", "..Y"}},
    {"AvtClearToEndOfLine", kAvt, "\x16\x01\x20" "abc\x16\x05\x16\x05\x16\x07", 1, {"a  "}, {{2, 0, I(0), I(2), ' '}}},
    {"AvtFormFeedClearsInCyan", kAvt, "xy\x0c" "A", 25, {"A "}, {{0, 0, I(3), I(0)}, {1, 0, I(3), I(0), ' '}}},
    {"AvtUnknownCommandDropped", kAvt, "\x16\x99" "A", 1, {"A"}},

    // UTF-8.
    {"Utf8BlocksAndBoxes", kUtf8, "\xe2\x96\x88\xe2\x95\x90\xe2\x96\x91\xc3\xa9", 1, {"####"},
     {{0, 0, I(7), I(0), 219}, {1, 0, I(7), I(0), 205}, {2, 0, I(7), I(0), 176}, {3, 0, I(7), I(0), 130}}},
    {"Utf8ByteOrderMarkNotShown", kUtf8, "\xef\xbb\xbf" "A", 1, {"A."}},
    {"Utf8SymbolsOfControlBytesArePut", kUtf8, "\xe2\x98\xba\xe2\x97\x98" "x", 1, {}, {{0, 0, I(7), I(0), 1}, {1, 0, I(7), I(0), 8}, {2, 0, I(7), I(0), 'x'}}},
    {"Utf8NoGlyphIsTheStandIn", kUtf8, "\xf0\x9f\x98\x80" "a", 1, {"?a"}},
    {"Utf8OverlongIsOneStandInAByte", kUtf8, "\xc0\xaf" "A", 1, {"??A"}},
    {"Utf8CutShortAtTheEnd", kUtf8, "A\xe2\x96", 1, {"A??."}},
    {"Utf8CutShortByAnotherByte", kUtf8, "\xe2\x96" "B", 1, {"??B"}},
    {"Utf8WithAnsi", kUtf8, kEsc + "31m\xe2\x96\x88", 1, {"#"}, {{0, 0, I(4), I(0), 219}}},
};

// The case's name becomes the end of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Dialects, DialectTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// After ESC [ M the M stays at the head of the string handed on, after ESC [ N the N does not.
// Byte 14 ends the string and is not drawn; an escape also ends it and still starts its own
// sequence.
TEST(Dialects, MusicStringsGoToTheConsole) {
  struct MusicCase {
    const char* name;
    std::string file;
    std::vector<std::string> calls;
    std::string row;  // row 0's first glyphs
  };
  // 5,000 bytes, more than a string may hold. The M and 4,095 of these bytes make 4,096; that is
  // 2,047 pairs and one more C, so the text left over starts with a space.
  std::string notes;
  for (int i = 0; i < 2500; ++i) notes += "C ";
  const std::vector<MusicCase> cases = {
      {"AfterM", kEsc + "MFT120 O3 A\x0eX", {"music MFT120 O3 A"}, "X."},
      {"AfterN", kEsc + "NC D\x0eX", {"music C D"}, "X."},
      {"WithParametersNoMusic", kEsc + "2MX", {}, "X."},
      {"EndedByAnEscape", kEsc + "MC D" + kEsc + "31mX", {"music MC D"}, "X."},
      {"CutOffAtTheEndPlaysNothing", "ab" + kEsc + "MABC", {}, "ab."},
      // 4096 bytes end it: the rest of the bytes are text.
      {"LongStringEndsAt4096Bytes", kEsc + "M" + notes + "\x0e", {"music M" + notes.substr(0, 4095)}, " C C"},
  };
  for (const MusicCase& c : cases) {
    const Drawn d(c.file, kAnsi);
    EXPECT_EQ(d.console.calls, c.calls) << c.name;
    EXPECT_EQ(d.RowText(0, int(c.row.size())), c.row) << c.name;
  }
  // The page's interpreter drops the M and draws the rest.
  TextPage page;
  FakeConsole console(page);
  AnsiInterpreter ansi(page, console);
  ansi.MoveTo(1, 1);
  ansi.Write(kEsc + "MC\x0e");
  EXPECT_TRUE(console.calls.empty());
  EXPECT_EQ(page.Cell(0).ch, 'C');
  // No music string is open for this interpreter, so the byte that would end one is drawn as a
  // glyph.
  EXPECT_EQ(page.Cell(1).ch, 14);
}

TEST(Dialects, TextMemoryKeepsItsOwnInterpreter) {
  // The page's interpreter reads the same bytes as it always has: 38, 2, 10
  // and 20 are no codes to it and 30 is a black foreground.
  TextPage page;
  FakeConsole console(page);
  AnsiInterpreter ansi(page, console);
  ansi.MoveTo(1, 1);
  ansi.Write(kEsc + "38;2;10;20;30mA" + kEsc + "31;7;7mB");
  EXPECT_EQ(page.Cell(0), (TextCell{'A', 0x00}));
  // The two 7s leave 31's attribute at 0x04. In the document the second 7 does nothing, which
  // would leave the colours swapped, as 0x40.
  EXPECT_EQ(page.Cell(1), (TextCell{'B', 0x04}));
}

TEST(Dialects, EveryGlyphOfTheCodePageMapsBack) {
  // Each byte's own character gives the byte back; byte 0 draws as a space.
  for (int b = 1; b < 256; ++b) {
    // Passing for each byte from 1 to 255 also proves that no two of them share a character. The
    // counter is an int because a uint8_t could never reach 256.
    EXPECT_EQ(GlyphOfCharacter(Cp437ToUnicode(uint8_t(b))), b) << b;
  }
  EXPECT_EQ(GlyphOfCharacter(U'\u2500'), 196);  // box drawing light horizontal
  EXPECT_EQ(GlyphOfCharacter(U'\u2593'), 178);  // dark shade
  EXPECT_EQ(GlyphOfCharacter(U'\u00c7'), 128);  // C cedilla
  EXPECT_EQ(GlyphOfCharacter(U'\u20ac'), kNoGlyph);  // no euro sign in the code page
  EXPECT_EQ(GlyphOfCharacter(U'\u3042'), kNoGlyph);
}

Sauce Record(uint8_t fileType, std::string font = "") {
  Sauce s;
  s.dataType = 1;
  s.fileType = fileType;
  s.fontName = std::move(font);
  return s;
}

// The record's file type wins over the name's extension, and the text settles just the encoding.
// UTF-8 needs a byte order mark, or at least one longer character and no invalid one before the
// end-of-file byte; plain ASCII therefore stays CP437, and after a mark even an invalid byte
// changes nothing.
TEST(Dialects, KindOfAFileByNameRecordAndText) {
  struct KindCase {
    const char* name;
    std::string bytes;
    std::optional<Sauce> record;
    TextKind want;
  };
  const std::string block = "\xe2\x96\x88";
  const std::vector<KindCase> cases = {
      {"a.ans", "plain text\r\n", std::nullopt, kAnsi},
      {"a.ans", "\xdb\xdb cp437 blocks", std::nullopt, kAnsi},
      {"a.ans", "ab" + block, std::nullopt, kUtf8},
      {"a.ans", "\xef\xbb\xbfplain", std::nullopt, kUtf8},
      {"a.ans", "\xef\xbb\xbf\xdb invalid after the mark", std::nullopt, kUtf8},
      {"a.ans", block + "\xdb", std::nullopt, kAnsi},        // invalid later
      {"a.ans", block + "\xe2\x96", std::nullopt, kAnsi},    // cut short at the end
      {"a.ans", "\xc0\xaf", std::nullopt, kAnsi},             // overlong
      {"a.ans", "ab\x1a" + block, std::nullopt, kAnsi},      // past the end of the text
      {"a.ans", block, Record(1, "IBM VGA"), kAnsi},          // a code page's font named
      {"a.ans", block, Record(1), kUtf8},
      {"A.PCB", "@X1F" + block, std::nullopt, {TextDialect::kPcBoard, TextEncoding::kUtf8}},
      {"a.ans", "@X1F", Record(4), kPcb},
      {"x.avt", "\x16\x01\x1f", std::nullopt, kAvt},
      {"x.ans", block, Record(5), kAvt},                      // Avatar is never UTF-8
  };
  for (const KindCase& c : cases) {
    MemoryFile file(c.bytes);
    EXPECT_EQ(KindOfFile(file, c.name, c.record ? &*c.record : nullptr), c.want) << c.name << " " << c.bytes;
    uint8_t first = 0;
    // Finding the kind means reading the text, and a drawing that follows needs the file from its
    // first byte again.
    EXPECT_EQ(file.Read(&first, 1), c.bytes.empty() ? 0 : 1);  // left at the start
    EXPECT_EQ(first, uint8_t(c.bytes[0]));
  }
}

TEST(Dialects, RowBoundStopsEveryDialect) {
  std::string lines;
  for (int i = 0; i < 50; ++i) lines += "x\r\n";
  for (const TextKind kind : {kPcb, kAvt, kUtf8}) {
    TextPage unused;
    FakeConsole console(unused);
    // The second argument bounds the rows. Each kind gets a new document, since rows left by the
    // one before would count towards the 10.
    ArtDocument doc(80, 10);
    MemoryFile file(lines);
    EXPECT_FALSE(DrawWholeFile(file, doc, console, kind));
    EXPECT_EQ(doc.rows(), 10);
  }
}

}  // namespace
}  // namespace zl::viewer
