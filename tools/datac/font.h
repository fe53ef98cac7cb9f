// Text bitmap fonts (the format is described in data/fonts/FORMAT.md): 256
// glyphs of 8 pixels by `height` scan lines, compiled to the table the
// programs load, one byte per scan line, top line first, bit 7 the leftmost
// pixel, glyph c at bytes c * height to c * height + height - 1.
#pragma once

#include <cstdint>
#include <string_view>
#include <string>
#include <vector>

namespace zl::datac {

inline constexpr int kGlyphCount = 256;

// Parses a font source. Throws DataError with the line and column for
// malformed lines, a height that differs from `height`, duplicate glyphs,
// glyphs with too few or too many rows, and (naming the file only) glyphs
// that are missing.
std::vector<uint8_t> CompileFont(std::string_view text, int height, const std::string& fileName);

}  // namespace zl::datac
