#include "frontends/window/sdl_keys.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

// What the program sees for an SDL key: the key word, and the make code at
// port 0x60 (the physical key, whatever the BIOS word says).
TEST(SdlKeys, SpecialKeysAndCombinations) {
  struct Case {
    SDL_Scancode code;
    Uint16 mod;
    uint16_t word;
    uint8_t make;
  } cases[] = {
      {SDL_SCANCODE_UP, KMOD_NONE, 0x4800, 0x48},
      {SDL_SCANCODE_DOWN, KMOD_NONE, 0x5000, 0x50},
      {SDL_SCANCODE_UP, KMOD_LCTRL, 0x8D00, 0x48},
      {SDL_SCANCODE_PAGEDOWN, KMOD_LCTRL, 0x7600, 0x51},
      {SDL_SCANCODE_HOME, KMOD_LALT, 0x9700, 0x47},
      {SDL_SCANCODE_F1, KMOD_NONE, 0x3B00, 0x3B},
      {SDL_SCANCODE_F10, KMOD_LSHIFT, 0x5D00, 0x44},
      {SDL_SCANCODE_F5, KMOD_RCTRL, 0x6200, 0x3F},
      {SDL_SCANCODE_RETURN, KMOD_NONE, 0x1C0D, 0x1C},
      {SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0x1C0D, 0x1C},
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, 0x011B, 0x01},
      {SDL_SCANCODE_BACKSPACE, KMOD_LCTRL, 0x0E7F, 0x0E},
      {SDL_SCANCODE_TAB, KMOD_LSHIFT, 0x0F00, 0x0F},
      {SDL_SCANCODE_DELETE, KMOD_NONE, 0x5300, 0x53},
      // The keypad without Num Lock is the cursor block, on its own keys.
      {SDL_SCANCODE_KP_2, KMOD_NONE, 0x5000, 0x50},
      {SDL_SCANCODE_KP_9, KMOD_NONE, 0x4900, 0x49},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.code));
    const auto key = SdlSpecialKey(c.code, (c.mod & KMOD_NUM) != 0);
    ASSERT_TRUE(key.has_value());
    const BiosKey k = SpecialKeyPress(*key, SdlModifiers(c.mod));
    ASSERT_TRUE(k.word.has_value());
    EXPECT_EQ(k.word->word(), c.word);
    EXPECT_EQ(SdlMakeCode(c.code), c.make);
  }
  EXPECT_FALSE(SdlSpecialKey(SDL_SCANCODE_KP_2, true).has_value());  // Num Lock: a digit, typed as text
}

TEST(SdlKeys, CharacterKeysByPosition) {
  struct Case {
    SDL_Scancode code;
    Uint16 mod;
    uint16_t word;
    uint8_t make;
  } cases[] = {
      {SDL_SCANCODE_A, KMOD_LCTRL, 0x1E01, 0x1E},
      {SDL_SCANCODE_Q, KMOD_LALT, 0x1000, 0x10},
      {SDL_SCANCODE_M, KMOD_LALT, 0x3200, 0x32},
      {SDL_SCANCODE_Z, KMOD_LCTRL, 0x2C1A, 0x2C},
      {SDL_SCANCODE_1, KMOD_LALT, 0x7800, 0x02},
      {SDL_SCANCODE_0, KMOD_LALT, 0x8100, 0x0B},
      {SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL, 0x1A1B, 0x1A},
      {SDL_SCANCODE_BACKSLASH, KMOD_LCTRL, 0x2B1C, 0x2B},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.code));
    const auto ch = SdlKeyCharacter(c.code);
    ASSERT_TRUE(ch.has_value());
    const BiosKey k = CharacterPress(*ch, SdlModifiers(c.mod));
    ASSERT_TRUE(k.word.has_value());
    EXPECT_EQ(k.word->word(), c.word);
    EXPECT_EQ(SdlMakeCode(c.code), c.make);
    EXPECT_EQ(k.makeCode, c.make);
  }
  // Every letter's make code is the one its US-keyboard character has.
  for (int i = 0; i < 26; ++i)
    EXPECT_EQ(SdlMakeCode(SDL_Scancode(SDL_SCANCODE_A + i)), UsScanCode(uint8_t('a' + i))) << char('a' + i);
}

}  // namespace
}  // namespace zl
