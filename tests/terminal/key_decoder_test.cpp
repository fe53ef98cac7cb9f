#include "frontends/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zl {
namespace {

struct Case {
  const char* name;
  std::string bytes;
  uint16_t word;  // expected key word of the one key press (0 = none queued)
  uint8_t make;
};

std::vector<TermInput> Decode(const std::string& bytes) {
  KeyDecoder d;
  std::vector<TermInput> out;
  d.Feed(bytes, out);
  d.Flush(out);
  return out;
}

TEST(KeyDecoder, OneKeyPerSequence) {
  const std::vector<Case> cases = {
      {"letter", "a", 0x1E61, 0x1E},
      {"capital", "Q", 0x1051, 0x10},
      {"digit", "7", 0x0837, 0x08},
      {"space", " ", 0x3920, 0x39},
      {"enter (CR)", "\r", 0x1C0D, 0x1C},
      {"tab", "\t", 0x0F09, 0x0F},
      {"backspace (DEL)", "\x7f", 0x0E08, 0x0E},
      {"backspace (BS)", "\x08", 0x0E08, 0x0E},
      {"ctrl-a", "\x01", 0x1E01, 0x1E},
      {"ctrl-c is a key", "\x03", 0x2E03, 0x2E},
      {"up CSI", "\x1b[A", 0x4800, 0x48},
      {"down SS3", "\x1bOB", 0x5000, 0x50},
      {"right", "\x1b[C", 0x4D00, 0x4D},
      {"left", "\x1b[D", 0x4B00, 0x4B},
      {"home CSI H", "\x1b[H", 0x4700, 0x47},
      {"home 1~", "\x1b[1~", 0x4700, 0x47},
      {"end F", "\x1b[F", 0x4F00, 0x4F},
      {"end 4~", "\x1b[4~", 0x4F00, 0x4F},
      {"ins", "\x1b[2~", 0x5200, 0x52},
      {"del", "\x1b[3~", 0x5300, 0x53},
      {"pgup", "\x1b[5~", 0x4900, 0x49},
      {"pgdn", "\x1b[6~", 0x5100, 0x51},
      {"F1 SS3", "\x1bOP", 0x3B00, 0x3B},
      {"F4 SS3", "\x1bOS", 0x3E00, 0x3E},
      {"F1 linux", "\x1b[[A", 0x3B00, 0x3B},
      {"F5", "\x1b[15~", 0x3F00, 0x3F},
      {"F10", "\x1b[21~", 0x4400, 0x44},
      {"ctrl-up (xterm mods)", "\x1b[1;5A", 0x8D00, 0x48},
      {"alt-down", "\x1b[1;3B", 0xA000, 0x50},
      {"shift-F1", "\x1b[1;2P", 0x5400, 0x3B},
      {"ctrl-pgdn", "\x1b[6;5~", 0x7600, 0x51},
      {"shift-tab", "\x1b[Z", 0x0F00, 0x0F},
      {"alt-x (Esc prefix)", "\x1bx", 0x2D00, 0x2D},
      {"lone esc after timeout", "\x1b", 0x011B, 0x01},
      {"utf-8 e-acute", "\xc3\xa9", 0x0082, 0x00},
      {"utf-8 full block", "\xe2\x96\x88", 0x00DB, 0x00},
      {"utf-8 smiley is byte 1", "\xe2\x98\xba", 0x0001, 0x00},
      {"kitty esc", "\x1b[27u", 0x011B, 0x01},
      {"kitty ctrl-a", "\x1b[97;5u", 0x1E01, 0x1E},
      {"kitty enter", "\x1b[13u", 0x1C0D, 0x1C},
      {"kitty keypad up", "\x1b[57419u", 0x4800, 0x48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = Decode(c.bytes);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, TermInput::Kind::kKey);
    EXPECT_EQ(out[0].action, TermInput::Action::kPress);
    ASSERT_TRUE(out[0].key.word.has_value());
    EXPECT_EQ(out[0].key.word->word(), c.word);
    EXPECT_EQ(out[0].key.makeCode, c.make);
  }
}

TEST(KeyDecoder, KittyEventsAndReplies) {
  auto out = Decode("\x1b[1;1:2B\x1b[1;1:3B\x1b[97;1:3u\x1b[?1u\x1b[?62;22c");
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].action, TermInput::Action::kRepeat);
  EXPECT_EQ(out[0].key.makeCode, 0x50);
  EXPECT_EQ(out[1].action, TermInput::Action::kRelease);
  EXPECT_EQ(out[1].key.makeCode, 0x50);
  EXPECT_EQ(out[2].action, TermInput::Action::kRelease);
  EXPECT_EQ(out[2].key.makeCode, 0x1E);
  EXPECT_EQ(out[3].kind, TermInput::Kind::kKittyFlags);
  EXPECT_EQ(out[3].value, 1);
  EXPECT_EQ(out[4].kind, TermInput::Kind::kDeviceReply);
}

TEST(KeyDecoder, BreakKeys) {
  for (const char* bytes : {"\x1c", "\x1b[57362;5u"}) {
    const auto out = Decode(bytes);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, TermInput::Kind::kBreak);
  }
  EXPECT_TRUE(Decode("\x1b[57362u").empty());  // Pause alone is nothing
}

TEST(KeyDecoder, SequencesSplitAcrossReads) {
  KeyDecoder d;
  std::vector<TermInput> out;
  d.Feed("\x1b", out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.Pending());
  d.Feed("[", out);
  d.Feed("6", out);
  EXPECT_TRUE(out.empty());
  d.Feed("~\xe2\x96", out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].key.word->word(), 0x5100);
  d.Feed("\x88", out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].key.word->word(), 0x00DB);
  EXPECT_FALSE(d.Pending());
}

TEST(KeyDecoder, EscThenKeyInOneReadIsAltOnlyWhenAdjacent) {
  // Two Escs: the first is the key; the second starts Alt+a.
  const auto out = Decode("\x1b\x1b" "a");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].key.word->word(), 0x011B);
  EXPECT_EQ(out[1].key.word->word(), 0x1E00);
}

TEST(KeyDecoder, GarbageIsDroppedNotTyped) {
  // Unknown sequences, a stray continuation byte, an overlong CSI, replies
  // nobody asked for: nothing comes out, and the decoder is not stuck.
  KeyDecoder d;
  std::vector<TermInput> out;
  d.Feed("\x1b[?1;2$y\x1b[>1;2c\x80\xff\x1b[5;5;5;5;5x", out);
  EXPECT_TRUE(out.empty());
  d.Feed("\x1b[" + std::string(100, '1'), out);  // never ends: dropped once too long
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(d.Pending());
  d.Feed("z", out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].key.word->word(), 0x2C7A);
}

// A sequence too long to be a key is dropped the same way whether it comes
// in one read or in many: its parameters, however many, and nothing after.
TEST(KeyDecoder, OverlongSequenceIsDroppedWhateverTheReads) {
  const std::string bytes = "\x1b[97;" + std::string(90, '*') + ":1'z\x1b[A";
  for (const size_t piece : {bytes.size(), size_t(1), size_t(6), size_t(64)}) {
    SCOPED_TRACE(piece);
    KeyDecoder d;
    std::vector<TermInput> out;
    for (size_t i = 0; i < bytes.size(); i += piece) d.Feed(bytes.substr(i, piece), out);
    d.Flush(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].key.word->word(), 0x2C7A);  // z
    EXPECT_EQ(out[1].key.word->word(), 0x4800);  // Up
  }
}

TEST(KeyDecoder, CharactersWithoutCp437ByteAreIgnored) {
  EXPECT_TRUE(Decode("\xe2\x82\xac").empty());  // the euro sign
}

TEST(KeyDecoder, SgrMouseReports) {
  // What the terminal front end makes of them: the wheel as Up/Down, a left
  // press as a click on its cell; releases, motion and other buttons as
  // nothing.
  struct Case {
    const char* name;
    std::string bytes;
    TermInput::Mouse mouse;
    const char* means;
  } cases[] = {
      {"wheel up", "\x1b[<64;10;5M", {64, 10, 5, true}, "up"},
      {"wheel down", "\x1b[<65;1;1M", {65, 1, 1, true}, "down"},
      {"wheel down with ctrl", "\x1b[<81;3;4M", {81, 3, 4, true}, "down"},
      {"left press", "\x1b[<0;12;19M", {0, 12, 19, true}, "click"},
      {"left press with shift", "\x1b[<4;12;19M", {4, 12, 19, true}, "click"},
      {"left release", "\x1b[<0;12;19m", {0, 12, 19, false}, ""},
      {"right press", "\x1b[<2;12;19M", {2, 12, 19, true}, ""},
      {"drag", "\x1b[<32;13;19M", {32, 13, 19, true}, ""},
      {"wide terminal", "\x1b[<0;300;120M", {0, 300, 120, true}, "click"},
  };
  for (const auto& c : cases) {
    const auto out = Decode(c.bytes);
    ASSERT_EQ(out.size(), 1u) << c.name;
    ASSERT_EQ(out[0].kind, TermInput::Kind::kMouse) << c.name;
    EXPECT_EQ(out[0].mouse, c.mouse) << c.name;
    const TermInput::Mouse& m = out[0].mouse;
    const std::string means = m.wheelUp() ? "up" : m.wheelDown() ? "down" : m.leftPress() ? "click" : "";
    EXPECT_EQ(means, c.means) << c.name;
  }
  // Split over reads, and keys on either side still come through.
  KeyDecoder d;
  std::vector<TermInput> out;
  d.Feed("a\x1b[<0;5", out);
  d.Feed(";6Mb", out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].mouse, (TermInput::Mouse{0, 5, 6, true}));
  EXPECT_EQ(out[2].key.word->word(), 0x3062);
}

}  // namespace
}  // namespace zl
