// The fonts a piece is shown in when it brings none of its own: the
// viewer's (8 x 16), the VGA's default (8 x 16), the form's (8 x 14) and the
// small one (8 x 8); the file display and export choose among them alike.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zl::viewer {

enum class ExportFont { kViewer, kDefault, kForm, kSmall };

// The font a SAUCE font name asks for: "IBM EGA" the 8 x 14 form font,
// "IBM VGA50" and "IBM EGA43" the 8 x 8 small font, anything else
// ("IBM VGA" or a name we do not have) the viewer's font.
ExportFont FontOfSauceName(std::string_view name);

// The font an option's word names (viewer, default, form, small).
std::optional<ExportFont> FontOfWord(std::string_view word);
inline constexpr const char* kFontWords = "viewer, default, form or small";

// A font's 256 glyphs, `height` bytes each.
struct FontGlyphs {
  std::span<const uint8_t> bytes;
  int height = 16;
};
FontGlyphs GlyphsOf(ExportFont font);

}  // namespace zl::viewer
