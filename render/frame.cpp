#include "render/frame.h"

#include "render/text_rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace zl {

namespace {

constexpr int kScreenLines = 400;
constexpr int kColumns = 80;
constexpr int kMaxCellWidth = 9;

// A pixel as it lies in memory: R, G, B, A bytes.
constexpr uint32_t Pixel(uint8_t r, uint8_t g, uint8_t b) {
  if constexpr (std::endian::native == std::endian::little) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xFF000000u;
  } else {
    return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | 0xFFu;
  }
}
constexpr uint32_t kBlack = Pixel(0, 0, 0);

// For each glyph byte, the eight pixel masks of its bits, leftmost first:
// a pixel is bg ^ ((fg ^ bg) & mask).
constexpr auto kBitMasks = [] {
  std::array<std::array<uint32_t, 8>, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k) t[size_t(b)][size_t(k)] = ((b >> (7 - k)) & 1) ? 0xFFFFFFFFu : 0u;
  return t;
}();

// One text row's cells, decoded once and used for each of its scan lines.
struct RowCells {
  std::array<uint8_t, kColumns> code;
  std::array<uint8_t, kColumns> map;     // character map of the glyph
  std::array<uint32_t, kColumns> fg, bg;
  std::array<bool, kColumns> hidden;     // blinking foreground in its off phase
  std::array<bool, kColumns> lineGraph;  // ninth column repeats the eighth
  int cursorColumn = -1;                 // column of the cursor cell in this row, if any
};

}  // namespace

void RenderFrame(const TextPage& page, const VgaState& vga, uint64_t timeUs, const FrameOptions& options,
                 Frame& out) {
  const int cellWidth = FrameCellWidth(vga, options);
  out.width = kColumns * cellWidth;
  out.height = kScreenLines;
  out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);

  // The 16 text colours through the attribute palette and the DAC.
  std::array<uint32_t, 16> colour;
  const auto rgb = TextColours(vga);
  for (size_t i = 0; i < 16; ++i) colour[i] = Pixel(rgb[i].r, rgb[i].g, rgb[i].b);

  const uint64_t frame = FrameAtUs(timeUs);
  const bool blink = vga.blinkEnabled();
  const bool blinkShown = ((frame >> 4) & 1) == 0;   // 16 frames on, 16 off
  const bool cursorShown = ((frame >> 3) & 1) == 0;  // 8 frames on, 8 off
  const bool lineGraphics = vga.lineGraphics() && cellWidth == 9;
  const int maxScan = vga.cellHeight() - 1;
  const int lines = std::min(kScreenLines, vga.displayHeight());
  const uint16_t cursorCell = vga.cursorLocation();
  const int rowCells = vga.rowCells();
  const bool cursorEnabled = !vga.cursorOff() && vga.cursorFirstLine() <= vga.cursorLastLine();
  const int cursorFirst = vga.cursorFirstLine(), cursorLast = vga.cursorLastLine();
  const auto& text = page.bytes();

  RowCells row;
  auto decodeRow = [&](uint16_t first) {
    row.cursorColumn = -1;
    for (int x = 0; x < kColumns; ++x) {
      // The CRT controller's address counter is 16 bits; cells past the text
      // page read as 0 (black on black).
      const uint16_t cell = uint16_t(first + x);
      uint8_t ch = 0, attr = 0;
      if (cell < kTextPageCells) {
        ch = text[size_t(cell) * 2];
        attr = text[size_t(cell) * 2 + 1];
      }
      row.code[size_t(x)] = ch;
      row.map[size_t(x)] = uint8_t(vga.charMapOf(attr));
      row.fg[size_t(x)] = colour[attr & 15];
      row.bg[size_t(x)] = colour[BackgroundColour(vga, attr)];
      row.hidden[size_t(x)] = blink && (attr & 0x80) && !blinkShown;
      row.lineGraph[size_t(x)] = lineGraphics && ch >= 192 && ch <= 223;
      if (cell == cursorCell) row.cursorColumn = x;
    }
  };

  std::array<uint32_t, kColumns * kMaxCellWidth> line{};
  const size_t lineBytes = size_t(out.width) * 4;
  uint16_t rowStart = vga.displayStart();
  int scan = vga.rowScanOffset();
  decodeRow(rowStart);
  for (int y = 0; y < lines; ++y) {
    const bool cursorLine = cursorEnabled && cursorShown && row.cursorColumn >= 0 && scan >= cursorFirst &&
                            scan <= cursorLast;
    uint32_t* p = line.data();
    for (int x = 0; x < kColumns; ++x) {
      const size_t i = size_t(x);
      uint8_t bits = row.hidden[i] ? 0 : vga.glyphLine(row.map[i], row.code[i], scan);
      const bool cursorHere = cursorLine && x == row.cursorColumn;
      if (cursorHere) bits = 0xFF;
      const uint32_t fg = row.fg[i], bg = row.bg[i], diff = fg ^ bg;
      const auto& mask = kBitMasks[bits];
      for (int k = 0; k < 8; ++k) p[k] = bg ^ (diff & mask[size_t(k)]);
      if (cellWidth == 9) p[8] = (cursorHere || (row.lineGraph[i] && (bits & 1))) ? fg : bg;
      p += cellWidth;
    }
    std::memcpy(out.rgba.data() + size_t(y) * lineBytes, line.data(), lineBytes);

    // The row-scan counter: a row ends on the line whose count equals the
    // maximum scan line; the count is five bits wide.
    if (scan == maxScan) {
      scan = 0;
      rowStart = uint16_t(rowStart + rowCells);
      decodeRow(rowStart);
    } else {
      scan = (scan + 1) & 31;
    }
  }
  std::fill(line.begin(), line.end(), kBlack);
  for (int y = lines; y < kScreenLines; ++y)
    std::memcpy(out.rgba.data() + size_t(y) * lineBytes, line.data(), lineBytes);
}

bool AnythingBlinks(const TextPage& page, const VgaState& v) {
  if (!v.cursorOff() && v.cursorFirstLine() <= v.cursorLastLine()) return true;
  if (!v.blinkEnabled()) return false;
  const int rows = v.displayHeight() / std::max(1, v.cellHeight()) + 2;
  const int64_t start = v.displayStart();
  for (int64_t i = 0; i < int64_t(rows) * kTextColumns; ++i)
    if (page.Cell(start + i).attr & 0x80) return true;
  return false;
}

}  // namespace zl
