/*
 * Font choices, from a SAUCE font name or an option's word, become an enum value that GlyphsOf
 * turns into glyph bytes and their height.
 */
#include "viewer/piece_fonts.h"

#include "machine/vga.h"
#include "viewer/form_font.h"
#include "viewer/small_font.h"
#include "viewer/viewer_font.h"

namespace zl::viewer {

ExportFont FontOfSauceName(std::string_view name) {
  if (name == "IBM EGA") return ExportFont::kForm;
  if (name == "IBM VGA50" || name == "IBM EGA43") return ExportFont::kSmall;
  return ExportFont::kViewer;
}

// The match is exact and case-sensitive; an unknown word gives no font instead of falling back as
// FontOfSauceName does.
std::optional<ExportFont> FontOfWord(std::string_view word) {
  if (word == "viewer") return ExportFont::kViewer;
  if (word == "default") return ExportFont::kDefault;
  if (word == "form") return ExportFont::kForm;
  if (word == "small") return ExportFont::kSmall;
  return std::nullopt;
}

FontGlyphs GlyphsOf(ExportFont font) {
  switch (font) {
    case ExportFont::kDefault: return {DefaultFont(), 16};
    case ExportFont::kForm: return {FormFont, 14};
    case ExportFont::kSmall: return {SmallFont, 8};
    case ExportFont::kViewer: break;
  }
  // kViewer leaves the switch to arrive here.
  return {ViewerFont, 16};
}

}  // namespace zl::viewer
