/*
 * Draws text cells as one-byte pixels and resolves the text colours to RGB. RenderTextRow first
 * decodes each cell's attribute into per-column arrays, then walks the scan lines, fetching glyph
 * bytes and expanding them. The pixels hold entries of the caller's index table, so TextColours is
 * needed only to give those numbers a visible colour.
 */
#include "render/text_rows.h"

#include <bit>
#include <cstring>

#include "render/frame.h"

namespace zl {

std::array<Rgb, 16> TextColours(const VgaState& vga) {
  std::array<Rgb, 16> out;
  for (size_t i = 0; i < 16; ++i) {
    const DacEntry& e = vga.dac[vga.attrPalette[i] & 63];
    out[i] = {DacTo8Bit(e.r), DacTo8Bit(e.g), DacTo8Bit(e.b)};
  }
  return out;
}

void RenderTextRow(std::span<const TextCell> cells, const VgaState& vga, int cellWidth,
                   bool blinkShown, uint8_t* out, size_t stride, const std::array<uint8_t, 16>& index) {
  const bool nine = cellWidth != 8;
  const bool blink = vga.blinkEnabled();
  const bool lineGraphics = vga.lineGraphics() && nine;
  const int lines = vga.cellHeight();
  const size_t columns = cells.size();
  // Per-cell values, decoded once for all the row's scan lines; a row is at
  // most kMaxRowCells wide and longer rows are drawn in pieces.
  constexpr size_t kMaxRowCells = 4096;
  // The arrays below have a fixed size, so a wider row recurses: with 9-pixel cells the rest
  // starts 36864 bytes further along the same scan lines.
  if (columns > kMaxRowCells) {
    RenderTextRow(cells.first(kMaxRowCells), vga, cellWidth, blinkShown, out, stride, index);
    RenderTextRow(cells.subspan(kMaxRowCells), vga, cellWidth, blinkShown, out + kMaxRowCells * (nine ? 9 : 8),
                  stride, index);
    return;
  }
  std::array<uint8_t, kMaxRowCells> fg, bg, map;
  std::array<bool, kMaxRowCells> hidden, lineGraph;
  for (size_t x = 0; x < columns; ++x) {
    const TextCell c = cells[x];
    map[x] = uint8_t(vga.charMapOf(c.attr));
    fg[x] = index[c.attr & 15];
    bg[x] = index[BackgroundColour(vga, c.attr)];
    hidden[x] = blink && (c.attr & 0x80) && !blinkShown;
    lineGraph[x] = lineGraphics && c.ch >= 192 && c.ch <= 223;
  }
  for (int scan = 0; scan < lines; ++scan) {
    uint8_t* p = out + size_t(scan) * stride;
    for (size_t x = 0; x < columns; ++x) {
      // Zero bits turn a hidden cell wholly to background, its ninth column included, since that
      // tests bit 0.
      const uint8_t bits = hidden[x] ? 0 : vga.glyphLine(map[x], cells[x].ch, scan);
      GlyphPixels(bits, fg[x], bg[x], p);
      if (nine) p[8] = (lineGraph[x] && (bits & 1)) ? fg[x] : bg[x];
      p += nine ? 9 : 8;
    }
  }
}

}  // namespace zl
