// The pixel renderer: a pure function from the display state to an RGBA
// frame of the VGA text mode. Both window front end and every screenshot use it.
//
// What it draws, from the state alone:
//  - scan lines from the top: the first text row is the one at the display
//    start cell (any cell number, not only a row start), and its first scan
//    line is the preset row scan; each row is cell-height lines, the row-scan
//    counter running as the CRT controller's does (5 bits, a row ends when
//    the counter reaches the maximum scan line, so a preset above it runs on
//    to 31, wraps to 0 and then ends the row);
//  - scan line k of a cell is byte k of its glyph in font memory;
//  - colours: text colour -> attribute palette -> DAC entry, 6-bit DAC
//    components widened to 8 bits as (v << 2) | (v >> 4);
//  - blink (attribute mode bit 3): attribute bit 7 blinks the foreground,
//    16 frames shown and 16 hidden, and backgrounds are 0 to 7; without it
//    bit 7 is the background's bright bit;
//  - the cursor: unless switched off, on the cell at the cursor location,
//    scan lines cursor start to cursor end (none when start > end), in the
//    cell's foreground, on for 8 frames and off for 8;
//  - the glyph of a cell from the character map its attribute bit 3 selects
//    (map A or B of the character map select register);
//  - each text row starts the offset register's cell count after the one
//    above it, so a logical line wider than the 80 columns shown is panned
//    by moving the display start;
//  - 9-pixel cells: the ninth column repeats the eighth for codes 192 to 223
//    when line graphics are enabled, else shows the background; 8-pixel cells
//    when the sequencer's 8-dot character clock is set, or on request;
//  - the display height (vertical display end + 1) lines of text, black below.
// Frames come at the 400-line modes' 70.086 Hz; the blink phases are counted
// in frames from time 0.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/machine.h"

namespace zl {

// Frame timing of the 400-line text modes: 70.086 frames a second.
inline constexpr uint64_t kFramesPerThousandSeconds = 70086;
// Frame number at machine time `us`, and the time frame `frame` begins.
constexpr uint64_t FrameAtUs(uint64_t us) { return us * kFramesPerThousandSeconds / 1'000'000'000ull; }
constexpr uint64_t FrameStartUs(uint64_t frame) {
  return (frame * 1'000'000'000ull + kFramesPerThousandSeconds - 1) / kFramesPerThousandSeconds;
}

// What a frame is drawn from: a copy of the text page and the VGA state,
// taken at a retrace, plus the time that decides the blink phases.
struct DisplaySnapshot {
  TextPage page;
  VgaState vga;
  uint64_t timeUs = 0;
};

struct FrameOptions {
  int cellWidth = 9;  // 9 (VGA) or 8 pixels per character column
};

// Pixels a character column is wide: 8 with the 8-dot character clock or when
// asked for, else the VGA's 9.
inline int FrameCellWidth(const VgaState& vga, const FrameOptions& options) {
  return options.cellWidth == 8 || vga.eightDotClock() ? 8 : 9;
}

// 720 x 400 (or 640 x 400 with 8-pixel cells) pixels: a front end sizes its
// picture by the frame it gets.
struct Frame {
  int width = 0;
  int height = 0;
  // Row-major pixels as R, G, B, A bytes (4 bytes a pixel).
  std::vector<uint8_t> rgba;
};

// Draws the 400 scan lines of a frame. Lines past the display height are black.
// `out` is reused: drawing into the same frame again allocates nothing.
void RenderFrame(const TextPage& page, const VgaState& vga, uint64_t timeUs, const FrameOptions& options,
                 Frame& out);
inline void RenderFrame(const DisplaySnapshot& s, const FrameOptions& options, Frame& out) {
  RenderFrame(s.page, s.vga, s.timeUs, options, out);
}

// The blink phases: the cursor turns over every 8 frames, blinking characters
// every 16, so the picture of one display state is one of four, by bits 3 and
// 4 of the frame number.
inline constexpr int kBlinkPhases = 4;
constexpr int BlinkPhaseOf(uint64_t frame) { return int((frame >> 3) & 3); }
// Whether anything on view blinks (the cursor, or a cell with the blink bit
// while blinking is on): then the picture changes with the blink phase.
bool AnythingBlinks(const TextPage& page, const VgaState& vga);

// The 8-bit value a 6-bit DAC component shows as.
constexpr uint8_t DacTo8Bit(uint8_t v) {
  v &= 63;
  return uint8_t((v << 2) | (v >> 4));
}

}  // namespace zl
