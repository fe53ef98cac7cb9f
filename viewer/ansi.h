// The viewer's ANSI interpreter: every byte of a shown file goes through
// Feed, which stores cells straight into the text page at its own cursor and
// carries out the escape sequences art files use (cursor moves, clears,
// colours, save and restore) and a few control characters.
//
// The page is taller than the screen and never scrolls: rows grow downwards
// past row 25, and the file display scrolls the display over them later.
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
  virtual void StartTone(uint16_t hz) = 0;
  virtual void WaitMs(uint16_t ms) = 0;
  virtual void StopTone() = 0;
};

class AnsiInterpreter {
 public:
  AnsiInterpreter(TextPage& page, AnsiConsole& console) : page_(page), console_(console) {}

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
  uint16_t column() const { return column_; }
  uint16_t row() const { return row_; }
  uint16_t lineCount() const { return lineCount_; }
  void setColumn(uint16_t c) { column_ = c; }
  void setRow(uint16_t r) { row_ = r; }
  void setLineCount(uint16_t n) { lineCount_ = n; }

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
  // The cell of the cursor, computed from the 16-bit cursor as (row - 1) * 80
  // + (column - 1); the page ignores cells outside it (row 0, rows past 205).
  int64_t CursorCell() const { return (int64_t(row_) - 1) * kTextColumns + (int64_t(column_) - 1); }

  TextPage& page_;
  AnsiConsole& console_;

  uint16_t column_ = 0;
  uint16_t row_ = 0;
  uint16_t lineCount_ = 0;
  State state_ = State::kGround;
  // The digits and semicolons of the sequence being read (at most 255; more
  // are dropped), consumed from the front by NextParam.
  std::array<uint8_t, 255> params_{};
  uint8_t paramLength_ = 0;
  uint8_t paramRead_ = 0;
  // ESC[s stores each coordinate as one byte.
  uint8_t savedColumn_ = 0;
  uint8_t savedRow_ = 0;
};

}  // namespace zl::viewer
