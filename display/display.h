// The display library: pictures into the text page, and the palette, scroll,
// character-height, attribute-painting, cursor-shape and font effects.
//
// Every retrace wait goes through the host: a fade step or a scroll step is
// one displayed frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "machine/machine.h"

namespace zl {

// A raw picture: 80 x N cells, row-major, copied to the start of the page.
using ScreenImage = std::span<const uint8_t>;

class Display {
 public:
  explicit Display(Machine& m);

  // --- Pictures -------------------------------------------------------------
  // Decodes `length` packed bytes into the page from byte offset
  // `destination` on. Never reads past `length` bytes of `source`.
  void UnpackScreen(const uint8_t* source, uint32_t destination, uint16_t length);
  // Copies a raw picture's bytes to the start of the page.
  void ShowImage(ScreenImage image);

  // --- Palette --------------------------------------------------------------
  void SetDacEntry(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue);
  void GetDacEntry(uint8_t entry, uint8_t& red, uint8_t& green, uint8_t& blue) const;
  void WaitRetrace();
  void FadeOut();
  void FadeIn();
  void SavePalette();
  void RestorePalette();
  const std::array<DacEntry, 256>& savedPalette() const { return savedPalette_; }

  // --- Scrolling ------------------------------------------------------------
  // Position in scan lines of 16-line rows: start cell (p >> 4) * 80, row-scan
  // offset p mod 16; the offset is written during a retrace.
  void SetScrollOffset(uint16_t position);
  void StepScroll(uint16_t& position, int8_t step, uint8_t direction);
  // Any view: display start `startCell` and row-scan offset `rowScan` (any
  // cell height), with `inRetrace` (when given) run inside the same retrace
  // as the offset's write, so that text written there shows with it.
  void SetViewStart(uint16_t startCell, uint8_t rowScan, const std::function<void()>& inRetrace = {});

  // --- Character height, attributes, cursor, mode, font --------------------
  void ShrinkCharHeight();
  void GrowCharHeight();
  void PaintAttributes(uint8_t firstColumn, uint8_t row, uint8_t lastColumn, uint8_t background,
                       uint8_t foreground);
  void HideCursor();
  void ShowCursor();
  // BIOS int 10h function 01h: CH = start line, CL = end line, given for
  // an 8-line cell and fitted to the cell height in use (see display.cpp).
  void SetCursorType(uint16_t cx);
  void SetTextMode();
  // Loads 256 glyphs of `bytesPerGlyph` bytes and sets the text geometry:
  // cell height h, 400 / h rows, display height rows * h. Heights outside
  // 1 to 32 are ignored.
  void LoadFont(const uint8_t* font, uint8_t bytesPerGlyph);

  // The fixed pause between the steps of the character-height effect.
  static constexpr uint32_t kHeightStepMs = 12;

 private:
  Machine& m_;
  std::array<DacEntry, 256> savedPalette_{};
};

}  // namespace zl
