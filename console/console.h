// Console services: positioned, coloured text in a fixed 80 x 25 window of
// the text page, key bytes (an extended key as 0 and then its scan code),
// millisecond pauses, the speaker tone and the bell (which sound while the
// program goes on) and the Ctrl-Break exit.
//
// Coordinates given to and returned by the console are 1-based and relative
// to the window; a position outside it is ignored silently. The window is
// measured once by StartConsole and never moves, whatever the display shows
// later (a 14-line font makes 28 rows visible; the console keeps 25).
//
// The cursor is not kept here: it lives where the BIOS keeps it (the BIOS
// data area, column and row bytes) and in the CRT controller's cursor
// location registers. Every operation reads it from there and leaves it there.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string_view>

#include "machine/machine.h"

namespace zl {

// The console's one state record.
struct ConsoleState {
  uint8_t attribute = 0x07;  // given to every cell written, cleared or scrolled in
  uint8_t windowLeft = 0, windowTop = 0;        // 0-based
  uint8_t windowRight = 79, windowBottom = 24;  // 0-based, inclusive
  uint8_t screenColumns = 80, screenRows = 25;
  uint8_t pendingScan = 0;  // scan code of an extended key whose 0 was returned
  bool breakSeen = false;   // set by the Ctrl-Break hook
};

class Console {
 public:
  explicit Console(Machine& m);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Runs once at program start: checks the video mode, measures the screen,
  // takes the attribute under the cursor, hooks Ctrl-Break.
  void StartConsole();

  void MoveCursor(uint8_t column, uint8_t row);
  uint8_t CursorColumn() const;
  uint8_t CursorRow() const;

  void SetForeground(uint8_t colour);
  void SetBackground(uint8_t colour);
  void SetBright();
  void ClearBright();
  uint8_t GetAttribute() const { return state_.attribute; }
  void SetAttribute(uint8_t attribute) { state_.attribute = attribute; }

  // Writes bytes at the cursor with the control bytes 7, 8, 10 and 13 acted
  // on, wrapping at the window's right edge and scrolling at its bottom; then
  // makes the break check. Texts longer than 255 bytes are written in full.
  void PutText(std::string_view text);
  void PutChar(uint8_t byte);
  void ClearScreen();

  void WaitMs(uint16_t ms);
  uint8_t GetKey();
  bool KeyWaiting();

  void StartTone(uint16_t hz);
  void StopTone();
  // A tone of `ms` milliseconds that sounds while the program goes on (the
  // viewer's bell character); asked for while a bell still sounds, nothing.
  void Beep(uint16_t hz, uint16_t ms);

  // Between the steps of a long piece of work (drawing a file): lets the
  // host hand over pending input and makes the break check, so that a
  // Ctrl-Break is answered while the work goes on.
  void BreakPoint();

  const ConsoleState& state() const { return state_; }
  Machine& machine() { return m_; }

 private:
  struct Cursor {
    uint8_t x, y;  // 0-based screen coordinates
  };
  Cursor LoadCursor() const;
  void StoreCursor(Cursor c);
  // Writes bytes with the control bytes acted on; the cursor is moved in `c`.
  void Write(std::string_view text, Cursor& c);
  void WriteRun(Cursor start, std::string_view run);
  void LineFeed(Cursor& c);
  // Moves the window's rows up by one; the bottom row becomes blanks.
  void ScrollWindowUp();
  void FillWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
  void Bell();
  void BreakCheck();
  int64_t CellNumber(uint8_t x, uint8_t y) const { return int64_t(y) * state_.screenColumns + x; }

  Machine& m_;
  ConsoleState state_;
  // The Ctrl-Break hook holds this weakly: the machine keeps the vector, and
  // a hook that outlives the console must not touch it.
  std::shared_ptr<Console*> self_;
};

// Standard output bound to the console: each `<<` is one write statement,
// written through PutText (numbers in decimal, no field width). Neither
// program writes a line end through it; whatever bytes are given are written
// as PutText writes them, control bytes included.
class ConsoleStream {
 public:
  explicit ConsoleStream(Console& console) : console_(console) {}

  ConsoleStream& operator<<(std::string_view text) {
    console_.PutText(text);
    return *this;
  }
  ConsoleStream& operator<<(const char* text) { return *this << std::string_view(text); }
  ConsoleStream& operator<<(char c) {
    console_.PutChar(static_cast<uint8_t>(c));
    return *this;
  }
  template <std::integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
  ConsoleStream& operator<<(T value) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    console_.PutText(std::string_view(digits, size_t(r.ptr - digits)));
    return *this;
  }

 private:
  Console& console_;
};

}  // namespace zl
