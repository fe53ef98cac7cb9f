// The ANSI interpreter's console services on the real console.
#pragma once

#include "console/console.h"
#include "art/ansi.h"

namespace zl::viewer {

class ConsoleAnsi : public AnsiConsole {
 public:
  explicit ConsoleAnsi(Console& c) : c_(c) {}
  void SetForeground(uint8_t colour) override { c_.SetForeground(colour); }
  void SetBackground(uint8_t colour) override { c_.SetBackground(colour); }
  void SetBright() override { c_.SetBright(); }
  void ClearBright() override { c_.ClearBright(); }
  uint8_t GetAttribute() override { return c_.GetAttribute(); }
  void SetAttribute(uint8_t attribute) override { c_.SetAttribute(attribute); }
  void ClearScreen() override { c_.ClearScreen(); }
  void Beep(uint16_t hz, uint16_t ms) override { c_.Beep(hz, ms); }

 private:
  Console& c_;
};

}  // namespace zl::viewer
