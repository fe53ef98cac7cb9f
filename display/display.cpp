#include "display/display.h"

#include "machine/host.h"

namespace zl {

namespace {

constexpr int kRowBytes = 160;  // 80 cells of character + attribute

// The standard underline cursor of an 8-line cell, lines 6 to 7.
constexpr uint16_t kUnderlineCursor = 0x0607;
constexpr uint16_t kCursorOff = 0x2000;

}  // namespace

Display::Display(Machine& m) : m_(m) {}

// --- Pictures ----------------------------------------------------------------

void Display::UnpackScreen(const uint8_t* source, uint32_t destination, uint16_t length) {
  if (length == 0) return;
  uint8_t attribute = 0;
  int64_t rowStart = destination;
  int64_t out = destination;
  // The page drops writes past its end, so a run that reaches it stops
  // storing but the decoding goes on to the last byte.
  auto store = [&](uint8_t ch) {
    m_.page.SetByte(out, ch);
    m_.page.SetByte(out + 1, attribute);
    out += 2;
  };
  uint32_t i = 0;
  auto take = [&](uint8_t& b) {
    if (i >= length) return false;  // the string ended inside an operand
    b = source[i++];
    return true;
  };
  uint8_t b = 0;
  while (take(b)) {
    if (b >= 32) {
      store(b);
    } else if (b <= 15) {
      attribute = uint8_t((attribute & 0xF0) | b);
    } else if (b <= 23) {
      attribute = uint8_t((attribute & 0x8F) | ((b - 16) << 4));
    } else if (b == 24) {
      rowStart += kRowBytes;
      out = rowStart;
    } else if (b == 25) {
      uint8_t n;
      if (!take(n)) break;
      for (int k = 0; k <= n; ++k) store(' ');
    } else if (b == 26) {
      uint8_t n, c;
      if (!take(n) || !take(c)) break;
      for (int k = 0; k <= n; ++k) store(c);
    } else if (b == 27) {
      attribute ^= 0x80;
    }
    // 28 to 31: no effect.
  }
}

void Display::ShowImage(ScreenImage image) { m_.page.CopyIn(0, image); }

// --- Palette -----------------------------------------------------------------

void Display::SetDacEntry(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue) {
  // The DAC keeps six bits of each component; the top two bits of a written
  // byte are lost.
  m_.vga.dac[entry] = DacEntry{uint8_t(red & 63), uint8_t(green & 63), uint8_t(blue & 63)};
}

void Display::GetDacEntry(uint8_t entry, uint8_t& red, uint8_t& green, uint8_t& blue) const {
  const DacEntry& e = m_.vga.dac[entry];
  red = e.r;
  green = e.g;
  blue = e.b;
}

void Display::WaitRetrace() {
  // Wait out a retrace in progress, then wait for the next one to begin.
  m_.host().WaitRetrace(false);
  m_.host().WaitRetrace(true);
}

void Display::FadeOut() {
  for (int step = 0; step < 64; ++step) {
    WaitRetrace();
    for (int i = 1; i < 256; ++i) {  // entry 0 (the border and black) stays
      uint8_t r, g, b;
      GetDacEntry(uint8_t(i), r, g, b);
      SetDacEntry(uint8_t(i), r > 0 ? r - 1 : 0, g > 0 ? g - 1 : 0, b > 0 ? b - 1 : 0);
    }
  }
}

void Display::FadeIn() {
  for (int step = 0; step < 64; ++step) {
    WaitRetrace();
    for (int i = 0; i < 256; ++i) {
      uint8_t r, g, b;
      GetDacEntry(uint8_t(i), r, g, b);
      const DacEntry& s = savedPalette_[size_t(i)];
      SetDacEntry(uint8_t(i), r < s.r ? r + 1 : r, g < s.g ? g + 1 : g, b < s.b ? b + 1 : b);
    }
  }
}

void Display::SavePalette() {
  for (int i = 0; i < 256; ++i) {
    DacEntry& s = savedPalette_[size_t(i)];
    GetDacEntry(uint8_t(i), s.r, s.g, s.b);
  }
}

void Display::RestorePalette() {
  for (int i = 0; i < 256; ++i) {
    const DacEntry& s = savedPalette_[size_t(i)];
    SetDacEntry(uint8_t(i), s.r, s.g, s.b);
  }
}

// --- Scrolling -----------------------------------------------------------------

void Display::SetScrollOffset(uint16_t position) {
  // The start address latches at the next frame by itself; the preset row
  // scan takes effect at once, so it is written inside the retrace to keep
  // the two in step.
  const uint16_t start = uint16_t((position >> 4) * 80);
  m_.vga.setDisplayStart(start);
  m_.host().WaitRetrace(true);
  m_.vga.crtc[VgaState::kPresetRowScan] = uint8_t(position & 15);
  m_.host().WaitRetrace(false);
}

void Display::SetViewStart(uint16_t startCell, uint8_t rowScan, const std::function<void()>& inRetrace) {
  // As SetScrollOffset: the start latches at the next frame, the offset is
  // written inside the retrace.
  m_.vga.setDisplayStart(startCell);
  m_.host().WaitRetrace(true);
  if (inRetrace) inRetrace();
  m_.vga.crtc[VgaState::kPresetRowScan] = uint8_t(rowScan & 31);
  m_.host().WaitRetrace(false);
}

void Display::StepScroll(uint16_t& position, int8_t step, uint8_t direction) {
  const uint16_t delta = uint16_t(int16_t(step));  // sign-extended
  if (direction == 0) {
    position = uint16_t(position - delta);
  } else if (direction == 1) {
    position = uint16_t(position + delta);
  } else {
    return;
  }
  SetScrollOffset(position);
}

// --- Character height, attributes, cursor, mode, font ---------------------------

void Display::ShrinkCharHeight() {
  for (int v = 14; v >= 1; --v) {
    m_.vga.crtc[VgaState::kMaxScanLine] = uint8_t(v);
    m_.host().SleepMs(kHeightStepMs);
  }
}

void Display::GrowCharHeight() {
  for (int v = 2; v <= 15; ++v) {
    m_.vga.crtc[VgaState::kMaxScanLine] = uint8_t(v);
    m_.host().SleepMs(kHeightStepMs);
  }
  m_.vga.crtc[VgaState::kMaxScanLine] = 15;
}

void Display::PaintAttributes(uint8_t firstColumn, uint8_t row, uint8_t lastColumn, uint8_t background,
                              uint8_t foreground) {
  const uint8_t attribute = uint8_t(((background & 7) << 4) | (foreground & 15));
  for (int x = firstColumn; x <= lastColumn; ++x) {
    // 16-bit offsets, as the PC computes them: row 0 wraps to the top of the
    // segment, past the page, where the write has no effect.
    const uint16_t offset = uint16_t((row - 1) * kRowBytes + (x - 1) * 2 + 1);
    m_.page.SetByte(offset, attribute);
  }
}

void Display::SetCursorType(uint16_t cx) {
  // The VGA BIOS takes cursor lines given for the 8-line cells of the CGA
  // and fits them to the cell height in use (its "cursor emulation"):
  //  - a cursor that is off (start bits 6-5 = 01) or one with lines past 7
  //    is written as given, and so is any shape in cells of 8 lines or less;
  //  - a thin cursor (at most 3 lines) keeps its thickness and moves to the
  //    bottom of the cell, one line up in cells of more than 12 lines, which
  //    is how 6-7 becomes 13-14 in the 16-line cells of mode 3;
  //  - a tall one from the top lines (start 0 to 2) reaches the last line;
  //    a tall one lower down covers the lower half of the cell.
  int start = cx >> 8, end = cx & 0xFF;
  const int h = m_.vga.cellHeight();
  const bool off = (start & 0x60) == 0x20;
  if (!off && start <= 7 && end <= 7 && h > 8 && end >= start && end > 3) {
    const int last = h - 1;
    if (end - start <= 2) {
      start = last - (end - start);
      end = last;
      if (h > 12) {
        --start;
        --end;
      }
    } else if (start <= 2) {
      end = last;
    } else {
      start = h / 2;
      end = last;
    }
  }
  m_.vga.setCursorShape(uint8_t(start), uint8_t(end));
}

void Display::HideCursor() { SetCursorType(kCursorOff); }
void Display::ShowCursor() { SetCursorType(kUnderlineCursor); }

void Display::SetTextMode() { m_.SetMode3(); }

void Display::LoadFont(const uint8_t* font, uint8_t bytesPerGlyph) {
  // Cell heights are 1 to 32 lines (five bits of register 9); the BIOS call
  // with any other height is refused here rather than corrupting the
  // geometry.
  const int h = bytesPerGlyph;
  if (h < 1 || h > 32 || font == nullptr) return;
  VgaState& vga = m_.vga;
  vga.loadGlyphs(font, 256, 0, h);
  vga.setCellHeight(h);
  const int rows = 400 / h;
  vga.setDisplayHeight(rows * h);
  m_.bios.rowsMinusOne = uint8_t(rows - 1);
  m_.bios.charHeight = uint8_t(h);
  SetCursorType(kUnderlineCursor);
}

}  // namespace zl
