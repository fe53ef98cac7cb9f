// IDF: a 12-byte header (04 "1.4", then the corners x1, y1, x2, y2 as
// 16-bit numbers), the cells as character/attribute pairs where the pair
// 01 00 starts a run (a 16-bit count, then the pair to repeat), and at the
// end an 8x16 font of 256 glyphs and a 16-colour palette. Its pieces are
// drawn with iCE colours. The rows are those the cells reach, up to the
// last row the corners give.
#include "art/binary_art.h"

namespace zl::viewer {

using binary_art_detail::CellOf;
using binary_art_detail::Widen6;

namespace {

constexpr size_t kHeaderBytes = 12;
constexpr int kFontHeight = 16;
constexpr size_t kFontBytes = 256 * kFontHeight;
constexpr size_t kPaletteBytes = 16 * 3;

uint16_t Le16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

}  // namespace

ArtDocument ReadIdf(std::span<const uint8_t> art) {
  if (art.size() < kHeaderBytes + kFontBytes + kPaletteBytes) {
    throw DocumentError("an IDF file holds a header, a font and a palette (" +
                        std::to_string(kHeaderBytes + kFontBytes + kPaletteBytes) + " bytes); this one has " +
                        std::to_string(art.size()) + " bytes");
  }
  const int x1 = Le16(art, 4), y1 = Le16(art, 6), x2 = Le16(art, 8), y2 = Le16(art, 10);
  if (x2 < x1 || y2 < y1) {
    throw DocumentError("the IDF corners " + std::to_string(x1) + "," + std::to_string(y1) + " and " +
                        std::to_string(x2) + "," + std::to_string(y2) + " enclose no cells");
  }
  const int64_t width = x2 - x1 + 1, height = y2 - y1 + 1;
  CheckDocumentSize(width, height);
  // Cells past the corners' last row are not part of the piece.
  ArtDocument doc(int(width), height);
  const size_t end = art.size() - kFontBytes - kPaletteBytes;
  doc.font = ArtFont(art.subspan(end, kFontBytes), kFontHeight);
  const auto palette = art.subspan(end + kFontBytes, kPaletteBytes);
  for (size_t i = 0; i < 16; ++i) {
    doc.palette[i] = Rgb{Widen6(palette[i * 3]), Widen6(palette[i * 3 + 1]), Widen6(palette[i * 3 + 2])};
  }
  doc.iceColours = true;

  int64_t cell = 0;
  auto put = [&doc, &cell, width](uint8_t ch, uint8_t attr) {
    return doc.Set(int(cell % width), cell / width, CellOf(ch, attr)) && ++cell;
  };
  for (size_t i = kHeaderBytes; i + 1 < end;) {
    if (art[i] != 1 || art[i + 1] != 0) {
      if (!put(art[i], art[i + 1])) break;
      i += 2;
      continue;
    }
    if (i + 6 > end) {
      throw DocumentError("the run at byte " + std::to_string(i) + " runs past the end of the cells");
    }
    const uint16_t count = Le16(art, i + 2);
    bool room = true;
    for (uint16_t k = 0; k < count && room; ++k) room = put(art[i + 4], art[i + 5]);
    if (!room) break;
    i += 6;
  }
  return doc;
}

}  // namespace zl::viewer
