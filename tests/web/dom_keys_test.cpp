#include "frontends/web/dom_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace zl {
namespace {

constexpr Modifiers kNone{};
constexpr Modifiers kShift{true, false, false};
constexpr Modifiers kCtrl{false, true, false};
constexpr Modifiers kAlt{false, false, true};

// What the program sees for a browser key event: the key word queued (0
// when none) and the make code at port 0x60, as the window gives them for
// the same physical key.
TEST(DomKeys, PressesAsThePcSeesThem) {
  struct Case {
    const char* code;
    const char* key;
    Modifiers mods;
    bool numLock;
    std::optional<uint16_t> word;
    uint8_t make;
  } cases[] = {
      {"ArrowUp", "ArrowUp", kNone, false, 0x4800, 0x48},
      {"ArrowUp", "ArrowUp", kCtrl, false, 0x8D00, 0x48},
      {"PageDown", "PageDown", kCtrl, false, 0x7600, 0x51},
      {"Home", "Home", kAlt, false, 0x9700, 0x47},
      {"F1", "F1", kNone, false, 0x3B00, 0x3B},
      {"F10", "F10", kShift, false, 0x5D00, 0x44},
      {"F12", "F12", kNone, false, std::nullopt, 0x58},  // beyond what function 00h returns
      {"Enter", "Enter", kNone, false, 0x1C0D, 0x1C},
      {"NumpadEnter", "Enter", kNone, false, 0x1C0D, 0x1C},
      {"Escape", "Escape", kNone, false, 0x011B, 0x01},
      {"Backspace", "Backspace", kCtrl, false, 0x0E7F, 0x0E},
      {"Tab", "Tab", kShift, false, 0x0F00, 0x0F},
      {"Delete", "Delete", kNone, false, 0x5300, 0x53},
      // The keypad: the cursor block without Num Lock, digits with it.
      {"Numpad2", "ArrowDown", kNone, false, 0x5000, 0x50},
      {"Numpad2", "2", kNone, true, 0x0332, 0x50},
      // Ctrl and Alt combinations by key position, whatever the layout types.
      {"KeyA", "a", kCtrl, false, 0x1E01, 0x1E},
      {"KeyQ", "q", kAlt, false, 0x1000, 0x10},
      {"Digit1", "1", kAlt, false, 0x7800, 0x02},
      {"Digit0", "0", kAlt, false, 0x8100, 0x0B},
      {"BracketLeft", "[", kCtrl, false, 0x1A1B, 0x1A},
      // Text as typed in the user's layout: the character of `key`, the
      // physical key's make code (a German keyboard's Z key types "y").
      {"KeyA", "a", kNone, false, 0x1E61, 0x1E},
      {"KeyA", "A", kShift, false, 0x1E41, 0x1E},
      {"KeyZ", "y", kNone, false, 0x1579, 0x2C},
      {"Space", " ", kNone, false, 0x3920, 0x39},
      {"Semicolon", "\xc3\xb6", kNone, false, 0x0094, 0x27},  // o-umlaut: CP437 148, no scan code
      // Keys that type nothing the PC has: the port still sees them.
      {"ShiftLeft", "Shift", kShift, false, std::nullopt, 0x2A},
      {"Quote", "Dead", kNone, false, std::nullopt, 0x28},
      {"KeyE", "\xe2\x82\xac", kNone, false, std::nullopt, 0x12},  // the euro sign: not in CP437
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " / " + c.key);
    const DomPress p = PressOf(DomKeyDown{c.code, c.key, c.mods, false, c.numLock});
    EXPECT_EQ(p.kind, DomPress::Kind::kKey);
    EXPECT_EQ(p.word.has_value(), c.word.has_value());
    if (p.word && c.word) {
      EXPECT_EQ(p.word->word(), *c.word);
    }
    EXPECT_EQ(p.makeCode, c.make);
  }
}

TEST(DomKeys, BreakAltGrAndUnknownKeys) {
  // Ctrl+Pause is the user break; Pause alone is nothing the BIOS queues.
  EXPECT_EQ(PressOf(DomKeyDown{"Pause", "Cancel", kCtrl}).kind, DomPress::Kind::kBreak);
  EXPECT_EQ(PressOf(DomKeyDown{"Pause", "Pause", kNone}).kind, DomPress::Kind::kNone);
  // AltGr (reported with Ctrl and Alt held) types its character, not Ctrl+Alt+Q.
  const DomPress at = PressOf(DomKeyDown{"KeyQ", "@", Modifiers{false, true, true}, true});
  ASSERT_TRUE(at.word.has_value());
  EXPECT_EQ(at.word->ch, '@');
  EXPECT_EQ(at.makeCode, 0x10);
  // Keys a PC lacks, and garbage, do nothing.
  EXPECT_EQ(PressOf(DomKeyDown{"MetaLeft", "Meta", kNone}), DomPress{});
  EXPECT_EQ(PressOf(DomKeyDown{"", "", kNone}), DomPress{});
  EXPECT_EQ(PressOf(DomKeyDown{"KeyAB", "\xff", kNone}), DomPress{});
  EXPECT_EQ(PressOf(DomKeyDown{"F13", "F13", kNone}), DomPress{});
  EXPECT_EQ(DomMakeCode("Digit10"), 0);
}

TEST(DomKeys, MakeCodesMatchTheUsLayout) {
  for (int i = 0; i < 26; ++i) {
    const std::string code = std::string("Key") + char('A' + i);
    EXPECT_EQ(DomMakeCode(code), UsScanCode(uint8_t('a' + i))) << code;
    EXPECT_EQ(DomKeyCharacter(code), uint8_t('a' + i));
  }
  for (int d = 0; d < 10; ++d) {
    const std::string code = "Digit" + std::to_string(d);
    EXPECT_EQ(DomMakeCode(code), UsScanCode(uint8_t('0' + d))) << code;
  }
  for (const char* code : {"Minus", "Equal", "BracketRight", "Backslash", "Quote", "Backquote", "Comma", "Period",
                           "Slash", "Space"}) {
    const auto ch = DomKeyCharacter(code);
    ASSERT_TRUE(ch.has_value()) << code;
    EXPECT_EQ(DomMakeCode(code), UsScanCode(*ch)) << code;
  }
}

}  // namespace
}  // namespace zl
