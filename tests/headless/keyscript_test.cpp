#include "frontends/common/keyscript.h"

#include <gtest/gtest.h>

#include "machine/cp437.h"
#include "frontends/common/script_player.h"

namespace zl {
namespace {

using Kind = ScriptItem::Kind;

struct Expected {
  Kind kind;
  uint16_t word = 0;
  uint32_t ms = 0;
  std::string path = {};
};

TEST(KeyScript, ParsesEveryKindOfItem) {
  struct Case {
    const char* text;
    std::vector<Expected> items;
  } cases[] = {
      {"aZ1 ", {{Kind::kKey, 0x1E61}, {Kind::kKey, 0x2C5A}, {Kind::kKey, 0x0231}, {Kind::kKey, 0x3920}}},
      {"{Enter}{esc}{BACKSPACE}{Tab}{space}", {{Kind::kKey, 0x1C0D}, {Kind::kKey, 0x011B}, {Kind::kKey, 0x0E08},
                                               {Kind::kKey, 0x0F09}, {Kind::kKey, 0x3920}}},
      {"{Up}{Down}{Left}{Right}{PgUp}{PgDn}{Home}{End}{Ins}{Del}",
       {{Kind::kKey, 0x4800}, {Kind::kKey, 0x5000}, {Kind::kKey, 0x4B00}, {Kind::kKey, 0x4D00}, {Kind::kKey, 0x4900},
        {Kind::kKey, 0x5100}, {Kind::kKey, 0x4700}, {Kind::kKey, 0x4F00}, {Kind::kKey, 0x5200}, {Kind::kKey, 0x5300}}},
      {"{F1}{f10}", {{Kind::kKey, 0x3B00}, {Kind::kKey, 0x4400}}},
      {"{{}", {{Kind::kKey, 0x1A7B}, {Kind::kKey, 0x1B7D}}},
      {"a\n\r\tb", {{Kind::kKey, 0x1E61}, {Kind::kKey, 0x3062}}},
      {"\xC3\xA9\xE2\x96\x91\xE2\x98\xBA", {{Kind::kKey, 0x0082}, {Kind::kKey, 0x00B0}, {Kind::kKey, 0x0001}}},
      {"{byte 0}{byte 255}{byte 0x1b}", {{Kind::kKey, 0x0000}, {Kind::kKey, 0x00FF}, {Kind::kKey, 0x001B}}},
      {"{key 0x4B00}{key 0x1}", {{Kind::kKey, 0x4B00}, {Kind::kKey, 0x0001}}},
      {"{hold Up 300}{hold x 5}", {{Kind::kHold, 0x4800, 300}, {Kind::kHold, 0x2D78, 5}}},
      {"{Ctrl-Break}{ctrl-break}", {{Kind::kBreak}, {Kind::kBreak}}},
      {"{wait 0}{ wait  250 }", {{Kind::kWait, 0, 0}, {Kind::kWait, 0, 250}}},
      {"{snap out/a b.bin}{shot x.png}", {{Kind::kSnap, 0, 0, "out/a b.bin"}, {Kind::kShot, 0, 0, "x.png"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const KeyScript s = ParseKeyScript(c.text);
    ASSERT_EQ(s.items.size(), c.items.size());
    for (size_t i = 0; i < s.items.size(); ++i) {
      EXPECT_EQ(s.items[i].kind, c.items[i].kind) << i;
      EXPECT_EQ(s.items[i].key.word(), c.items[i].word) << i;
      EXPECT_EQ(s.items[i].ms, c.items[i].ms) << i;
      EXPECT_EQ(s.items[i].path, c.items[i].path) << i;
    }
  }
}

TEST(KeyScript, ItemsKnowWhereTheyStand) {
  const KeyScript s = ParseKeyScript("ab\n\xC3\xA9{Enter}\n\t\t{wait 5}");
  ASSERT_EQ(s.items.size(), 5u);
  EXPECT_EQ(s.items[1].at, (ScriptPosition{1, 2}));
  EXPECT_EQ(s.items[2].at, (ScriptPosition{2, 1}));
  EXPECT_EQ(s.items[3].at, (ScriptPosition{2, 2}));  // columns count characters, not bytes
  EXPECT_EQ(s.items[4].at, (ScriptPosition{3, 3}));  // a tab is ignored but takes its column
}

TEST(KeyScript, ErrorsGiveTheirPosition) {
  struct Case {
    const char* text;
    int line, column;
    const char* says;
  } cases[] = {
      {"ab\n  {foo}", 2, 3, "unknown token {foo}"},
      {"x\xE2\x82\xAC", 1, 2, "U+20AC has no code page 437 byte"},
      {"\xC3\xA9\xF0\x9F\x98\x80", 1, 2, "U+1F600"},
      {"{Enter", 1, 1, "without a closing"},
      {"{Enter\n}", 1, 1, "without a closing"},
      {"{}", 1, 1, "unknown token {}"},
      {"{byte 256}", 1, 1, "0 to 255"},
      {"{byte}", 1, 1, "needs an argument"},
      {"{wait soon}", 1, 1, "milliseconds"},
      {"{wait 5 6}", 1, 1, "milliseconds"},
      {"{hold Up}", 1, 1, "{hold NAME MS}"},
      {"{hold Nope 10}", 1, 1, "unknown key Nope"},
      {"{key 4B00}", 1, 1, "0xHHHH"},
      {"{key 0x10000}", 1, 1, "0xHHHH"},
      {"{enter please}", 1, 1, "unknown token"},
      {"ok\x01", 1, 3, "control character 0x01"},
      {"\x7F", 1, 1, "control character 0x7F"},
      {"a\xFF", 1, 2, "malformed UTF-8"},
      {"a\xC3", 1, 2, "malformed UTF-8"},
      {"\xC0\xAF", 1, 1, "malformed UTF-8"},  // overlong '/'
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseKeyScript(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const KeyScriptError& e) {
      EXPECT_EQ(e.at(), (ScriptPosition{c.line, c.column}));
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind(std::to_string(c.line) + ":" + std::to_string(c.column) + ": ", 0), 0u);
    }
  }
}

TEST(Cp437, RoundTripsEveryByteWithAGlyph) {
  for (int b = 1; b < 256; ++b) {
    const char32_t u = Cp437ToUnicode(uint8_t(b));
    if (b == 0x7F || b < 0x20) {
      EXPECT_GT(u, 0x7Fu) << b;  // a symbol, not a control character
    }
    ASSERT_EQ(UnicodeToCp437(u), uint8_t(b)) << b;
    std::string utf8;
    AppendUtf8(utf8, u);
    size_t length = 0;
    ASSERT_EQ(DecodeUtf8(utf8, length), u);
    EXPECT_EQ(length, utf8.size());
  }
  EXPECT_EQ(UnicodeToCp437(U'\n'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);
  EXPECT_EQ(Cp437ToUnicode(0xDB), U'\u2588');
}

}  // namespace
}  // namespace zl

namespace zl {
namespace {

// Records what the player asks of its sink.
struct RecordingSink : ScriptSink {
  std::vector<std::string> log;
  void PressKey(KeyWord k, uint8_t make) override {
    log.push_back("press " + std::to_string(k.word()) + " " + std::to_string(make));
  }
  void HoldKey(KeyWord k, uint8_t make, uint32_t ms) override {
    log.push_back("hold " + std::to_string(k.word()) + " " + std::to_string(make) + " " + std::to_string(ms));
  }
  void Break() override { log.push_back("break"); }
  void Wait(uint32_t ms) override { log.push_back("wait " + std::to_string(ms)); }
  void Snap(const std::filesystem::path& p) override { log.push_back("snap " + p.string()); }
  void Shot(const std::filesystem::path& p) override { log.push_back("shot " + p.string()); }
};

TEST(ScriptPlayer, FeedsUpToEachKeyAndResolvesPathsFromTheStartDirectory) {
  auto script = std::make_shared<const KeyScript>(
      ParseKeyScript("{wait 5}{snap a.bin}x{hold Up 20}{shot /abs/b.png}{Ctrl-Break}{byte 7}{wait 1}{shot s/c.png}"));
  ScriptPlayer player(script, "/start");
  RecordingSink sink;
  std::vector<size_t> perFeed;
  while (player.FeedNext(sink)) perFeed.push_back(sink.log.size());
  EXPECT_EQ(sink.log, (std::vector<std::string>{"wait 5", "snap /start/a.bin", "press 11640 45", "hold 18432 72 20",
                                                "shot /abs/b.png", "break", "press 7 0", "wait 1",
                                                "shot /start/s/c.png"}));
  // Each feed ends with a key; the items after the last key come with the
  // feed that finds none.
  EXPECT_EQ(perFeed, (std::vector<size_t>{3, 4, 6, 7}));
  EXPECT_TRUE(player.Done());
  EXPECT_FALSE(player.FeedNext(sink));

  ScriptPlayer none(nullptr, "/start");
  EXPECT_FALSE(none.FeedNext(sink));
}

}  // namespace
}  // namespace zl
