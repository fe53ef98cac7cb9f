// The art document: one piece of text-mode art as every reader produces it,
// export renders it and the viewer shows it.
//
//   cells    width x rows cells, row-major; each a glyph (0 to 511) and a
//            foreground and background that are each either an index into
//            the document's palette or a 24-bit colour
//   font     the piece's own glyphs (8 pixels wide, 1 to 32 lines, 256 or
//            512 of them), or none: then whoever shows it picks one
//   palette  16 RGB entries the indices refer to (the standard text colours
//            unless a reader sets others)
//   flags    iCE colours, letter spacing and aspect ratio as the piece asks
//            for them; whether they are honoured is the shower's choice
//   sauce    the piece's SAUCE record, when it has one
//
// Sizes: a width of 1 to 4096 columns, at most 100,000 rows, and at most as
// many cells as 100,000 rows of 80 columns (a wider piece holds fewer rows).
// The cells grow as they are written, never from a size a file claims: a
// reader checks a claimed size with CheckDocumentSize, then writes what it
// actually reads.
//
// Attribute bytes map onto the cells losslessly: the foreground is the low
// four bits, the background the high four. With iCE colours off, a
// background index of 8 to 15 is the blink bit over background index - 8,
// as on the hardware.
//
// The document is also the page the whole-file ANSI interpreter draws on
// (SetCell and PageColumns below, ClearPageScreen in art/ansi.h); the
// viewer's own page is the text memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "art/sauce.h"
#include "machine/machine.h"
#include "render/text_rows.h"

namespace zl::viewer {

inline constexpr int kMaxDocumentWidth = 4096;
inline constexpr int64_t kMaxDocumentRows = 100000;
inline constexpr int64_t kMaxDocumentCells = kMaxDocumentRows * kTextColumns;
inline constexpr int kMaxGlyphs = 512;
inline constexpr int kMaxFontHeight = 32;
inline constexpr int kFontWidth = 8;

// A size, a font or a claim the document cannot hold; what() says which and why.
class DocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws DocumentError unless `width` x `height` fits a document: width 1
// to 4096, height 0 to 100,000 rows, width x height within the cell bound.
// For readers to check a size a file claims before they read its cells.
void CheckDocumentSize(int64_t width, int64_t height);

// A cell's foreground or background: a palette index (0 to 15) or a 24-bit
// colour.
class CellColour {
 public:
  constexpr CellColour() = default;
  // The index's low four bits are kept.
  static constexpr CellColour Indexed(uint8_t index) { return CellColour(false, uint8_t(index & 15), 0, 0); }
  static constexpr CellColour Direct(Rgb rgb) { return CellColour(true, rgb.r, rgb.g, rgb.b); }

  constexpr bool direct() const { return direct_; }
  // The palette index; meaningful only when !direct().
  constexpr uint8_t index() const { return a_; }
  // The 24-bit colour; meaningful only when direct().
  constexpr Rgb rgb() const { return Rgb{a_, b_, c_}; }

  friend constexpr bool operator==(const CellColour&, const CellColour&) = default;

 private:
  constexpr CellColour(bool direct, uint8_t a, uint8_t b, uint8_t c) : direct_(direct), a_(a), b_(b), c_(c) {}
  bool direct_ = false;
  uint8_t a_ = 0, b_ = 0, c_ = 0;
};

struct ArtCell {
  uint16_t glyph = 0;  // 0 to 511; a 256-glyph font shows glyph % 256
  CellColour fg;
  CellColour bg;

  // An attribute byte's cell: foreground the low four bits, background the high four.
  static constexpr ArtCell FromText(TextCell c) {
    return ArtCell{c.ch, CellColour::Indexed(uint8_t(c.attr & 15)), CellColour::Indexed(uint8_t(c.attr >> 4))};
  }
  // The text cell of a cell whose colours are both indices (glyph % 256);
  // nullopt when a colour is direct.
  constexpr std::optional<TextCell> ToText() const {
    if (fg.direct() || bg.direct()) return std::nullopt;
    return TextCell{uint8_t(glyph), uint8_t(fg.index() | bg.index() << 4)};
  }
  friend constexpr bool operator==(const ArtCell&, const ArtCell&) = default;
};

using Palette = std::array<Rgb, 16>;

// The 16 standard text colours (the VGA's text-mode DAC widened to 8 bits).
inline constexpr Palette kStandardPalette = {{
    {0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
    {170, 0, 0},    {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
    {85, 85, 85},   {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
}};

// The palette entry nearest to `rgb` (by squared distance; the lowest index
// of equals), for outputs that have only the palette's colours.
uint8_t NearestIndex(const Palette& palette, Rgb rgb);

// A font: `glyphs` glyphs of `height` bytes each, one byte a line, bit 7 the
// leftmost pixel.
class ArtFont {
 public:
  // Throws DocumentError unless height is 1 to 32, glyphs 256 or 512 and
  // bytes holds exactly glyphs x height bytes.
  ArtFont(std::vector<uint8_t> bytes, int height, int glyphs = 256);
  ArtFont(std::span<const uint8_t> bytes, int height, int glyphs = 256)
      : ArtFont(std::vector<uint8_t>(bytes.begin(), bytes.end()), height, glyphs) {}

  int height() const { return height_; }
  int glyphCount() const { return glyphs_; }
  // Line `line` (0 to height - 1) of glyph `glyph` (taken modulo the count).
  uint8_t Line(uint32_t glyph, int line) const {
    return bytes_[size_t(glyph % uint32_t(glyphs_)) * size_t(height_) + size_t(line)];
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  friend bool operator==(const ArtFont&, const ArtFont&) = default;

 private:
  std::vector<uint8_t> bytes_;
  int height_;
  int glyphs_;
};

class ArtDocument {
 public:
  // An empty document `width` columns wide, of at most `maxRows` rows (and
  // never more than the bounds allow at this width). Throws DocumentError
  // for a width outside 1 to 4096 or a negative maxRows.
  explicit ArtDocument(int width = kTextColumns, int64_t maxRows = kMaxDocumentRows);

  int width() const { return width_; }
  // Rows written so far: up to the lowest row any written cell is in.
  int64_t rows() const { return int64_t(cells_.size()) / width_; }
  // The most rows this document takes.
  int64_t maxRows() const { return maxRows_; }

  // Writes the cell at 0-based `column`, `row`; false (and nothing written)
  // outside the width or past maxRows. Rows in between read as ArtCell{}.
  bool Set(int column, int64_t row, ArtCell cell);
  // The cell at `column`, `row`; ArtCell{} (glyph 0, black on black, as
  // unwritten text memory) anywhere not written.
  ArtCell At(int column, int64_t row) const {
    if (column < 0 || column >= width_ || row < 0) return ArtCell{};
    const size_t index = size_t(row) * size_t(width_) + size_t(column);
    return index < cells_.size() ? cells_[index] : ArtCell{};
  }
  // Row `row` (below rows()), `width` cells.
  std::span<const ArtCell> Row(int64_t row) const {
    return std::span<const ArtCell>(cells_).subspan(size_t(row) * size_t(width_), size_t(width_));
  }
  std::span<const ArtCell> cells() const { return cells_; }

  // Leaves rows 0 to `rows` - 1: fewer by dropping the last, more by adding
  // unwritten rows (within maxRows).
  void SetRows(int64_t rows);

  // Sets every cell of rows 0 to `rows` - 1 (within maxRows) to `blank`.
  // A clear like the one before, with only a few cells written since, costs
  // only those cells: a file of clears on a wide piece stays quick.
  void ClearTop(int64_t rows, ArtCell blank);

  // The text cell nearest to `c`: glyph % 256, a 24-bit colour as its
  // nearest palette entry.
  TextCell TextOf(const ArtCell& c) const {
    if (const auto text = c.ToText()) return *text;
    const auto index = [this](CellColour colour) {
      return colour.direct() ? NearestIndex(palette, colour.rgb()) : colour.index();
    };
    return TextCell{uint8_t(c.glyph), uint8_t(index(c.fg) | index(c.bg) << 4)};
  }

  // True once a cell with a 24-bit colour has been written (also when its
  // row has been dropped since): a picture of it is then RGB.
  bool usesDirectColour() const { return direct_; }

  // Stores the record and takes the flags it gives (iCE colours, letter
  // spacing, aspect ratio; a value the record leaves invalid counts as not
  // given).
  void SetSauce(const Sauce& record);

  // The page face the ANSI interpreter draws through: cell `index` is
  // row index / width, column index % width, and the attribute byte's
  // colours become indices. Outside the document it has no effect.
  void SetCell(int64_t index, TextCell c) {
    if (index < 0) return;
    // Within the rows already there the index is the cell's own (row-major).
    if (size_t(index) < cells_.size()) {
      cells_[size_t(index)] = ArtCell::FromText(c);
      NoteWrite(index);
      return;
    }
    Set(int(index % width_), index / width_, ArtCell::FromText(c));
  }
  // The same with a cell of any colours (the interpreter's 24-bit ones).
  void SetCell(int64_t index, ArtCell c) {
    if (index >= 0) Set(int(index % width_), index / width_, c);
  }

  bool iceColours = false;
  LetterSpacing letterSpacing = LetterSpacing::kNone;
  AspectRatio aspectRatio = AspectRatio::kNone;
  std::optional<ArtFont> font;
  Palette palette = kStandardPalette;
  std::optional<Sauce> sauce;

 private:
  void Grow(int64_t rows);
  // Keeps the end of what was written into the last ClearTop's cells.
  void NoteWrite(int64_t index) {
    if (index < clearedCells_ && index >= writtenSinceClear_) writtenSinceClear_ = index + 1;
  }

  int width_;
  int64_t maxRows_;
  std::vector<ArtCell> cells_;
  bool direct_ = false;
  // The last ClearTop: the cells it set (0: none since), to what, and the
  // cells from 0 that may have been written over since.
  int64_t clearedCells_ = 0;
  ArtCell clearedTo_;
  int64_t writtenSinceClear_ = 0;
};

// The columns of a document as the interpreter's page (the text memory's
// are in art/ansi.h).
inline int PageColumns(const ArtDocument& d) { return d.width(); }

// The wrap width a SAUCE record gives character art: TInfo1 when the data
// type is 1 (character) and TInfo1 is 1 to 4096; nullopt otherwise (0 means
// not given; a larger width is beyond the document, see SauceWidthProblem).
std::optional<int> SauceWidth(const Sauce& record);
// For character art whose TInfo1 is over 4096: a one-line reason to warn
// with ("the SAUCE width 5000 is over 4096 columns"); nullopt otherwise.
std::optional<std::string> SauceWidthProblem(const Sauce& record);

}  // namespace zl::viewer
