// Browser keyboard events to PC keys, as the window front end turns SDL
// events into them: the physical key (KeyboardEvent.code) gives the make code
// for port 0x60 and, for keys that type no text, the BIOS key word; the text
// a key types in the user's layout (KeyboardEvent.key) gives the character.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "frontends/threaded/bios_keys.h"

namespace zl {

struct DomKeyDown {
  std::string_view code;  // "KeyA", "ArrowUp", "Numpad7" ...
  std::string_view key;   // "a", "A", "é", "ArrowUp", "Dead" ... (UTF-8)
  Modifiers mods;
  bool altGraph = false;  // AltGr held: Ctrl and Alt do not make a combination
  bool numLock = false;
};

// What one key going down does to the PC.
struct DomPress {
  enum class Kind : uint8_t {
    kNone,   // nothing the PC has (a key it lacks, a dead key)
    kKey,    // port 0x60 takes `makeCode` (when not 0), `word` is queued (when set)
    kBreak,  // Ctrl+Pause: the user break
  };
  Kind kind = Kind::kNone;
  std::optional<KeyWord> word;
  uint8_t makeCode = 0;
  friend bool operator==(const DomPress&, const DomPress&) = default;
};

DomPress PressOf(const DomKeyDown& e);

// The special key of a physical key (arrows, editing keys, F1-F12, Enter,
// Esc, Backspace, Tab; the keypad's when Num Lock is off), if it is one.
std::optional<SpecialKey> DomSpecialKey(std::string_view code, bool numLock);
// The scan code set 1 make code of a physical key (0 for keys a PC lacks).
uint8_t DomMakeCode(std::string_view code);
// The US-layout character of a key, for Ctrl and Alt combinations.
std::optional<uint8_t> DomKeyCharacter(std::string_view code);

}  // namespace zl
