// Code page 437, the PC's character set: the Unicode character each byte is
// drawn as (the glyphs of the VGA ROM font, so bytes 1-31 and 127 are the
// symbols the screen shows, not control codes), and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zl {

// The character byte `b` shows. Byte 0 shows as a space (the ROM glyph is
// blank), byte 255 as a no-break space.
char32_t Cp437ToUnicode(uint8_t b);
// The byte that shows `c`, if any. ASCII 32-126 map to themselves; the
// control characters 0-31 and 127 have no byte (the symbols do).
std::optional<uint8_t> UnicodeToCp437(char32_t c);

// Appends `c` as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// Decodes one UTF-8 character from the front of `text`; `length` receives
// the bytes used. Malformed input (a stray continuation byte, a truncated or
// overlong sequence, a surrogate, past U+10FFFF) gives nullopt with length 1.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& length);

}  // namespace zl
