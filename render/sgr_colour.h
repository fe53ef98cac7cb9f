// Colours as terminals take them in SGR sequences: the 256-colour table,
// and the parameters that ask for a colour in 24-bit, 256-colour or
// 16-colour terms. The terminal front end and the viewer's UTF-8 output
// write colours through here; the whole-file ANSI interpreter reads the
// same table.
#pragma once

#include <cstdint>
#include <string>

#include "render/text_rows.h"

namespace zl {

// How a terminal is told a colour: exact 24-bit values, the nearest entry
// of the fixed part of the 256-colour table, or the nearest of the 16 basic
// colours (SGR 30-37, 90-97 and 40-47, 100-107).
enum class ColourMode : uint8_t { kTrueColour, k256, k16 };

// Entry `n` (0 to 255) of the 256-colour table: 0 to 15 the VGA's text
// colours in ANSI order (black, red, green, yellow, blue, magenta, cyan,
// white, then the bright ones), 16 to 231 a 6 x 6 x 6 cube with the levels
// 0, 95, 135, 175, 215, 255, and 232 to 255 greys from 8 to 238 in steps
// of 10.
Rgb Colour256(int n);

// The 256-colour table index (16-255, the fixed cube and grey ramp; 0-15
// are left alone as the user may have themed them) nearest to `rgb`
// (0xRRGGBB).
uint8_t Nearest256(uint32_t rgb);

// The basic colour (0 to 15, ANSI order, entries 0 to 15 of the table)
// nearest to `rgb`.
uint8_t Nearest16(Rgb rgb);

// Appends the SGR parameters for `rgb` as the foreground or background:
// "38;2;R;G;B", "38;5;N" or "31" / "91" (backgrounds "48;...", "41" / "101").
void AppendSgrColour(std::string& out, ColourMode mode, bool foreground, Rgb rgb);

}  // namespace zl
