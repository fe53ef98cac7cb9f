// ADF: a version byte, a 64-colour EGA palette, an 8x16 font of 256
// glyphs, then cells 80 columns wide. The editor that writes it shows its
// pieces with iCE colours and 8-pixel characters.
#include "art/binary_art.h"

#include <array>

namespace zl::viewer {

using binary_art_detail::Widen6;
using binary_art_detail::WritePairs;

namespace {

constexpr size_t kPaletteBytes = 64 * 3;
constexpr int kFontHeight = 16;
constexpr size_t kFontBytes = 256 * kFontHeight;
constexpr size_t kHeaderBytes = 1 + kPaletteBytes + kFontBytes;
// The EGA palette entries the 16 text colours show, as the attribute
// controller's default palette registers pick them.
constexpr std::array<uint8_t, 16> kTextEntries = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace

ArtDocument ReadAdf(std::span<const uint8_t> art) {
  if (art.size() < kHeaderBytes) {
    throw DocumentError("an ADF file holds a palette and a font (" + std::to_string(kHeaderBytes) +
                        " bytes) before its cells; this one has " + std::to_string(art.size()) + " bytes");
  }
  const auto cells = art.subspan(kHeaderBytes);
  const int64_t rows = int64_t(cells.size() / 2 + kTextColumns - 1) / kTextColumns;
  CheckDocumentSize(kTextColumns, rows);
  ArtDocument doc(kTextColumns, rows);
  for (size_t i = 0; i < 16; ++i) {
    const auto rgb = art.subspan(1 + size_t(kTextEntries[i]) * 3, 3);
    doc.palette[i] = Rgb{Widen6(rgb[0]), Widen6(rgb[1]), Widen6(rgb[2])};
  }
  doc.font = ArtFont(art.subspan(1 + kPaletteBytes, kFontBytes), kFontHeight);
  doc.iceColours = true;
  doc.letterSpacing = LetterSpacing::kEight;
  WritePairs(doc, cells);
  doc.SetRows(rows);
  return doc;
}

}  // namespace zl::viewer
