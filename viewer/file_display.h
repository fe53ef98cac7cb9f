// Drawing a text or ANSI file onto the page: the file is read up to its
// end-of-file character 26, cut into short pieces at spaces, "m" and line
// ends, and the pieces go through the interpreter.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "art/ansi.h"
#include "art/dialects.h"
#include "art/document.h"
#include "files/file_system.h"

namespace zl::viewer {

// Reading stops once the drawing has gone past this row; the page holds
// rows 1 to 204 in full and 64 cells of row 205.
inline constexpr int kLastPageRow = 205;
inline constexpr size_t kMaxPiece = 255;

// A file read as text: byte 26 or the physical end ends the text; a line end
// is a CR or the end of the text.
class TextReader {
 public:
  explicit TextReader(ReadFile& file) : file_(file) {}

  bool AtEndOfText() {
    const auto b = Peek();
    return !b || *b == 26;
  }
  bool AtLineEnd() {
    const auto b = Peek();
    return !b || *b == 26 || *b == 13;
  }
  // The next byte; only called when not at the end of the text.
  uint8_t Read() {
    const uint8_t b = *Peek();
    ++position_;
    return b;
  }
  // Moves past the CR of a line end and one LF right after it.
  void SkipLineEnd();
  // Bytes of the file read or skipped so far.
  uint64_t consumed() const { return before_ + position_; }

 private:
  std::optional<uint8_t> Peek();

  ReadFile& file_;
  std::array<uint8_t, 4096> buffer_{};
  size_t position_ = 0;
  size_t length_ = 0;
  uint64_t before_ = 0;  // bytes of the buffers before this one
  bool ended_ = false;  // the file gave its last byte or failed
};

// Sets the colours, the cursor and the line count for a new file.
template <class Interpreter>
void ResetForFile(Interpreter& ansi, AnsiConsole& console) {
  console.SetForeground(7);
  console.SetBackground(0);
  ansi.setLineCount(0);
  ansi.MoveTo(1, 1);
}

// Draws the file through the interpreter, from where ResetForFile left it,
// until the end of its text or until the drawing is past `lastRow` (the
// viewer's 205; export's whole-file page passes its own bound). `paced`,
// when given, is called after each piece (and every 64 KiB of a piece that
// will not end) with the bytes of the file taken so far (to draw at a
// modem's speed, to answer a Ctrl-Break); what is drawn does not depend on it.
// Returns true when it stopped at the end of the text, false when the
// bound cut the file short.
template <class Interpreter>
bool DrawText(ReadFile& file, Interpreter& ansi, const std::function<void(uint64_t)>& paced = {},
              uint32_t lastRow = kLastPageRow);

// Draws a whole file onto `doc` through the whole-file interpreter: the same
// pieces and sequences as the viewer's page, wrapped at the document's
// width, an ESC[J clearing its first 25 rows, with no 205-row stop, up to
// the document's maxRows. `console` gives the colours (and tones) as for the
// viewer's page. Leaves the document exactly the rows drawn: to the last
// row holding a written cell or the last the cursor wrote on, whichever is
// lower down. Returns false when the row bound cut the file short.
bool DrawWholeFile(ReadFile& file, ArtDocument& doc, AnsiConsole& console);
// The same in a dialect and encoding (art/dialects.h). Plain ANSI in code
// page 437 is drawn as above; the others are read a byte at a time to the
// end of the text (byte 26 or the end of the file), so that no byte of a
// long run is lost and a line end inside a command's arguments stays an
// argument.
bool DrawWholeFile(ReadFile& file, ArtDocument& doc, AnsiConsole& console, TextKind kind);

// The dialect (by `name` and the record) and the encoding (by the text,
// read to its end) of an open file. Leaves the file at its start; a file
// that cannot be read again counts as code page 437.
TextKind KindOfFile(ReadFile& file, std::string_view name, const Sauce* record);

extern template bool DrawText(ReadFile&, AnsiInterpreter&, const std::function<void(uint64_t)>&, uint32_t);
extern template bool DrawText(ReadFile&, WideAnsiInterpreter&, const std::function<void(uint64_t)>&, uint32_t);

}  // namespace zl::viewer
