// Code page 437, the character set of the text screen, and its meeting point
// with the host's UTF-8: list names come from the file system as UTF-8 and
// are shown in CP437; exported pages leave as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zl::viewer {

// The Unicode form of the glyph a CP437 code shows. Code 0 shows as a blank
// and is given as U+0020; codes 1 to 31 and 127 are the PC's graphic glyphs.
char32_t Cp437ToUnicode(uint8_t code);

// Appends the UTF-8 form of the glyph of `code` to `out`.
void AppendGlyphUtf8(uint8_t code, std::string& out);

// Converts a UTF-8 name to CP437 for display. Printable ASCII stays as it is;
// a character with no CP437 form, a control character and every byte of an
// invalid UTF-8 sequence become "?".
std::string Utf8NameToCp437(std::string_view name);

}  // namespace zl::viewer
