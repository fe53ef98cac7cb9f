#include "frontends/web/dom_keys.h"

#include <array>
#include <utility>

#include "machine/cp437.h"

namespace zl {

namespace {

// Physical keys with their make code and their US-layout character (0: none).
struct KeyEntry {
  std::string_view code;
  uint8_t make;
  char ch;
};

constexpr std::array<KeyEntry, 52> kKeys{{
    {"Escape", 0x01, 0},     {"Minus", 0x0C, '-'},        {"Equal", 0x0D, '='},
    {"Backspace", 0x0E, 0},  {"Tab", 0x0F, 0},            {"BracketLeft", 0x1A, '['},
    {"BracketRight", 0x1B, ']'}, {"Enter", 0x1C, 0},      {"NumpadEnter", 0x1C, 0},
    {"ControlLeft", 0x1D, 0}, {"ControlRight", 0x1D, 0},  {"Semicolon", 0x27, ';'},
    {"Quote", 0x28, '\''},   {"Backquote", 0x29, '`'},    {"ShiftLeft", 0x2A, 0},
    {"Backslash", 0x2B, '\\'}, {"IntlBackslash", 0x2B, 0}, {"Comma", 0x33, ','},
    {"Period", 0x34, '.'},   {"Slash", 0x35, '/'},        {"NumpadDivide", 0x35, 0},
    {"ShiftRight", 0x36, 0}, {"NumpadMultiply", 0x37, 0}, {"AltLeft", 0x38, 0},
    {"AltRight", 0x38, 0},   {"Space", 0x39, ' '},        {"CapsLock", 0x3A, 0},
    {"NumLock", 0x45, 0},    {"ScrollLock", 0x46, 0},     {"Home", 0x47, 0},
    {"Numpad7", 0x47, 0},    {"ArrowUp", 0x48, 0},        {"Numpad8", 0x48, 0},
    {"PageUp", 0x49, 0},     {"Numpad9", 0x49, 0},        {"NumpadSubtract", 0x4A, 0},
    {"ArrowLeft", 0x4B, 0},  {"Numpad4", 0x4B, 0},        {"Numpad5", 0x4C, 0},
    {"ArrowRight", 0x4D, 0}, {"Numpad6", 0x4D, 0},        {"NumpadAdd", 0x4E, 0},
    {"End", 0x4F, 0},        {"Numpad1", 0x4F, 0},        {"ArrowDown", 0x50, 0},
    {"Numpad2", 0x50, 0},    {"PageDown", 0x51, 0},       {"Numpad3", 0x51, 0},
    {"Insert", 0x52, 0},     {"Numpad0", 0x52, 0},        {"Delete", 0x53, 0},
    {"NumpadDecimal", 0x53, 0},
}};

// Letters by keyboard position, A to Z.
constexpr std::array<uint8_t, 26> kLetters{0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

const KeyEntry* Find(std::string_view code) {
  for (const KeyEntry& k : kKeys)
    if (k.code == code) return &k;
  return nullptr;
}

// "KeyA".."KeyZ" -> 0..25, "Digit0".."Digit9" -> 0..9, "F1".."F12" -> 1..12.
std::optional<int> Suffix(std::string_view code, std::string_view prefix, int lo, int hi) {
  if (code.size() <= prefix.size() || code.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view rest = code.substr(prefix.size());
  if (rest.size() == 1 && rest[0] >= 'A' && rest[0] <= 'Z') {
    const int v = rest[0] - 'A';
    return v >= lo && v <= hi ? std::optional<int>(v) : std::nullopt;
  }
  int v = 0;
  for (char c : rest) {
    if (c < '0' || c > '9' || v > 100) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v >= lo && v <= hi ? std::optional<int>(v) : std::nullopt;
}

std::optional<int> Letter(std::string_view code) { return Suffix(code, "Key", 0, 25); }
std::optional<int> Digit(std::string_view code) { return Suffix(code, "Digit", 0, 9); }
std::optional<int> Function(std::string_view code) { return Suffix(code, "F", 1, 12); }

}  // namespace

std::optional<SpecialKey> DomSpecialKey(std::string_view code, bool numLock) {
  if (const auto f = Function(code)) return SpecialKey(int(SpecialKey::kF1) + *f - 1);
  static constexpr std::array<std::pair<std::string_view, SpecialKey>, 15> kSpecial{{
      {"Escape", SpecialKey::kEsc},        {"Enter", SpecialKey::kEnter},
      {"NumpadEnter", SpecialKey::kEnter}, {"Backspace", SpecialKey::kBackspace},
      {"Tab", SpecialKey::kTab},           {"ArrowUp", SpecialKey::kUp},
      {"ArrowDown", SpecialKey::kDown},    {"ArrowLeft", SpecialKey::kLeft},
      {"ArrowRight", SpecialKey::kRight},  {"Home", SpecialKey::kHome},
      {"End", SpecialKey::kEnd},           {"PageUp", SpecialKey::kPgUp},
      {"PageDown", SpecialKey::kPgDn},     {"Insert", SpecialKey::kIns},
      {"Delete", SpecialKey::kDel},
  }};
  for (const auto& [name, key] : kSpecial)
    if (name == code) return key;
  if (numLock) return std::nullopt;  // the keypad types digits then
  static constexpr std::array<std::pair<std::string_view, SpecialKey>, 10> kKeypad{{
      {"Numpad8", SpecialKey::kUp},   {"Numpad2", SpecialKey::kDown}, {"Numpad4", SpecialKey::kLeft},
      {"Numpad6", SpecialKey::kRight}, {"Numpad7", SpecialKey::kHome}, {"Numpad1", SpecialKey::kEnd},
      {"Numpad9", SpecialKey::kPgUp}, {"Numpad3", SpecialKey::kPgDn}, {"Numpad0", SpecialKey::kIns},
      {"NumpadDecimal", SpecialKey::kDel},
  }};
  for (const auto& [name, key] : kKeypad)
    if (name == code) return key;
  return std::nullopt;
}

uint8_t DomMakeCode(std::string_view code) {
  if (const auto l = Letter(code)) return kLetters[size_t(*l)];
  // 1..9 are 0x02..0x0A, 0 is 0x0B.
  if (const auto d = Digit(code)) return uint8_t(*d == 0 ? 0x0B : 0x01 + *d);
  if (const auto f = Function(code)) return uint8_t(*f <= 10 ? 0x3A + *f : 0x57 + (*f - 11));
  const KeyEntry* k = Find(code);
  return k ? k->make : 0;
}

std::optional<uint8_t> DomKeyCharacter(std::string_view code) {
  if (const auto l = Letter(code)) return uint8_t('a' + *l);
  if (const auto d = Digit(code)) return uint8_t('0' + *d);
  const KeyEntry* k = Find(code);
  if (k && k->ch != 0) return uint8_t(k->ch);
  return std::nullopt;
}

DomPress PressOf(const DomKeyDown& e) {
  // Ctrl+Pause is Ctrl-Break; browsers name the key "Pause" (Ctrl+Pause
  // often reports key "Cancel").
  if (e.code == "Pause" && e.mods.ctrl) return DomPress{DomPress::Kind::kBreak, std::nullopt, 0};
  const uint8_t make = DomMakeCode(e.code);
  if (const auto special = DomSpecialKey(e.code, e.numLock)) {
    const BiosKey k = SpecialKeyPress(*special, e.mods);
    return DomPress{DomPress::Kind::kKey, k.word, make ? make : k.makeCode};
  }
  if ((e.mods.ctrl || e.mods.alt) && !e.altGraph) {
    // Combinations type no text (or text we must not take): the BIOS word
    // comes from the key itself.
    if (const auto ch = DomKeyCharacter(e.code)) return DomPress{DomPress::Kind::kKey, CharacterPress(*ch, e.mods).word, make};
  }
  // A key that types text: `key` is that text, one character.
  size_t used = 0;
  const std::optional<char32_t> cp = e.key.empty() ? std::nullopt : DecodeUtf8(e.key, used);
  if (cp && used == e.key.size()) {
    if (const auto byte = UnicodeToCp437(*cp)) return DomPress{DomPress::Kind::kKey, CharacterPress(*byte, {}).word, make};
  }
  // A modifier, a dead key or text the PC cannot type: the port sees the key.
  if (make != 0) return DomPress{DomPress::Kind::kKey, std::nullopt, make};
  return {};
}

}  // namespace zl
