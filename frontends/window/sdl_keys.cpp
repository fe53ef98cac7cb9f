#include "frontends/window/sdl_keys.h"

namespace zl {

std::optional<SpecialKey> SdlSpecialKey(SDL_Scancode code, bool numLock) {
  switch (code) {
    case SDL_SCANCODE_ESCAPE: return SpecialKey::kEsc;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return SpecialKey::kEnter;
    case SDL_SCANCODE_BACKSPACE: return SpecialKey::kBackspace;
    case SDL_SCANCODE_TAB: return SpecialKey::kTab;
    case SDL_SCANCODE_UP: return SpecialKey::kUp;
    case SDL_SCANCODE_DOWN: return SpecialKey::kDown;
    case SDL_SCANCODE_LEFT: return SpecialKey::kLeft;
    case SDL_SCANCODE_RIGHT: return SpecialKey::kRight;
    case SDL_SCANCODE_HOME: return SpecialKey::kHome;
    case SDL_SCANCODE_END: return SpecialKey::kEnd;
    case SDL_SCANCODE_PAGEUP: return SpecialKey::kPgUp;
    case SDL_SCANCODE_PAGEDOWN: return SpecialKey::kPgDn;
    case SDL_SCANCODE_INSERT: return SpecialKey::kIns;
    case SDL_SCANCODE_DELETE: return SpecialKey::kDel;
    case SDL_SCANCODE_F1: return SpecialKey::kF1;
    case SDL_SCANCODE_F2: return SpecialKey::kF2;
    case SDL_SCANCODE_F3: return SpecialKey::kF3;
    case SDL_SCANCODE_F4: return SpecialKey::kF4;
    case SDL_SCANCODE_F5: return SpecialKey::kF5;
    case SDL_SCANCODE_F6: return SpecialKey::kF6;
    case SDL_SCANCODE_F7: return SpecialKey::kF7;
    case SDL_SCANCODE_F8: return SpecialKey::kF8;
    case SDL_SCANCODE_F9: return SpecialKey::kF9;
    case SDL_SCANCODE_F10: return SpecialKey::kF10;
    case SDL_SCANCODE_F11: return SpecialKey::kF11;
    case SDL_SCANCODE_F12: return SpecialKey::kF12;
    default: break;
  }
  if (numLock) return std::nullopt;  // the keypad types digits then
  switch (code) {
    case SDL_SCANCODE_KP_8: return SpecialKey::kUp;
    case SDL_SCANCODE_KP_2: return SpecialKey::kDown;
    case SDL_SCANCODE_KP_4: return SpecialKey::kLeft;
    case SDL_SCANCODE_KP_6: return SpecialKey::kRight;
    case SDL_SCANCODE_KP_7: return SpecialKey::kHome;
    case SDL_SCANCODE_KP_1: return SpecialKey::kEnd;
    case SDL_SCANCODE_KP_9: return SpecialKey::kPgUp;
    case SDL_SCANCODE_KP_3: return SpecialKey::kPgDn;
    case SDL_SCANCODE_KP_0: return SpecialKey::kIns;
    case SDL_SCANCODE_KP_PERIOD: return SpecialKey::kDel;
    default: return std::nullopt;
  }
}

uint8_t SdlMakeCode(SDL_Scancode code) {
  // Letters: SDL numbers them alphabetically, the PC by keyboard position.
  static constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                           0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return kLetters[code - SDL_SCANCODE_A];
  // 1..9 are 0x02..0x0A, 0 is 0x0B.
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) return uint8_t(0x02 + (code - SDL_SCANCODE_1));
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) return uint8_t(0x3B + (code - SDL_SCANCODE_F1));
  switch (code) {
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 0x1C;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return 0x1D;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_BACKSLASH: case SDL_SCANCODE_NONUSBACKSLASH: return 0x2B;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: case SDL_SCANCODE_KP_DIVIDE: return 0x35;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return 0x38;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    case SDL_SCANCODE_HOME: case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_UP: case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_PAGEUP: case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_LEFT: case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_RIGHT: case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_END: case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_DOWN: case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_PAGEDOWN: case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_INSERT: case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_DELETE: case SDL_SCANCODE_KP_PERIOD: return 0x53;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    default: return 0;
  }
}

std::optional<uint8_t> SdlKeyCharacter(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return uint8_t('a' + (code - SDL_SCANCODE_A));
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return uint8_t('1' + (code - SDL_SCANCODE_1));
  switch (code) {
    case SDL_SCANCODE_0: return uint8_t('0');
    case SDL_SCANCODE_MINUS: return uint8_t('-');
    case SDL_SCANCODE_EQUALS: return uint8_t('=');
    case SDL_SCANCODE_LEFTBRACKET: return uint8_t('[');
    case SDL_SCANCODE_RIGHTBRACKET: return uint8_t(']');
    case SDL_SCANCODE_BACKSLASH: return uint8_t('\\');
    case SDL_SCANCODE_SEMICOLON: return uint8_t(';');
    case SDL_SCANCODE_APOSTROPHE: return uint8_t('\'');
    case SDL_SCANCODE_GRAVE: return uint8_t('`');
    case SDL_SCANCODE_COMMA: return uint8_t(',');
    case SDL_SCANCODE_PERIOD: return uint8_t('.');
    case SDL_SCANCODE_SLASH: return uint8_t('/');
    case SDL_SCANCODE_SPACE: return uint8_t(' ');
    default: return std::nullopt;
  }
}

Modifiers SdlModifiers(Uint16 mod) {
  return Modifiers{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0};
}

}  // namespace zl
