/*
 * Keeps a piece as one row-major vector of cells that grows as rows are written, within the limits
 * on width, rows and total cells. Set, ClearTop and SetRows go through Grow or a resize by whole
 * rows, so the vector's length stays a multiple of the width. ClearTop remembers what it last
 * cleared, and with what, so that repeating the same clear refills only the part written since;
 * Set reports its writes for this, and SetRows forgets the clear when it cuts into it. The rest
 * checks sizes and fonts, matches colours and takes settings from the SAUCE record.
 */
#include "art/document.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zl::viewer {
namespace {

// The rows the cell bound leaves at a width.
int64_t RowsAtWidth(int64_t width) { return std::min(kMaxDocumentRows, kMaxDocumentCells / width); }

}  // namespace

void CheckDocumentSize(int64_t width, int64_t height) {
  // The width has to pass first, since RowsAtWidth below divides by it.
  if (width < 1 || width > kMaxDocumentWidth) {
    throw DocumentError("the width " + std::to_string(width) + " is outside 1 to " +
                        std::to_string(kMaxDocumentWidth) + " columns");
  }
  if (height < 0 || height > kMaxDocumentRows) {
    throw DocumentError("the height " + std::to_string(height) + " is outside 0 to " +
                        std::to_string(kMaxDocumentRows) + " rows");
  }
  if (height > RowsAtWidth(width)) {
    throw DocumentError(std::to_string(width) + " x " + std::to_string(height) + " cells are more than the " +
                        std::to_string(kMaxDocumentCells) + " a piece may have");
  }
}

// Compares squared distances, at most 3 * 255 * 255 = 195075, so an int is enough. With equal
// distances, as for duplicate entries, the lowest index wins.
uint8_t NearestIndex(const Palette& palette, Rgb rgb) {
  uint8_t best = 0;
  int bestDistance = INT32_MAX;
  for (size_t i = 0; i < palette.size(); ++i) {
    const int dr = int(palette[i].r) - rgb.r, dg = int(palette[i].g) - rgb.g, db = int(palette[i].b) - rgb.b;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = uint8_t(i);
    }
  }
  return best;
}

// The checks read bytes_ because the parameter has been moved from by then. A glyph line is one
// byte, so 256 glyphs 16 lines tall need 4096 bytes.
ArtFont::ArtFont(std::vector<uint8_t> bytes, int height, int glyphs) : bytes_(std::move(bytes)), height_(height), glyphs_(glyphs) {
  if (height < 1 || height > kMaxFontHeight) {
    throw DocumentError("a font " + std::to_string(height) + " lines tall (1 to " + std::to_string(kMaxFontHeight) +
                        " are possible)");
  }
  if (glyphs != 256 && glyphs != kMaxGlyphs) {
    throw DocumentError("a font of " + std::to_string(glyphs) + " glyphs (256 or 512 are possible)");
  }
  if (bytes_.size() != size_t(glyphs) * size_t(height)) {
    throw DocumentError("a font of " + std::to_string(glyphs) + " glyphs " + std::to_string(height) +
                        " lines tall needs " + std::to_string(glyphs * height) + " bytes, not " +
                        std::to_string(bytes_.size()));
  }
}

ArtDocument::ArtDocument(int width, int64_t maxRows) : width_(width) {
  // Called for its message: with height 0 the width is the only thing it can reject, and the throw
  // keeps a zero width from the division below.
  if (width < 1 || width > kMaxDocumentWidth) CheckDocumentSize(width, 0);
  if (maxRows < 0) throw DocumentError("a document of at most " + std::to_string(maxRows) + " rows");
  // A maxRows past the cell limit is lowered here without an error; CheckDocumentSize is what
  // refuses such a height.
  maxRows_ = std::min(maxRows, RowsAtWidth(width));
}

// Expects rows within maxRows_ and no fewer than the document has, as the resize would cut off the
// rest.
void ArtDocument::Grow(int64_t rows) {
  const size_t cellsNeeded = size_t(rows) * size_t(width_);
  // Doubling keeps a tall piece's growth linear overall.
  if (cellsNeeded > cells_.capacity()) {
    const size_t bound = size_t(maxRows_) * size_t(width_);
    // At width 80 with room for 2000 cells, row 26 needs 2080 and 4000 are reserved, unless the
    // bound is lower.
    cells_.reserve(std::max(cellsNeeded, std::min(bound, cells_.capacity() * 2)));
  }
  cells_.resize(cellsNeeded);
}

bool ArtDocument::Set(int column, int64_t row, ArtCell cell) {
  if (column < 0 || column >= width_ || row < 0 || row >= maxRows_) return false;
  // Writing far down also creates the rows between, filled with default cells.
  if (size_t(row) * size_t(width_) >= cells_.size()) Grow(row + 1);
  const int64_t index = row * width_ + column;
  cells_[size_t(index)] = cell;
  NoteWrite(index);
  // Stays set once a 24-bit colour was written, even if that cell is later overwritten.
  direct_ = direct_ || cell.fg.direct() || cell.bg.direct();
  return true;
}

void ArtDocument::ClearTop(int64_t rows, ArtCell blank) {
  rows = std::clamp<int64_t>(rows, 0, maxRows_);
  const int64_t cells = rows * width_;
  if (rows > this->rows()) Grow(rows);
  const bool same = cells == clearedCells_ && blank == clearedTo_;
  // After an identical clear the cells from writtenSinceClear_ on still hold the blank. With it at
  // 100 and a width of 80, 80 cells are filled and 20 copied; at 0 nothing is touched.
  const int64_t end = same ? writtenSinceClear_ : cells;
  // One row filled, then copied: much quicker than a cell at a time.
  const int64_t first = std::min<int64_t>(end, width_);
  for (int64_t i = 0; i < first; ++i) cells_[size_t(i)] = blank;
  for (int64_t at = first; at < end; at += width_) {
    std::memcpy(&cells_[size_t(at)], cells_.data(), size_t(std::min<int64_t>(width_, end - at)) * sizeof(ArtCell));
  }
  clearedCells_ = cells;
  clearedTo_ = blank;
  writtenSinceClear_ = 0;
  direct_ = direct_ || blank.fg.direct() || blank.bg.direct();
}

void ArtDocument::SetRows(int64_t rows) {
  rows = std::clamp<int64_t>(rows, 0, maxRows_);
  // Dropped rows are no longer what the last clear left.
  if (rows * width_ < clearedCells_) clearedCells_ = 0;
  if (rows > this->rows()) {
    Grow(rows);
  } else {
    cells_.resize(size_t(rows) * size_t(width_));
  }
}

void ArtDocument::SetSauce(const Sauce& record) {
  sauce = record;
  iceColours = record.iceColours();
  // A value the record holds but that is invalid is treated as not given.
  letterSpacing = record.letterSpacing() == LetterSpacing::kInvalid ? LetterSpacing::kNone : record.letterSpacing();
  aspectRatio = record.aspectRatio() == AspectRatio::kInvalid ? AspectRatio::kNone : record.aspectRatio();
}

// A width of 0 and one over the limit both give nullopt; SauceWidthProblem has a message only for
// the second, as 0 just means none was set.
std::optional<int> SauceWidth(const Sauce& record) {
  const int width = record.tinfo[0];
  if (record.dataType != 1 || width < 1 || width > kMaxDocumentWidth) return std::nullopt;
  return width;
}

std::optional<std::string> SauceWidthProblem(const Sauce& record) {
  if (record.dataType != 1 || record.tinfo[0] <= kMaxDocumentWidth) return std::nullopt;
  return "the SAUCE width " + std::to_string(record.tinfo[0]) + " is over " + std::to_string(kMaxDocumentWidth) +
         " columns";
}

}  // namespace zl::viewer
