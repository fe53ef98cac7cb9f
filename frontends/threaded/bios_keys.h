// What the PC's keyboard and BIOS make of a key press: the key word int 16h
// function 00h returns (character code, scan code) and the make code the
// keyboard sends to port 0x60. Shared by the window and terminal front ends,
// which only have to say which key went down with which modifiers.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/machine.h"

namespace zl {

enum class SpecialKey : uint8_t {
  kEsc, kEnter, kBackspace, kTab, kSpace,
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// One press as the program sees it: the key word queued (none for a
// combination the BIOS drops) and the make code at port 0x60.
struct BiosKey {
  std::optional<KeyWord> word;
  uint8_t makeCode = 0;
  friend bool operator==(const BiosKey&, const BiosKey&) = default;
};

// A special key with modifiers (Alt over Ctrl over Shift, as the BIOS checks
// them).
BiosKey SpecialKeyPress(SpecialKey key, Modifiers mods);

// A character key: `ch` is the CP437 byte typed. Printable ASCII gets the
// scan code of its key on a US keyboard (with Ctrl: the control code; with
// Alt: code 0 and the scan code, as the BIOS gives Alt+letter); any other
// byte comes with scan code 0 and no make code.
BiosKey CharacterPress(uint8_t ch, Modifiers mods);

// A control byte as a terminal sends it for Ctrl+key (1-26 Ctrl+A..Z, 0
// Ctrl+Space, 28-31 Ctrl+\ ] ^ _). Tab, Enter, Esc and Backspace bytes are
// not control combinations and give nullopt, as do bytes above 31.
std::optional<BiosKey> ControlBytePress(uint8_t byte);

// The US-keyboard make code of the key that types printable ASCII `ch`
// (shifted or not), 0 when there is none.
uint8_t UsScanCode(uint8_t ch);

}  // namespace zl
