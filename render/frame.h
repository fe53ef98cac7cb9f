// The pixel renderer: a pure function from the display state to an RGBA
// frame of the VGA text mode. Both window front end and every screenshot use it.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/machine.h"

namespace zl {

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

// 720 x 400 (or 640 x 400 with 8-pixel cells) pixels.
struct Frame {
  int width = 0;
  int height = 0;
  // Row-major pixels as R, G, B, A bytes (4 bytes a pixel).
  std::vector<uint8_t> rgba;
};

// Draws the 400 scan lines of a frame. Lines past the display height are black.
void RenderFrame(const TextPage& page, const VgaState& vga, uint64_t timeUs, const FrameOptions& options,
                 Frame& out);
inline void RenderFrame(const DisplaySnapshot& s, const FrameOptions& options, Frame& out) {
  RenderFrame(s.page, s.vga, s.timeUs, options, out);
}

}  // namespace zl
