// Text rows drawn as colour numbers instead of RGBA pixels: one byte a
// pixel holding the text colour (0 to 15) the pixel shows. Export writes
// palette images from these; the window and screenshots use RenderFrame.
// Both draw by the same rules from the same state: glyph lines from font
// memory, the cell height, the blink setting and phase, the ninth column of
// line-graphics characters. There is no cursor and no display start here:
// the caller hands over each row's cells.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "machine/machine.h"

namespace zl {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The 16 text colours as they show: attribute palette, then the DAC widened
// to 8 bits.
std::array<Rgb, 16> TextColours(const VgaState& vga);

// The text colour a cell's background shows: with blink enabled bit 7 of
// the attribute is the blink bit and backgrounds are 0 to 7, else bit 7 is
// the background's bright bit.
inline uint8_t BackgroundColour(const VgaState& vga, uint8_t attr) {
  return vga.blinkEnabled() ? uint8_t(attr >> 4 & 7) : uint8_t(attr >> 4);
}

// For each glyph byte, its eight pixels as byte masks in the order they lie
// in memory, leftmost first: a pixel is bg ^ ((fg ^ bg) & mask).
inline constexpr auto kGlyphByteMasks = [] {
  std::array<uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k) {
      const int shift = std::endian::native == std::endian::little ? 8 * k : 8 * (7 - k);
      if ((b >> (7 - k)) & 1) t[size_t(b)] |= uint64_t(0xFF) << shift;
    }
  return t;
}();

// The eight pixels of one glyph line at out[0..7]: `fg` where a bit of
// `bits` is set (bit 7 leftmost), `bg` elsewhere.
inline void GlyphPixels(uint8_t bits, uint8_t fg, uint8_t bg, uint8_t* out) {
  constexpr uint64_t kEveryByte = 0x0101010101010101ull;
  const uint64_t b = bg * kEveryByte, d = uint64_t(fg ^ bg) * kEveryByte;
  const uint64_t eight = b ^ (d & kGlyphByteMasks[bits]);
  std::memcpy(out, &eight, 8);
}

// Text colours as they are (a pixel holds the colour number itself).
inline constexpr std::array<uint8_t, 16> kSameColours = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Draws one row of cells (80 for a screen row, or as many as a wider piece
// has): vga.cellHeight() scan lines of cells.size() * cellWidth (8 or 9)
// pixels, each glyph from the character map its attribute selects, line k at out + k * stride, each pixel the entry of
// `index` for the text colour it shows (a palette's numbering, say).
// `blinkShown` picks the blink phase (frames 0 to 15 of every 32 show
// blinking characters).
void RenderTextRow(std::span<const TextCell> cells, const VgaState& vga, int cellWidth,
                   bool blinkShown, uint8_t* out, size_t stride,
                   const std::array<uint8_t, 16>& index = kSameColours);

}  // namespace zl
