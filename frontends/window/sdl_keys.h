// SDL key events to PC keys: the physical key's make code for port 0x60 and,
// for keys that type no text, the BIOS key word.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "frontends/threaded/bios_keys.h"

namespace zl {

// The special key of an SDL scancode (arrows, editing keys, F1-F12, Enter,
// Esc, Backspace, Tab; the keypad's when Num Lock is off), if it is one.
std::optional<SpecialKey> SdlSpecialKey(SDL_Scancode code, bool numLock);

// The scan code set 1 make code of the physical key (0 for keys a PC does
// not have).
uint8_t SdlMakeCode(SDL_Scancode code);

// The US-layout ASCII character of a key, for Ctrl and Alt combinations
// (which type no text): 'a'..'z', '0'..'9' and the punctuation keys.
std::optional<uint8_t> SdlKeyCharacter(SDL_Scancode code);

Modifiers SdlModifiers(Uint16 mod);

}  // namespace zl
