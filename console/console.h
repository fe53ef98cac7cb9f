// Console services: positioned, coloured text in a fixed 80 x 25 window of
// the text page, key bytes (an extended key as 0 and then its scan code),
// millisecond pauses, the speaker tone and the Ctrl-Break exit.
//
// Coordinates given to and returned by the console are 1-based and relative
// to the window; a position outside it is ignored silently. The window is
// measured once by StartConsole and never moves, whatever the display shows
// later (a 14-line font makes 28 rows visible; the console keeps 25).
#pragma once

#include <cstdint>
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

  const ConsoleState& state() const { return state_; }
  Machine& machine() { return m_; }

 private:
  Machine& m_;
  ConsoleState state_;
};

}  // namespace zl
