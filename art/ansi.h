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
#include <string_view>

#include "machine/machine.h"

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

// The columns of the text memory as a page; a document's are its width
// (PageColumns in art/document.h).
constexpr int PageColumns(const TextPage&) { return kTextColumns; }

// ESC[J on a page: the text memory's screen is the console's to clear; on a
// document its first 25 rows become spaces in the console's attribute.
inline void ClearPageScreen(TextPage&, AnsiConsole& console) { console.ClearScreen(); }
void ClearPageScreen(ArtDocument& doc, AnsiConsole& console);

// One interpreter over a page type (the text memory, or the whole-file
// mode's document) and the cursor widths above; both instances are built
// from the same code in ansi.cpp. Rows wrap at the page's columns.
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
  enum class State : uint8_t { kGround = 0, kEscape = 1, kCsi = 2 };
  State state() const { return state_; }

 private:
  void PutChar(uint8_t b);
  void Command(uint8_t final);
  void SelectGraphicRendition();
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
};

// The viewer's interpreter, on the text memory.
using AnsiInterpreter = BasicAnsiInterpreter<TextPage, ViewerCursor>;
// The whole-file interpreter, on an art document.
using WideAnsiInterpreter = BasicAnsiInterpreter<ArtDocument, WideCursor>;

extern template class BasicAnsiInterpreter<TextPage, ViewerCursor>;
extern template class BasicAnsiInterpreter<ArtDocument, WideCursor>;

}  // namespace zl::viewer
