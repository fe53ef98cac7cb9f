// The viewer's ANSI interpreter: every byte of a shown file goes through
// Feed, which stores cells straight into the text page at its own cursor and
// carries out the escape sequences art files use (cursor moves, clears,
// colours, save and restore) and a few control characters.
//
// The page is taller than the screen and never scrolls: rows grow downwards
// past row 25, and the file display scrolls the display over them later.
// The viewer's page is the text memory, 80 columns; the whole-file mode
// draws onto an art document (art/document.h), wrapping at its width.
// Colours are the console's current attribute, shared with the menu; the
// interpreter changes it only through the console operations below.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "machine/machine.h"
#include "render/text_rows.h"

namespace zl::viewer {

// The console services the interpreter drives. The program passes the real
// console; tests pass a recording fake.
class AnsiConsole {
 public:
  virtual ~AnsiConsole() = default;
  virtual void SetForeground(uint8_t colour) = 0;
  virtual void SetBackground(uint8_t colour) = 0;
  virtual void SetBright() = 0;
  virtual void ClearBright() = 0;
  virtual uint8_t GetAttribute() = 0;
  virtual void SetAttribute(uint8_t attribute) = 0;
  // Rows 1 to 25 become spaces in the current attribute.
  virtual void ClearScreen() = 0;
  // A tone that sounds for `ms` while drawing goes on; one asked for while
  // another still sounds is dropped.
  virtual void Beep(uint16_t hz, uint16_t ms) = 0;
  // A music string the document's interpreter read (art/ansi_music.h),
  // without its ESC[M or ESC[N and ^N; a console that plays none (export)
  // skips it.
  virtual void PlayMusic(std::string_view /*text*/) {}
};

// The widths of the cursor. The viewer's interpreter keeps a 16-bit cursor
// and line count and stores the saved cursor (ESC[s) as bytes, so a row
// past 255 restores to the row modulo 256; that is how the viewer draws.
// Export's whole-file page keeps everything wide so that nothing wraps on a
// tall page.
struct ViewerCursor {
  using Position = uint16_t;
  using Saved = uint8_t;
};
struct WideCursor {
  using Position = uint32_t;
  using Saved = uint32_t;
};

class ArtDocument;
struct ArtCell;

// The columns of the text memory as a page; a document's are its width
// (PageColumns in art/document.h).
constexpr int PageColumns(const TextPage&) { return kTextColumns; }

// ESC[J on the text memory: its screen is the console's to clear (on a
// document the interpreter makes its first 25 rows spaces in the current
// colours).
inline void ClearPageScreen(TextPage&, AnsiConsole& console) { console.ClearScreen(); }

// One interpreter over a page type (the text memory, or the whole-file
// mode's document) and the cursor widths above; both instances are built
// from the same code in ansi.cpp. Rows wrap at the page's columns.
//
// On a document the interpreter knows more than the text memory's does
// (which stays as it is):
//   SGR 38;2;R;G;B / 48;2;R;G;B  a 24-bit foreground / background (a
//                                component over 255 counts as 255)
//   SGR 38;5;N / 48;5;N          entry N of the 256-colour table: 0 to 15
//                                (render/sgr_colour.h) as palette indices (a bright background
//                                as its 24-bit colour, so that it shows
//                                bright whether or not blink is on), the
//                                rest as 24-bit colours; N over 255 is
//                                skipped
//   SGR 39 / 49                  the default foreground (light grey, the
//                                bright bit kept as 37 keeps it) / background
//   SGR 22 / 25                  bright off / blink off
//   SGR 7 / 27                   inverse on / off: 7 exchanges the colours
//                                as the text memory's does, but only once
//                                (a second 7 changes nothing), and 27
//                                exchanges them back; SGR 0 ends inverse
//   ESC[0;R;G;Bt / ESC[1;R;G;Bt  a 24-bit background / foreground
//   ESC[M ... ^N, ESC[N ... ^N   music (with no parameters before the M or
//                                N): the bytes up to the ^N go to the
//                                console's PlayMusic, after ESC[M with an
//                                "M" before them (ESC[MF is MF); an ESC
//                                ends the string early, as do 4096 bytes
//                                without a ^N, and what was read plays;
//                                one the text ends inside plays nothing
// A 24-bit colour lasts until a code sets that colour again (30-37, 39,
// 40-47, 49, 0).
template <class Page, class Cursor>
class BasicAnsiInterpreter {
 public:
  using Position = typename Cursor::Position;

  BasicAnsiInterpreter(Page& page, AnsiConsole& console) : page_(page), console_(console) {}

  // Takes one byte of the input stream.
  void Feed(uint8_t b);
  // Feeds each byte of `text` in order.
  void Write(std::string_view text) {
    for (char c : text) Feed(uint8_t(c));
  }
  void MoveTo(uint8_t column, uint8_t row) {
    column_ = column;
    row_ = row;
  }

  // The cursor (1-based; not limited to the screen) and the highest row seen
  // after a byte was put on the page. The file display resets and moves them.
  Position column() const { return column_; }
  Position row() const { return row_; }
  Position lineCount() const { return lineCount_; }
  void setColumn(Position c) { column_ = c; }
  void setRow(Position r) { row_ = r; }
  void setLineCount(Position n) { lineCount_ = n; }

  // Sequence state and the saved cursor carry over from one file to the
  // next; exposed for tests of that.
  enum class State : uint8_t { kGround = 0, kEscape = 1, kCsi = 2, kMusic = 3 };
  State state() const { return state_; }

  // For the readers of other dialects on a document: ends a sequence being
  // read (its bytes are dropped) so that the next byte starts afresh.
  void EndSequence() {
    ClearParams();
    state_ = State::kGround;
  }
  // An attribute byte as the colours from here on (no 24-bit colours).
  void SetAttribute(uint8_t attribute) {
    direct_ = {};
    inverse_ = false;
    console_.SetAttribute(attribute);
  }
  // Puts glyph `glyph` at the cursor as a printable byte is put, whatever
  // its value (a decoded character whose glyph is a control byte's).
  void PutGlyph(uint8_t glyph);

 private:
  void PutChar(uint8_t b);
  void Command(uint8_t final);
  void SelectGraphicRendition();
  // The document's codes beyond the text memory's, for code `n`; true when
  // `n` was one of them.
  bool WideRendition(int n);
  void TrueColour();
  Rgb NextRgb();
  // Writes a glyph at the cursor and moves it on, to the next row past the
  // last column.
  void Put(uint8_t glyph);
  void Inverse();
  // Stores a cell at `index` with the current 24-bit colours over `c`'s.
  void Store(int64_t index, TextCell c);
  // `c` with the current 24-bit colours over its own (a document's cell).
  ArtCell WideCell(TextCell c) const;
  static constexpr bool kWide = !std::is_same_v<Page, TextPage>;
  bool ParamsLeft() const { return paramRead_ < paramLength_; }
  int NextParam();
  void ClearParams() { paramRead_ = paramLength_ = 0; }
  int Columns() const { return PageColumns(page_); }
  // The cell of the cursor, computed from the cursor as (row - 1) * columns
  // + (column - 1); the page ignores cells outside it (row 0, rows past its end).
  int64_t CursorCell() const { return (int64_t(row_) - 1) * Columns() + (int64_t(column_) - 1); }

  Page& page_;
  AnsiConsole& console_;

  Position column_ = 0;
  Position row_ = 0;
  Position lineCount_ = 0;
  State state_ = State::kGround;
  // The digits and semicolons of the sequence being read (at most 255; more
  // are dropped), consumed from the front by NextParam.
  std::array<uint8_t, 255> params_{};
  uint8_t paramLength_ = 0;
  uint8_t paramRead_ = 0;
  typename Cursor::Saved savedColumn_ = 0;
  typename Cursor::Saved savedRow_ = 0;
  // A document's 24-bit foreground and background, over the attribute's.
  struct Direct {
    std::optional<Rgb> fg, bg;
  } direct_;
  bool inverse_ = false;
  // A document's music string being read.
  std::string music_;
};

// The viewer's interpreter, on the text memory.
using AnsiInterpreter = BasicAnsiInterpreter<TextPage, ViewerCursor>;
// The whole-file interpreter, on an art document.
using WideAnsiInterpreter = BasicAnsiInterpreter<ArtDocument, WideCursor>;

extern template class BasicAnsiInterpreter<TextPage, ViewerCursor>;
extern template class BasicAnsiInterpreter<ArtDocument, WideCursor>;

}  // namespace zl::viewer
