// The binary art formats: pieces stored as cells rather than drawn by a
// stream of text and escape sequences. Each reader turns a file's art part
// (its bytes before the SAUCE record, see ArtPart) into an art document.
//
//   BIN     character/attribute byte pairs, row after row; the width from
//           the SAUCE record (160 columns without one), the rows from the
//           size
//   XBin    "XBIN" 1A, width, height, font height, flags (palette, font,
//           compression, non-blink, 512 characters), then the palette,
//           the font and the cells, compressed row by row in runs
//   ADF     a version byte, a 64-entry palette (the 16 text colours are
//           entries 0-5, 20, 7, 56-63), an 8x16 font, cells 80 columns wide,
//           shown with iCE colours and 8-pixel letter spacing
//   IDF     04 "1.4", the corners x1 y1 x2 y2, cells in runs, then an 8x16
//           font and a 16-entry palette at the end of the file
//   Tundra  18 "TUNDRA24", then characters at a cursor 80 columns wide and
//           commands: 1 a position (row, column), 2 a foreground, 4 a
//           background, 6 both; each colour a 24-bit RGB value
//
// Palettes are stored in 6-bit DAC values, widened to 8 bits here. Every
// size a file claims is checked with CheckDocumentSize before any cell is
// written, and cells are written only from bytes the file holds; a file
// that claims more than it holds is a DocumentError naming what is missing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "art/document.h"
#include "art/sauce.h"
#include "files/file_system.h"

namespace zl::viewer {

enum class ArtFormat : uint8_t { kText, kBin, kXBin, kAdf, kIdf, kTundra };

// How a file is drawn: through the ANSI interpreter (kText; `ice` for an
// .ICE file, ANSI with iCE colours) or by one of the binary readers.
struct ArtKind {
  ArtFormat format = ArtFormat::kText;
  bool ice = false;
  friend bool operator==(const ArtKind&, const ArtKind&) = default;
};

// The format of a file named `name` whose first bytes are `head` (16 are
// enough) and whose SAUCE record is `sauce`: the record's data and file
// types first (binary text, XBin, Tundra as character data), then the
// formats' magic bytes (XBin, Tundra, IDF), then the extension (.BIN, .XB,
// .ADF, .IDF, .TND, .ICE; any case). A record saying binary text leaves
// the extension to tell ADF and IDF from BIN.
ArtKind DetectArtFormat(std::string_view name, std::span<const uint8_t> head, const Sauce* sauce);

// The extensions the binary formats and .ICE are known by, upper case
// without the dot: BIN, XB, ADF, IDF, TND, ICE.
std::span<const std::string_view> ArtExtensions();

// "BIN", "XBin", "ADF", "IDF", "Tundra", "ANSI".
std::string_view FormatName(ArtFormat format);

// The part of a file's bytes that is art: without the SAUCE record, its
// comment block and the end-of-file byte before them (the record's file
// size when it gives one that fits).
std::span<const uint8_t> ArtPart(std::span<const uint8_t> file, const Sauce* sauce);

// The width a BIN file is drawn at: the record's width for binary text
// (its file type is the width in pairs of columns), else TInfo1 when it is
// set, else 160. Throws DocumentError for a width over 4096.
int BinWidth(const Sauce* sauce);

// The readers. Each throws DocumentError with a one-line reason.
ArtDocument ReadBin(std::span<const uint8_t> art, const Sauce* sauce);
ArtDocument ReadXBin(std::span<const uint8_t> art);
ArtDocument ReadAdf(std::span<const uint8_t> art);
ArtDocument ReadIdf(std::span<const uint8_t> art);
ArtDocument ReadTundra(std::span<const uint8_t> art);

// Rows 0 to rows - 1 of `doc` as an XBin file: its palette, its font (which
// must be set; 512 glyphs are written in the 512-character mode, where
// attribute bit 3 picks the upper 256 and the foreground has 8 colours),
// its iCE colours as the non-blink flag, the cells compressed when that is
// smaller. A 24-bit colour is written as its nearest palette entry.
std::vector<uint8_t> WriteXBin(const ArtDocument& doc, int64_t rows);

// The most bytes a binary art file may have: more than any document holds
// in any of the formats.
inline constexpr int64_t kMaxArtFileBytes = int64_t(64) << 20;

// A binary art file read whole: its format found, its reader run, its
// SAUCE record set on the document (the format's own iCE colours kept, and
// its letter spacing unless the record gives one).
// nullopt when the file is text for the ANSI interpreter (`kind` says which
// either way). Throws DocumentError for bad art and for a file that cannot
// be read.
std::optional<ArtDocument> ReadBinaryArt(ReadFile& file, std::string_view name, ArtKind* kind = nullptr);

// The same on bytes already in memory.
std::optional<ArtDocument> ReadBinaryArt(std::span<const uint8_t> bytes, std::string_view name,
                                         ArtKind* kind = nullptr);

namespace binary_art_detail {
// 6-bit DAC values (0 to 63; higher bits ignored) widened to 8 bits, and back.
inline uint8_t Widen6(uint8_t v) {
  v &= 63;
  return uint8_t(v << 2 | v >> 4);
}
inline uint8_t Narrow6(uint8_t v) { return uint8_t(v >> 2); }
// A cell of an attribute byte; in the 512-character mode bit 3 picks the
// glyph's upper half and is not a colour.
inline ArtCell CellOf(uint8_t ch, uint8_t attr, bool chars512 = false) {
  if (!chars512) return ArtCell::FromText(TextCell{ch, attr});
  return ArtCell{uint16_t(ch | (attr & 8 ? 256 : 0)), CellColour::Indexed(uint8_t(attr & 7)),
                 CellColour::Indexed(uint8_t(attr >> 4))};
}
// Writes the character/attribute pairs of `bytes` as cells, row by row
// from cell `first` on; an odd last byte is not a cell.
void WritePairs(ArtDocument& doc, std::span<const uint8_t> bytes, int64_t first = 0);
}  // namespace binary_art_detail

}  // namespace zl::viewer
