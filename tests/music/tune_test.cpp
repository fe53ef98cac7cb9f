// The module writer's encoding and the tune source reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "music/module_writer.h"
#include "tools/tunec/tune_source.h"

namespace zl::testing {
namespace {

using rad::Entry;
using rad::Module;

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> r;
  for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

TEST(ModuleWriter, EncodesTheLayoutByteForByte) {
  Module m;
  m.description = "Hi";
  m.speed = 3;
  m.instruments = {{2, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA}}};
  m.orders = {1, rad::OrderJump(0)};
  // Lines given out of order; entries keep their order within a line.
  m.patterns[1].lines = {{5, {Entry{0, 1, 4, 17, 0, 0}, Entry{3, 15, 0, 0, 1, 0x20}}},
                         {2, {Entry{8, 12, 7, 0, 0, 0}}},
                         {9, {}}};  // no entries: not stored
  rad::Layout layout;
  const std::vector<uint8_t> bytes = rad::WriteModule(m, &layout);

  std::vector<uint8_t> table(64, 0);
  table[2] = 101;  // pattern 1's data at byte 101
  const std::vector<uint8_t> expected = Concat({
      {'R', 'A', 'D', ' ', 'b', 'y', ' ', 'R', 'E', 'A', 'L', 'i', 'T', 'Y', '!', '!', 0x10, 0x83},
      {'H', 'i', 0},
      {2, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0},
      {2, 1, 0x80},
      table,
      {0x02, 0x88, 0x7C, 0x00},                    // line 2: channel 8 (last), C of octave 7
      {0x85, 0x00, 0xC1, 0x10, 0x83, 0x0F, 0x01, 0x20},  // line 5 (last line): inst 17 C#4; key off + slide
  });
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(layout.orderLength, 34u);
  EXPECT_EQ(layout.patternTable, 37u);
  EXPECT_EQ(layout.patternData[1], 101u);
  EXPECT_EQ(layout.patternData[0], 0u);
}

TEST(ModuleWriter, RefusesWhatTheLayoutCannotHold) {
  struct Case {
    const char* name;
    std::function<void(Module&)> edit;
  };
  const Case cases[] = {
      {"speed 32", [](Module& m) { m.speed = 32; }},
      {"instrument number 0", [](Module& m) { m.instruments = {{0, {}}}; }},
      {"instrument number 32", [](Module& m) { m.instruments = {{32, {}}}; }},
      {"channel 16", [](Module& m) { m.patterns[0].lines = {{0, {Entry{16, 1, 4, 0, 0, 0}}}}; }},
      {"note 16", [](Module& m) { m.patterns[0].lines = {{0, {Entry{0, 16, 4, 0, 0, 0}}}}; }},
      {"octave 8", [](Module& m) { m.patterns[0].lines = {{0, {Entry{0, 1, 8, 0, 0, 0}}}}; }},
      {"instrument 32 on an entry", [](Module& m) { m.patterns[0].lines = {{0, {Entry{0, 1, 4, 32, 0, 0}}}}; }},
      {"effect 16", [](Module& m) { m.patterns[0].lines = {{0, {Entry{0, 1, 4, 0, 16, 0}}}}; }},
      {"parameter 256", [](Module& m) { m.patterns[0].lines = {{0, {Entry{0, 1, 4, 0, 1, 256}}}}; }},
      {"line 64", [](Module& m) { m.patterns[0].lines = {{64, {Entry{0, 1, 4, 0, 0, 0}}}}; }},
      {"a line twice", [](Module& m) { m.patterns[0].lines = {{3, {Entry{}}}, {3, {Entry{}}}}; }},
      {"no order list", [](Module& m) { m.orders.clear(); }},
      {"256 order entries", [](Module& m) { m.orders.assign(256, 0); }},
      {"order entry 40", [](Module& m) { m.orders = {40}; }},
      {"a 0 byte in the description", [](Module& m) { m.description = std::string("a\0b", 3); }},
      {"more than 65535 bytes", [](Module& m) { m.trailing.assign(65536, 0); }},
  };
  for (const Case& c : cases) {
    Module m;
    m.orders = {0};
    m.patterns[0].lines = {{0, {Entry{0, 1, 4, 0, 0, 0}}}};
    c.edit(m);
    EXPECT_THROW(rad::WriteModule(m), std::invalid_argument) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Tune source
// ---------------------------------------------------------------------------

TEST(TuneSource, ReadsAWholeTune) {
  const char* source = R"(; a comment
description "Loop \"one\"" ; trailing comment
description "\x01 by me"
speed 5
timer slow

instrument 3 Bass
  modulator mult=2 ksl=1 level=18 attack=15 decay=4 sustain=6 release=7 wave=1 hold tremolo
  carrier   mult=0x1 level=0 attack=14 decay=3 sustain=5 release=6 vibrato ksr
  feedback=5 connection=additive
instrument 17 hat
  raw 0F 0E 0D 0C 0B 0A 09 08 07 06 05
  carrier level=63

order 0 1
order >0

pattern 1
  10 | C-4 bass --- |            | OFF |
  02 | C#0 hat C3F  | --- .. D 05
  03 | --- 17       | C-8 0 ---
  04 |              |
pattern 0
)";
  std::vector<tune::SourceError> errors;
  const auto module = tune::ParseTune(source, errors);
  ASSERT_TRUE(module) << (errors.empty() ? "" : errors[0].message);

  Module want;
  want.description = std::string("Loop \"one\"\r\n\x01 by me");
  want.speed = 5;
  want.slowTimer = true;
  // Bytes: carrier/modulator pairs of 0x20, 0x40, 0x60, 0x80; 0xC0; 0xE0 pair.
  want.instruments = {{3, {0x51, 0xA2, 0x00, 0x52, 0xE3, 0xF4, 0x56, 0x67, 0x0B, 0x00, 0x01}},
                      {17, {0x0F, 0x0E, 0x3F, 0x0C, 0x0B, 0x0A, 0x09, 0x08, 0x07, 0x06, 0x05}}};
  want.orders = {0, 1, 0x80};
  want.patterns[1].lines = {
      {10, {Entry{0, 12, 3, 3, 0, 0}, Entry{2, 15, 0, 0, 0, 0}}},  // C-4 is note 12 of octave 3
      {2, {Entry{0, 1, 0, 17, 12, 0x3F}, Entry{1, 0, 0, 0, 13, 0x05}}},
      {3, {Entry{0, 0, 0, 17, 0, 0}, Entry{1, 12, 7, 0, 0, 0}}},
  };
  EXPECT_EQ(rad::WriteModule(*module), rad::WriteModule(want));
}

TEST(TuneSource, TheExamplesInTheFormatGuideCompile) {
  const char* root = std::getenv("ZL_SOURCE_DIR");
  if (!root) GTEST_SKIP() << "ZL_SOURCE_DIR is not set (run through ctest)";
  std::ifstream in(std::string(root) + "/data/tunes/FORMAT.md");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  // Every fenced block that begins with a comment line is a whole tune.
  int tunes = 0;
  for (size_t open = doc.find("```\n; "); open != std::string::npos; open = doc.find("```\n; ", open + 4)) {
    const size_t close = doc.find("```", open + 4);
    ASSERT_NE(close, std::string::npos);
    std::vector<tune::SourceError> errors;
    const auto module = tune::ParseTune(doc.substr(open + 4, close - open - 4), errors);
    ++tunes;
    EXPECT_TRUE(module) << "example " << tunes << ": " << tune::FormatError("FORMAT.md", errors.front());
    open = close;
  }
  EXPECT_EQ(tunes, 2);
}

TEST(TuneSource, ReportsErrorsWithTheirLines) {
  struct Case {
    std::string source;
    int line;
    std::string message;  // a part of it
  };
  const std::string ok = "order 0\npattern 0\n";
  const Case cases[] = {
      {"speed 32\n" + ok, 1, "speed must be 0..31"},
      {"speed\n" + ok, 1, "speed takes one number"},
      {"description Tune\n" + ok, 1, "double quotes"},
      {"description \"a\\x00\"\n" + ok, 1, "\\x00"},
      {"description \"caf\xc3\xa9\"\n" + ok, 1, "\\xNN"},
      {"description \"open\n" + ok, 1, "unterminated"},
      {ok + "instrument 0\n", 3, "1..31"},
      {"instrument 2 a\ninstrument 2 b\n" + ok, 2, "defined twice"},
      {"instrument 1 a\n  carrier level=64\n" + ok, 2, "level must be 0..63"},
      {"instrument 1 a\n  carrier loud\n" + ok, 2, "unknown operator field 'loud'"},
      {"instrument 1 a\n  carrier mult\n" + ok, 2, "mult needs a value"},
      {"instrument 1 a\n  raw 01 02\n" + ok, 2, "11 register bytes"},
      {"instrument 1 a\n  connection=serial\n" + ok, 2, "fm or additive"},
      {"  carrier level=1\n" + ok, 1, "inside an instrument"},
      {"00 | C-4\n" + ok, 1, "outside a pattern"},
      {ok + "00 | H-4\n", 3, "'H-4' is not a note"},
      {ok + "00 | C-0\n", 3, "C#0 to C-8"},
      {ok + "00 | C-4 .. G12\n", 3, "effect 'G12'"},
      {ok + "00 | C-4 .. 012\n", 3, "effect 0 takes no parameter"},
      {ok + "00 | C-4 nobody\n", 3, "no instrument is named 'nobody'"},
      {ok + "00 | C-4 7\n", 3, "instrument 7 is not defined"},
      {ok + "00 | C-4 32\n", 3, "out of range 1..31"},
      {ok + "64 | C-4\n", 3, "line number 0..63"},
      {ok + "00 | C-4\n00 | D-4\n", 4, "given twice"},
      {ok + "00 |||||||||| C-4\n", 3, "more than 9 channels"},
      {"pattern 0\n", 0, "no order list"},
      {"order 0 5\npattern 0\n", 1, "pattern 5, which is not defined"},
      {"order 0 >2\npattern 0\n", 1, "goes past the order list"},
      {"order 0 >2 >1\npattern 0\n", 1, "never to a pattern"},
      {"order 32\n", 1, "pattern number 0..31"},
      {ok + "pattern 0\n", 3, "defined twice"},
      {ok + "tempo 5\n", 3, "unknown keyword 'tempo'"},
  };
  for (const Case& c : cases) {
    std::vector<tune::SourceError> errors;
    EXPECT_FALSE(tune::ParseTune(c.source, errors)) << c.source;
    ASSERT_FALSE(errors.empty()) << c.source;
    EXPECT_EQ(errors[0].line, c.line) << c.source;
    EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << c.source << "gave: " << errors[0].message;
  }
}

TEST(TuneSource, ReportsEveryBadLineInOneRun) {
  std::vector<tune::SourceError> errors;
  EXPECT_FALSE(tune::ParseTune("speed 99\norder 0\npattern 0\n00 | X-1\n01 | C-4 .. ZZZ\n", errors));
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].line, 1);
  EXPECT_EQ(errors[1].line, 4);
  EXPECT_EQ(errors[2].line, 5);
  EXPECT_EQ(tune::FormatError("t.tune", errors[1]).rfind("t.tune:4: ", 0), 0u);
}

}  // namespace
}  // namespace zl::testing
