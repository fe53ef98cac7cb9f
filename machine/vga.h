// VGA state of the text modes, kept as the hardware keeps it: raw register
// bytes, read through named accessors.
//
// CRT controller (index port 0x3D4, data 0x3D5), the registers the programs use:
//
//   idx  name                 bits
//   07   overflow             b1 = vertical display end bit 8, b6 = bit 9
//   08   preset row scan      b4-0 = scan lines of the first row skipped
//                             (b6-5 byte panning, kept as written)
//   09   maximum scan line    b4-0 = cell height - 1 (b7-5 kept as written)
//   0A   cursor start         b5 = cursor off, b4-0 = first scan line
//   0B   cursor end           b4-0 = last scan line
//   0C   start address high   display start, in cells
//   0D   start address low
//   0E   cursor location high cursor cell number
//   0F   cursor location low
//   12   vertical display end low 8 bits of (scan lines shown - 1)
//   13   offset               cells from one text row to the next, / 2
//                             (40 for 80 columns; a wider logical line lets
//                             the display start pan across it)
//
// Sequencer (index port 0x3C4, data 0x3C5):
//
//   idx  name                 bits
//   01   clocking mode        b0 = 8-dot character clock (else 9 dots)
//   03   character map select b5,b3-2 = map A (attribute bit 3 set),
//                             b4,b1-0 = map B (attribute bit 3 clear)
//
// Attribute controller: palette registers 00-0F map the 16 text colours to
// DAC entries (`TextColourMap`); mode control register 10 b3 = blink enable.
//
// DAC: 256 entries of red, green, blue, 6 bits each (0 to 63).
//
// Font memory (plane 2): 8 character maps of 256 glyphs of 32 bytes; byte k
// of glyph c is scan line k, bit 7 the leftmost pixel. Only the first
// cell-height bytes show. A cell's glyph comes from map A when its attribute
// has bit 3 set and from map B otherwise; with both selects naming the same
// map (as after a mode set, map 0) there are 256 glyphs, with two different
// maps 512 (the second 256 through attribute bit 3).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zl {

// The VGA's default attribute-controller palette in the colour text modes:
// text colour i is shown by DAC entry TextColourMap[i].
inline constexpr std::array<uint8_t, 16> kTextColourMap = {0,  1,  2,  3,  4,  5,  20, 7,
                                                           56, 57, 58, 59, 60, 61, 62, 63};

struct DacEntry {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const DacEntry&, const DacEntry&) = default;
};

// Bit-field helpers over one register byte.
constexpr uint8_t Bits(uint8_t v, int lo, int count) { return uint8_t((v >> lo) & ((1u << count) - 1)); }
constexpr uint8_t WithBits(uint8_t v, int lo, int count, uint8_t field) {
  const uint8_t mask = uint8_t(((1u << count) - 1) << lo);
  return uint8_t((v & ~mask) | ((field << lo) & mask));
}

struct VgaState {
  enum Crtc : uint8_t {
    kOverflow = 0x07,
    kPresetRowScan = 0x08,
    kMaxScanLine = 0x09,
    kCursorStart = 0x0A,
    kCursorEnd = 0x0B,
    kStartHigh = 0x0C,
    kStartLow = 0x0D,
    kCursorHigh = 0x0E,
    kCursorLow = 0x0F,
    kVerticalDisplayEnd = 0x12,
    kOffset = 0x13,
    kCrtcCount = 0x19,
  };
  enum Sequencer : uint8_t {
    kClockingMode = 0x01,
    kCharMapSelect = 0x03,
    kSequencerCount = 0x05,
  };
  static constexpr int kFontMaps = 8;
  static constexpr std::size_t kGlyphBytes = 32;
  static constexpr std::size_t kMapBytes = 256 * kGlyphBytes;

  std::array<uint8_t, kCrtcCount> crtc = [] {
    std::array<uint8_t, kCrtcCount> c{};
    c[kOffset] = 40;
    return c;
  }();
  std::array<uint8_t, kSequencerCount> seq{};
  std::array<uint8_t, 16> attrPalette = kTextColourMap;
  uint8_t attrModeControl = 0x0C;  // b3 blink enable, b2 line-graphics enable
  std::array<DacEntry, 256> dac{};
  std::array<uint8_t, kFontMaps * kMapBytes> font{};

  // --- CRT controller fields -------------------------------------------------
  uint8_t rowScanOffset() const { return Bits(crtc[kPresetRowScan], 0, 5); }
  int cellHeight() const { return Bits(crtc[kMaxScanLine], 0, 5) + 1; }
  uint16_t displayStart() const { return uint16_t(crtc[kStartHigh] << 8 | crtc[kStartLow]); }
  uint16_t cursorLocation() const { return uint16_t(crtc[kCursorHigh] << 8 | crtc[kCursorLow]); }
  bool cursorOff() const { return Bits(crtc[kCursorStart], 5, 1) != 0; }
  int cursorFirstLine() const { return Bits(crtc[kCursorStart], 0, 5); }
  int cursorLastLine() const { return Bits(crtc[kCursorEnd], 0, 5); }
  int displayHeight() const {
    const int end = crtc[kVerticalDisplayEnd] | Bits(crtc[kOverflow], 1, 1) << 8 | Bits(crtc[kOverflow], 6, 1) << 9;
    return end + 1;
  }
  // Cells from the start of one text row to the start of the next.
  int rowCells() const { return 2 * crtc[kOffset]; }
  // --- Sequencer fields ------------------------------------------------------
  bool eightDotClock() const { return Bits(seq[kClockingMode], 0, 1) != 0; }
  int charMapA() const { return Bits(seq[kCharMapSelect], 5, 1) << 2 | Bits(seq[kCharMapSelect], 2, 2); }
  int charMapB() const { return Bits(seq[kCharMapSelect], 4, 1) << 2 | Bits(seq[kCharMapSelect], 0, 2); }
  // The character map a cell with attribute `attr` takes its glyph from.
  int charMapOf(uint8_t attr) const { return (attr & 0x08) ? charMapA() : charMapB(); }
  // --- Attribute controller fields -------------------------------------------
  bool blinkEnabled() const { return Bits(attrModeControl, 3, 1) != 0; }
  bool lineGraphics() const { return Bits(attrModeControl, 2, 1) != 0; }

  void setDisplayStart(uint16_t cell) {
    crtc[kStartHigh] = uint8_t(cell >> 8);
    crtc[kStartLow] = uint8_t(cell);
  }
  void setCursorLocation(uint16_t cell) {
    crtc[kCursorHigh] = uint8_t(cell >> 8);
    crtc[kCursorLow] = uint8_t(cell);
  }
  void setDisplayHeight(int lines) {
    const int end = lines - 1;
    crtc[kVerticalDisplayEnd] = uint8_t(end);
    crtc[kOverflow] = WithBits(WithBits(crtc[kOverflow], 1, 1, uint8_t(end >> 8 & 1)), 6, 1, uint8_t(end >> 9 & 1));
  }
  void setCellHeight(int lines) { crtc[kMaxScanLine] = WithBits(crtc[kMaxScanLine], 0, 5, uint8_t(lines - 1)); }
  void setRowCells(int cells) { crtc[kOffset] = uint8_t(cells / 2); }
  void setEightDotClock(bool on) { seq[kClockingMode] = WithBits(seq[kClockingMode], 0, 1, on ? 1 : 0); }
  void setCharMaps(int a, int b) {
    seq[kCharMapSelect] = uint8_t((a & 4) << 3 | (b & 4) << 2 | (a & 3) << 2 | (b & 3));
  }
  void setBlinkEnabled(bool on) { attrModeControl = WithBits(attrModeControl, 3, 1, on ? 1 : 0); }
  void setCursorShape(uint8_t start, uint8_t end) {
    crtc[kCursorStart] = start;
    crtc[kCursorEnd] = end;
  }

  // Glyph line access: line `line` of glyph `code` in character map `map`.
  uint8_t glyphLine(int map, uint8_t code, int line) const {
    return font[std::size_t(map & 7) * kMapBytes + std::size_t(code) * kGlyphBytes + std::size_t(line & 31)];
  }
  // The same in map 0, the one a mode set selects for every cell.
  uint8_t glyphLine(uint8_t code, int line) const { return glyphLine(0, code, line); }
  // Loads `count` glyphs of `bytesPerGlyph` bytes into character map `map`
  // from code `first` on (codes past 255 are left out); the rest of each
  // 32-byte glyph slot becomes 0.
  void loadGlyphs(const uint8_t* table, int count, int first, int bytesPerGlyph, int map = 0);

  friend bool operator==(const VgaState&, const VgaState&) = default;
};

// The standard VGA default DAC palette (the 256 entries a mode set loads).
const std::array<DacEntry, 256>& DefaultPalette();

// The VGA state of BIOS mode 3 (80 x 25 colour text, 16-line cells, the
// default palette and font, the normal cursor, display start 0).
VgaState StandardTextModeVga();

// Our own 8 x 16 font, loaded by a mode set (defined in generated data).
const std::array<uint8_t, 256 * 16>& DefaultFont();

}  // namespace zl
