// Code page 437 and Unicode, both ways, as the terminal shows the glyphs:
// every byte 0 to 255 is a visible glyph, the control codes 1-31 and 127
// included (☺ ☻ ♥ ... ⌂), and 0 is a blank.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zl {

// The Unicode code point of each CP437 glyph.
extern const std::array<char32_t, 256> kCp437ToUnicode;

// The glyph of `byte` as UTF-8 (1 to 3 bytes, never a control character).
std::string_view Cp437Utf8(uint8_t byte);

// The CP437 byte that shows `cp`, if there is one. Printable ASCII maps to
// itself; so do the control characters' own glyphs (U+263A is 1).
std::optional<uint8_t> UnicodeToCp437(char32_t cp);

}  // namespace zl
