// The machine's own 8 x 16 font, loaded by a BIOS mode set. The glyphs are
// drawn in data/fonts/default-8x16.txt and compiled into this build.
#include "machine/default_font_glyphs.h"
#include "machine/vga.h"

namespace zl {
const std::array<uint8_t, 256 * 16>& DefaultFont() { return DefaultFontGlyphs; }
}  // namespace zl
