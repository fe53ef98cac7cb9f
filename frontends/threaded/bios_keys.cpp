#include "frontends/threaded/bios_keys.h"

#include <array>

namespace zl {

namespace {

// Per special key: make code, then the key words int 16h function 00h gives
// for the key alone, with Shift, with Ctrl and with Alt (0 = no key word:
// the BIOS drops the combination). From the BIOS keyboard tables of the
// enhanced (101-key) keyboard, where function 00h turns the 0xE0 prefix of
// the grey keys into 0x00.
struct SpecialRow {
  uint8_t make;
  uint16_t plain, shift, ctrl, alt;
};

constexpr std::array<SpecialRow, 27> kSpecial = {{
    {0x01, 0x011B, 0x011B, 0x011B, 0x0100},  // Esc
    {0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0x0E, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x0F, 0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x39, 0x3920, 0x3920, 0x3920, 0x3920},  // Space
    {0x48, 0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x50, 0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x4B, 0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4D, 0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x47, 0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4F, 0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x49, 0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
    {0x51, 0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
    {0x52, 0x5200, 0x5200, 0x9200, 0xA200},  // Ins
    {0x53, 0x5300, 0x5300, 0x9300, 0xA300},  // Del
    {0x3B, 0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C, 0x3C00, 0x5500, 0x5F00, 0x6900},  // F2
    {0x3D, 0x3D00, 0x5600, 0x6000, 0x6A00},  // F3
    {0x3E, 0x3E00, 0x5700, 0x6100, 0x6B00},  // F4
    {0x3F, 0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
    {0x40, 0x4000, 0x5900, 0x6300, 0x6D00},  // F6
    {0x41, 0x4100, 0x5A00, 0x6400, 0x6E00},  // F7
    {0x42, 0x4200, 0x5B00, 0x6500, 0x6F00},  // F8
    {0x43, 0x4300, 0x5C00, 0x6600, 0x7000},  // F9
    {0x44, 0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0x57, 0, 0, 0, 0},                      // F11: function 00h drops it
    {0x58, 0, 0, 0, 0},                      // F12: likewise
}};

// Make codes of the keys that type printable ASCII 32-126 on a US keyboard
// (scan code set 1), shifted characters on their base key.
constexpr std::array<uint8_t, 95> kUsScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

std::optional<KeyWord> Word(uint16_t w) {
  if (w == 0) return std::nullopt;
  return KeyWord::FromWord(w);
}

}  // namespace

uint8_t UsScanCode(uint8_t ch) { return ch >= 32 && ch <= 126 ? kUsScan[size_t(ch - 32)] : 0; }

BiosKey SpecialKeyPress(SpecialKey key, Modifiers mods) {
  const SpecialRow& r = kSpecial[size_t(key)];
  const uint16_t w = mods.alt ? r.alt : mods.ctrl ? r.ctrl : mods.shift ? r.shift : r.plain;
  return BiosKey{Word(w), r.make};
}

BiosKey CharacterPress(uint8_t ch, Modifiers mods) {
  const uint8_t scan = UsScanCode(ch);
  if (scan == 0) return BiosKey{KeyWord{ch, 0}, 0};
  if (ch == ' ') return SpecialKeyPress(SpecialKey::kSpace, mods);
  const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
  if (mods.alt) {
    // Alt+letter: code 0 and the scan code. Alt+digit, -, = have scan codes
    // of their own (0x78-0x83); other Alt combinations the BIOS drops.
    if (letter) return BiosKey{KeyWord{0, scan}, scan};
    if (ch >= '1' && ch <= '9') return BiosKey{KeyWord{0, uint8_t(0x78 + ch - '1')}, scan};
    if (ch == '0') return BiosKey{KeyWord{0, 0x81}, scan};
    if (ch == '-') return BiosKey{KeyWord{0, 0x82}, scan};
    if (ch == '=') return BiosKey{KeyWord{0, 0x83}, scan};
    return BiosKey{std::nullopt, scan};
  }
  if (mods.ctrl) {
    if (letter) return BiosKey{KeyWord{uint8_t((ch & 0x1F)), scan}, scan};
    switch (ch) {
      case '[': case '{': return BiosKey{KeyWord{0x1B, scan}, scan};
      case '\\': case '|': return BiosKey{KeyWord{0x1C, scan}, scan};
      case ']': case '}': return BiosKey{KeyWord{0x1D, scan}, scan};
      case '6': case '^': return BiosKey{KeyWord{0x1E, scan}, scan};
      case '-': case '_': return BiosKey{KeyWord{0x1F, scan}, scan};
      case '2': case '@': return BiosKey{KeyWord{0x00, 0x03}, scan};
      default: return BiosKey{std::nullopt, scan};
    }
  }
  return BiosKey{KeyWord{ch, scan}, scan};
}

std::optional<BiosKey> ControlBytePress(uint8_t byte) {
  const Modifiers ctrl{false, true, false};
  switch (byte) {
    case 0: return CharacterPress('2', ctrl);
    case 8: case 9: case 13: case 27: return std::nullopt;
    case 28: return CharacterPress('\\', ctrl);
    case 29: return CharacterPress(']', ctrl);
    case 30: return CharacterPress('6', ctrl);
    case 31: return CharacterPress('-', ctrl);
    default: break;
  }
  if (byte >= 1 && byte <= 26) return CharacterPress(uint8_t('a' + byte - 1), ctrl);
  return std::nullopt;
}

}  // namespace zl
