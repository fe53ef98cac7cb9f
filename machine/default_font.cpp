// Placeholder until the font data compiler generates the default font from
// data/fonts; every glyph is blank.
#include "machine/vga.h"

namespace zl {
const std::array<uint8_t, 256 * 16>& DefaultFont() {
  static const std::array<uint8_t, 256 * 16> font{};
  return font;
}
}  // namespace zl
