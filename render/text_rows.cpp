#include "render/text_rows.h"

#include <bit>
#include <cstring>

#include "render/frame.h"

namespace zl {
namespace {

// For each glyph byte, its eight pixels as byte masks in the order they lie
// in memory, leftmost first: a pixel is bg ^ ((fg ^ bg) & mask).
constexpr auto kByteMasks = [] {
  std::array<uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k) {
      const int shift = std::endian::native == std::endian::little ? 8 * k : 8 * (7 - k);
      if ((b >> (7 - k)) & 1) t[size_t(b)] |= uint64_t(0xFF) << shift;
    }
  return t;
}();

constexpr uint64_t kEveryByte = 0x0101010101010101ull;

}  // namespace

std::array<Rgb, 16> TextColours(const VgaState& vga) {
  std::array<Rgb, 16> out;
  for (size_t i = 0; i < 16; ++i) {
    const DacEntry& e = vga.dac[vga.attrPalette[i] & 63];
    out[i] = {DacTo8Bit(e.r), DacTo8Bit(e.g), DacTo8Bit(e.b)};
  }
  return out;
}

void RenderTextRow(std::span<const TextCell, kTextColumns> cells, const VgaState& vga, int cellWidth,
                   bool blinkShown, uint8_t* out, size_t stride, const std::array<uint8_t, 16>& index) {
  const bool nine = cellWidth != 8;
  const bool blink = vga.blinkEnabled();
  const bool lineGraphics = vga.lineGraphics() && nine;
  const int lines = vga.cellHeight();
  std::array<uint8_t, kTextColumns> fg, bg;
  std::array<bool, kTextColumns> hidden, lineGraph;
  for (size_t x = 0; x < kTextColumns; ++x) {
    const TextCell c = cells[x];
    fg[x] = index[c.attr & 15];
    bg[x] = index[BackgroundColour(vga, c.attr)];
    hidden[x] = blink && (c.attr & 0x80) && !blinkShown;
    lineGraph[x] = lineGraphics && c.ch >= 192 && c.ch <= 223;
  }
  for (int scan = 0; scan < lines; ++scan) {
    uint8_t* p = out + size_t(scan) * stride;
    for (size_t x = 0; x < kTextColumns; ++x) {
      const uint8_t bits = hidden[x] ? 0 : vga.glyphLine(cells[x].ch, scan);
      const uint64_t b = bg[x] * kEveryByte, d = (fg[x] ^ bg[x]) * kEveryByte;
      const uint64_t eight = b ^ (d & kByteMasks[bits]);
      std::memcpy(p, &eight, 8);
      if (nine) p[8] = (lineGraph[x] && (bits & 1)) ? fg[x] : bg[x];
      p += nine ? 9 : 8;
    }
  }
}

}  // namespace zl
