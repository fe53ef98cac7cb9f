// The text dialects a document is read in, beside plain ANSI: PCBoard's
// @X colour codes, Avatar/0's control codes, and UTF-8 text instead of code
// page 437 bytes. A DialectReader takes a file's text a byte at a time and
// drives the whole-file ANSI interpreter with it, so every dialect may use
// ANSI sequences too.
//
// PCBoard (a .PCB file, or a SAUCE record of character data, file type 4):
//   @X followed by two hex digits   the attribute byte they spell (the first
//                                   digit the background, the second the
//                                   foreground)
//   @CLS@                           the first 25 rows cleared, the cursor
//                                   home
//   anything else after an @        shown as text: another @...@ macro, an
//                                   @X with fewer than two hex digits, an @
//                                   the text ends after
// Avatar/0 (a .AVT file, or SAUCE file type 5):
//   ^L                   attribute 3 (cyan on black), the first 25 rows
//                        cleared, the cursor home
//   ^Y c n               glyph c put n times (n 0 puts none)
//   ^V ^A a              attribute a without its blink bit
//   ^V ^B                blink on
//   ^V ^C / ^D / ^E / ^F the cursor up / down / left / right one cell
//   ^V ^G                the row cleared from the cursor to its end
//   ^V ^H r c            the cursor to row r, column c (as ESC[r;cH)
//   ^V and another byte  both dropped
// A command the text ends inside is dropped.
// UTF-8 (a file that starts with the byte-order mark EF BB BF, or whose
// text is all valid UTF-8 with at least one character past ASCII and whose
// SAUCE record names no font): each character past ASCII is put as the code
// page 437 glyph that draws it (GlyphOfCharacter); the mark is not shown.
// Avatar files are never read as UTF-8: their commands carry raw bytes.
//
// In every dialect a line end (CR LF, a CR or an LF alone) moves to column
// 1 of the next row and keeps the colours, and a form feed outside Avatar
// is dropped, as for plain ANSI pieces.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "art/ansi.h"
#include "art/sauce.h"

namespace zl::viewer {

enum class TextDialect : uint8_t { kAnsi, kPcBoard, kAvatar };
enum class TextEncoding : uint8_t { kCp437, kUtf8 };

struct TextKind {
  TextDialect dialect = TextDialect::kAnsi;
  TextEncoding encoding = TextEncoding::kCp437;
  friend bool operator==(const TextKind&, const TextKind&) = default;
};

// The dialect a file's name (its extension, any case) or else its SAUCE
// record asks for.
TextDialect DialectOf(std::string_view name, const Sauce* record);

// "ANSI", "PCBoard", "Avatar"; "CP437", "UTF-8".
std::string_view NameOf(TextDialect dialect);
std::string_view NameOf(TextEncoding encoding);

// The glyph put for a decoded character: the code page 437 byte whose glyph
// draws it (box drawing, blocks, shades, accented letters, the symbols of
// bytes 1 to 31 and 127), else kNoGlyph.
inline constexpr uint8_t kNoGlyph = '?';
uint8_t GlyphOfCharacter(char32_t c);

// UTF-8 decoded a byte at a time. `emit` gets each character, or nullopt
// once for every byte of a malformed sequence (a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate, past U+10FFFF).
class Utf8Stream {
 public:
  template <class Emit>
  void Take(uint8_t b, Emit&& emit) {
    if (have_ > 0) {
      if ((b & 0xC0) == 0x80 && have_ < need_) {
        bytes_[have_++] = b;
        if (have_ == need_) Flush(emit);
        return;
      }
      Flush(emit);
    }
    need_ = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 1;
    bytes_[0] = b;
    have_ = 1;
    if (need_ == 1) Flush(emit);
  }
  // The end of the text: a sequence left open is malformed.
  template <class Emit>
  void Finish(Emit&& emit) {
    if (have_ > 0) Flush(emit);
  }

 private:
  template <class Emit>
  void Flush(Emit& emit);

  std::array<uint8_t, 4> bytes_{};
  uint8_t have_ = 0;
  uint8_t need_ = 0;
};

// Judges a text, given a byte at a time from its start, for the UTF-8 rule
// above.
class Utf8Judge {
 public:
  void Take(uint8_t b);
  // True once the text is known not to be UTF-8 (further bytes change nothing).
  bool settled() const { return invalid_; }
  TextEncoding Result(const Sauce* record);
  bool byteOrderMark() const { return bom_ == 3; }

 private:
  Utf8Stream stream_;
  uint64_t taken_ = 0;
  int bom_ = 0;  // bytes of the mark seen at the start
  bool invalid_ = false;
  bool wide_ = false;  // a character past ASCII was seen
};

class DialectReader {
 public:
  DialectReader(WideAnsiInterpreter& ansi, AnsiConsole& console, TextKind kind)
      : ansi_(ansi), console_(console), kind_(kind) {}

  // Takes the next byte of the text.
  void Feed(uint8_t b);
  // The end of the text: what a code left open holds is shown (PCBoard) or
  // dropped (Avatar).
  void Finish();

 private:
  void Unit(uint8_t b);         // after UTF-8 decoding: an ASCII byte or a CP437 byte
  void Glyph(uint8_t glyph);    // a decoded character's glyph
  void PcBoard(uint8_t b);
  void Avatar(uint8_t b);
  void AvatarCommand();
  void Plain(uint8_t b);        // to the line ends and the interpreter
  void FlushPending();
  void Sequence(std::string_view text);

  WideAnsiInterpreter& ansi_;
  AnsiConsole& console_;
  TextKind kind_;
  Utf8Stream utf8_;
  bool started_ = false;     // the first character was seen (for the byte-order mark)
  bool afterCr_ = false;     // the last plain byte was a CR
  std::string pending_;      // PCBoard: the @ code being read; Avatar: the command being read
  size_t avatarNeeds_ = 0;   // Avatar: the bytes the command in pending_ takes in all
};

}  // namespace zl::viewer
