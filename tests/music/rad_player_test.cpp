// The player's module check, sequencer and effects, seen as register writes.
#include <gtest/gtest.h>

#include <functional>

#include "music/module_writer.h"
#include "music/rad_player.h"
#include "tests/music/music_rig.h"

namespace zl::testing {
namespace {

using rad::Line;
using rad::Module;

constexpr const char* kNoteCs4 = "A0=6B B0=31";  // C#4: F-number 363 (0x16B), block 4, key on

std::string Join(std::initializer_list<std::string> parts) {
  std::string s;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!s.empty()) s += ' ';
    s += p;
  }
  return s;
}

// ---------------------------------------------------------------------------
// Start-up and the module check
// ---------------------------------------------------------------------------

TEST(RadInit, SilencesThenSetsUpTheChipUnderTheLock) {
  for (const bool valid : {true, false}) {
    Rig rig;
    std::vector<uint8_t> bytes = rad::WriteModule(OnePattern(4, {{0, {Marker(1)}}}));
    if (!valid) bytes[16] = 0x11;
    EXPECT_EQ(rig.Start(bytes), valid ? 0 : 1);
    const auto& w = rig.sink.writes;
    ASSERT_EQ(w.size(), 214u + 3u);
    for (int i = 0; i < 214; ++i) {
      EXPECT_EQ(w[size_t(i)].reg, 0x20 + i);
      EXPECT_EQ(w[size_t(i)].value, 0);
    }
    EXPECT_EQ(WritesAt({w.begin() + 214, w.end()}, 0), "01=20 08=00 BD=00");
    for (const Write& x : w) EXPECT_TRUE(x.locked);
    EXPECT_EQ(rig.host.lockDepth, 0);
    EXPECT_EQ(rig.player.playing, valid);
  }
}

TEST(RadInit, TickTakesNoLockAndDoesNothingBeforeAModule) {
  Rig rig;
  rig.Ticks(3);
  EXPECT_TRUE(rig.sink.writes.empty());
  ASSERT_EQ(rig.Start(OnePattern(1, {{0, {Marker(1)}}})), 0);
  rig.Ticks(1);
  ASSERT_EQ(rig.At(1), "43=3E");
  EXPECT_FALSE(rig.sink.writes.back().locked);
}

struct AcceptCase {
  const char* name;
  std::function<void(Module&)> edit;                                    // the structured module
  std::function<void(std::vector<uint8_t>&, const rad::Layout&)> patch;  // its bytes afterwards
  uint8_t result;
};

TEST(RadInit, AcceptsAndRejects) {
  const AcceptCase cases[] = {
      {"plain module", nullptr, nullptr, 0},
      {"signature bytes 4-15 differ", nullptr,
       [](auto& b, const auto&) { for (int i = 4; i < 16; ++i) b[size_t(i)] = 'x'; }, 0},
      {"first byte not R", nullptr, [](auto& b, const auto&) { b[0] = 'r'; }, 1},
      {"byte 3 not a space", nullptr, [](auto& b, const auto&) { b[3] = '!'; }, 1},
      {"version 0x11", nullptr, [](auto& b, const auto&) { b[16] = 0x11; }, 1},
      {"version 0x00", nullptr, [](auto& b, const auto&) { b[16] = 0x00; }, 1},
      {"description with bytes 1, 2, 4 and 30",
       [](Module& m) { m.description = std::string("a\x01" "b\x02\x04\x1e"); }, nullptr, 0},
      {"slow-timer flag", [](Module& m) { m.slowTimer = true; }, nullptr, 0},
      {"instrument number above 31 is passed over", nullptr,
       [](auto& b, const auto& l) { b[l.instrumentList] = 40; }, 0},
      {"order list length 0", nullptr, [](auto& b, const auto& l) { b[l.orderLength] = 0; }, 1},
      {"order list longer than the module", nullptr, [](auto& b, const auto& l) { b[l.orderLength] = 255; }, 1},
      {"jump to the list's end", [](Module& m) { m.orders = {0, 0x82}; }, nullptr, 1},
      {"jump past the list", [](Module& m) { m.orders = {0x85, 0}; }, nullptr, 1},
      {"jumps that only reach jumps", [](Module& m) { m.orders = {0, 0x82, 0x81}; }, nullptr, 1},
      {"jump to itself", [](Module& m) { m.orders = {0x80}; }, nullptr, 1},
      {"description without its 0 byte", [](Module& m) { m.description = "abc"; },
       [](auto& b, const auto&) { b.resize(21); }, 1},
      {"instrument record cut short", nullptr, [](auto& b, const auto&) { b.resize(18 + 6); }, 1},
      {"ends before the order length", [](Module& m) { m.instruments.clear(); },
       [](auto& b, const auto&) { b.resize(19); }, 1},
  };
  for (const AcceptCase& c : cases) {
    SCOPED_TRACE(c.name);
    Module m = OnePattern(4, {{0, {Marker(1)}}});
    if (c.edit) c.edit(m);
    rad::Layout layout;
    std::vector<uint8_t> bytes = rad::WriteModule(m, &layout);
    if (c.patch) c.patch(bytes, layout);
    Rig rig;
    EXPECT_EQ(rig.Start(bytes), c.result);
    rig.Ticks(2);
    if (c.result == 0) {
      EXPECT_EQ(rig.At(1), "43=3E");
    } else {
      EXPECT_EQ(rig.At(1), "");
      EXPECT_FALSE(rig.player.playing);
    }
  }
}

TEST(RadInit, RejectsOrderListsBuiltByHand) {
  // Order lists the writer will not produce, patched into place.
  struct Case {
    std::vector<uint8_t> orders;
    uint8_t result;
  };
  const Case cases[] = {
      {{0, 127}, 1}, {{0, 32}, 1}, {{0, 31}, 0}, {{0x81, 0x80}, 1}, {{0x81, 0}, 0}, {{0, 0x82, 0}, 0},
  };
  for (const Case& c : cases) {
    Module m = OnePattern(4, {{0, {Marker(1)}}});
    m.orders = std::vector<uint8_t>(c.orders.size(), 0);
    rad::Layout layout;
    std::vector<uint8_t> bytes = rad::WriteModule(m, &layout);
    std::copy(c.orders.begin(), c.orders.end(), bytes.begin() + long(layout.orderList));
    Rig rig;
    EXPECT_EQ(rig.Start(bytes), c.result) << "order list of " << c.orders.size() << " ending " << int(c.orders.back());
  }
}

TEST(RadInit, EveryCutBeforeThePatternTableEndIsRejected) {
  Module m = OnePattern(4, {{0, {Marker(1)}}});
  m.description = "tune";
  m.instruments.push_back({7, TestInstrument()});
  rad::Layout layout;
  const std::vector<uint8_t> full = rad::WriteModule(m, &layout);
  const size_t tableEnd = layout.patternTable + 64;
  for (size_t n = 0; n <= full.size(); ++n) {
    const std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
    Rig rig;
    EXPECT_EQ(rig.Start(cut), n >= tableEnd ? 0 : 1) << n << " bytes";
    rig.Ticks(64);  // pattern data cut short plays what is whole, never past the end
  }
}

TEST(RadInit, FlagsGiveTheSpeedAndTheDescriptionIsSkipped) {
  struct Case {
    std::optional<std::string> description;
    bool slow;
    uint8_t flagsByte;
  };
  for (const Case& c : {Case{std::string("x\x01y"), false, 0x84}, Case{std::nullopt, false, 0x04},
                        Case{std::nullopt, true, 0x44}}) {
    Module m = OnePattern(4, {{0, {Marker(1)}}, {1, {Marker(2)}}});
    m.description = c.description;
    m.slowTimer = c.slow;
    Rig rig;
    ASSERT_EQ(rig.Start(m), 0);
    EXPECT_EQ(rig.bytes[17], c.flagsByte);
    EXPECT_EQ(rig.player.speed, 4);
    rig.Ticks(5);
    EXPECT_EQ(rig.TicksWriting(0x43), (std::vector<int>{1, 5}));
  }
}

TEST(RadInit, ARejectedModuleStopsTheTuneThatPlayed) {
  Rig rig;
  ASSERT_EQ(rig.Start(OnePattern(1, {{0, {E(0, 1, 4)}}, {1, {E(0, 2, 4)}}})), 0);
  rig.Ticks(1);
  std::vector<uint8_t> bad = rig.bytes;
  bad[0] = 'X';
  EXPECT_EQ(rig.Start(bad), 1);
  rig.Ticks(10);
  EXPECT_EQ(rig.sink.writes.size(), 214u + 3u);  // the start-up writes only
}

TEST(RadInit, SlotsOfAnEarlierModuleAreEmptyAndLaterRecordsWin) {
  Rig rig;
  Module first = OnePattern(1, {{0, {E(0, 1, 4, 3)}}}, {{3, TestInstrument()}});
  ASSERT_EQ(rig.Start(first), 0);
  rig.Ticks(1);
  EXPECT_EQ(rig.At(1), Join({"B0=00", Channel0InstrumentWrites(), kNoteCs4}));

  // Instrument 3 is not in the second module; instrument 1 is given twice.
  Module second = OnePattern(1, {{0, {E(0, 1, 4, 3)}}, {1, {E(0, 1, 4, 1)}}},
                             {{1, TestInstrument(0x03, 0x01)}, {1, TestInstrument(0x13, 0x11)}});
  ASSERT_EQ(rig.Start(second), 0);
  rig.Ticks(2);
  EXPECT_EQ(rig.At(1), Join({"B0=11", kNoteCs4}));  // key off keeps block and F-number bits
  EXPECT_EQ(rig.At(2), "B0=11 20=12 23=11 40=14 43=13 60=16 63=15 80=18 83=17 E0=1B E3=1A C0=19 " +
                           std::string(kNoteCs4));
}

TEST(RadInit, ChannelRecordsCarryOverToTheNextModule) {
  Rig rig;
  // The first module sets a slide target (C of octave 3, pitch 1376).
  ASSERT_EQ(rig.Start(OnePattern(1, {{0, {E(0, 12, 3, 0, 3, 0x20)}}})), 0);
  rig.Ticks(1);
  // The second slides toward it without naming a note, at the speed 32 the
  // first one set.
  ASSERT_EQ(rig.Start(OnePattern(2, {{0, {E(0, 0, 0, 0, 3, 0)}}})), 0);
  rig.Ticks(2);
  // Pitch 65194 (shadows of a silent channel) - 32 = 65162: block 189, F 488.
  // Fresh records would rewrite 65194 (B0=F6 A0=08) instead.
  EXPECT_EQ(rig.At(2), "B0=F5 A0=E8");
}

// ---------------------------------------------------------------------------
// Line timing, line jumps, pattern ends and the order list
// ---------------------------------------------------------------------------

struct TimingCase {
  const char* name;
  std::function<Module()> make;
  int ticks;
  std::vector<int> markerTicks;  // ticks that wrote channel 0's carrier level
};

Module TwoPatterns(int speed, std::vector<uint8_t> orders, std::vector<Line> p0, std::vector<Line> p1) {
  Module m = OnePattern(speed, std::move(p0));
  m.orders = std::move(orders);
  m.patterns[1].lines = std::move(p1);
  return m;
}

TEST(RadSequencer, LineTiming) {
  const TimingCase cases[] = {
      {"speed 1 reads a line every tick", [] { return OnePattern(1, {{0, {Marker(1)}}, {1, {Marker(2)}}, {2, {Marker(3)}}}); },
       4, {1, 2, 3}},
      {"speed 4", [] { return OnePattern(4, {{0, {Marker(1)}}, {1, {Marker(2)}}, {2, {Marker(3)}}}); }, 12, {1, 5, 9}},
      {"speed 0 waits 256 ticks", [] { return OnePattern(0, {{0, {Marker(1)}}, {1, {Marker(2)}}}); }, 300, {1, 257}},
      {"set speed acts on the wait after its own line",
       [] { return OnePattern(6, {{0, {Marker(1), E(1, 0, 0, 0, 15, 2)}}, {1, {Marker(2)}}, {2, {Marker(3)}}}); },
       8, {1, 3, 5}},
      {"set speed takes the whole byte",
       [] { return OnePattern(1, {{0, {Marker(1), E(1, 0, 0, 0, 15, 0x40)}}, {1, {Marker(2)}}}); }, 70, {1, 65}},
      {"line jump 64 does nothing",
       [] { return OnePattern(2, {{0, {Marker(1), E(1, 0, 0, 0, 13, 0x40)}}, {1, {Marker(2)}}}); }, 4, {1, 3}},
      {"a jumping line lasts speed + 1 ticks",
       [] { return OnePattern(3, {{0, {Marker(1), E(1, 0, 0, 0, 13, 1)}}, {1, {Marker(2)}}}); }, 6, {1, 5}},
      {"jump at speed 0 reads the target on the next tick",
       [] { return OnePattern(0, {{0, {Marker(1), E(1, 0, 0, 0, 13, 5)}}, {5, {Marker(2)}}}); }, 3, {1, 2}},
      {"jump to 10 into stored lines 0, 4 and 12 plays line 12 only",
       [] {
         return TwoPatterns(2, {0, 1}, {{0, {Marker(1), E(1, 0, 0, 0, 13, 10)}}},
                            {{0, {Marker(2)}}, {4, {Marker(3)}}, {12, {Marker(4)}}});
       },
       9, {1, 8}},
      {"after line 63 comes line 0 of the next position",
       [] { return TwoPatterns(1, {0, 1}, {{63, {Marker(1)}}}, {{0, {Marker(2)}}}); }, 66, {64, 65}},
      {"a pattern without stored lines plays 64 silent lines",
       [] { return TwoPatterns(1, {1, 0}, {{0, {Marker(1)}}}, {}); }, 66, {65}},
      {"the list starts again at position 0", [] { return OnePattern(1, {{0, {Marker(1)}}}); }, 130, {1, 65, 129}},
      {"nothing after the last stored line, whatever follows it",
       [] {
         Module m = OnePattern(1, {{40, {Marker(1)}}});
         m.trailing = {41, 0x80, 0x00, 0x0C, 0x05};  // what line 41 would look like
         return m;
       },
       64, {41}},
      {"channels 9-15 are passed over by their size, jumps too",
       [] {
         return OnePattern(1, {{0, {E(12, 1, 4, 0, 13, 5), E(9, 1, 4), Marker(1), E(15, 0, 0, 0, 12, 1)}},
                                {1, {Marker(2)}}});
       },
       3, {1, 2}},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ASSERT_EQ(rig.Start(c.make()), 0);
    rig.Ticks(c.ticks);
    EXPECT_EQ(rig.TicksWriting(0x43), c.markerTicks);
  }
}

TEST(RadSequencer, EntriesAfterALineJumpAreNotCarriedOut) {
  std::vector<rad::Entry> entries;
  for (int ch = 0; ch < 9; ++ch) entries.push_back(ch == 2 ? E(2, 0, 0, 0, 13, 0) : Marker(1, ch));
  Rig rig;
  ASSERT_EQ(rig.Start(OnePattern(1, {{0, entries}})), 0);
  rig.Ticks(1);
  EXPECT_EQ(rig.At(1), "43=3E 44=3E");  // channels 0 and 1 only
}

TEST(RadSequencer, JumpLandsOnTheTargetLineOfTheNextPosition) {
  // Line jump 12 from position 0 into pattern 1, whose stored lines are 0, 4
  // and 12: the next order position, line 12.
  Rig rig;
  ASSERT_EQ(rig.Start(TwoPatterns(1, {0, 1}, {{0, {E(0, 0, 0, 0, 13, 12)}}},
                                  {{0, {Marker(1)}}, {4, {Marker(2)}}, {12, {Marker(3)}}})),
            0);
  rig.Ticks(3);
  EXPECT_EQ(rig.player.orderPos, 1);
  EXPECT_EQ(rig.player.line, 13);
  EXPECT_EQ(rig.TicksWriting(0x43), std::vector<int>{3});
}

TEST(RadSequencer, OrderJumpMarkers) {
  // 17 entries: patterns 0-15, then a marker back to position 2.
  Module m;
  m.speed = 1;
  for (int p = 0; p < 16; ++p) {
    m.orders.push_back(uint8_t(p));
    m.patterns[size_t(p)].lines = {{0, {Marker(p + 1)}}};
  }
  m.orders.push_back(rad::OrderJump(2));
  Rig rig;
  ASSERT_EQ(rig.Start(m), 0);
  rig.Ticks(16 * 64);
  EXPECT_EQ(rig.player.orderPos, 2);  // advanced past 15 onto the marker, on to 2
  rig.Ticks(1);
  EXPECT_EQ(rig.At(16 * 64 + 1), "43=3C");  // pattern 2's marker, 63 - 3

  // A marker at position 0 starts the tune where it points.
  Rig start;
  ASSERT_EQ(start.Start(TwoPatterns(1, {0x82, 0, 1}, {{0, {Marker(6)}}}, {{0, {Marker(5)}}})), 0);
  EXPECT_EQ(start.player.orderPos, 2);
  start.Ticks(65);
  EXPECT_EQ(start.At(1), "43=3A");
  EXPECT_EQ(start.At(65), "43=3A");  // position 3 wraps to 0, which jumps to 2 again
}

TEST(RadSequencer, DataRunningPastTheEndEndsThePattern) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&, const rad::Layout&)> patch;
    std::vector<int> markerTicks;
  };
  const Case cases[] = {
      {"last entry cut short", [](auto& b, const auto&) { b.pop_back(); }, {1}},
      {"line header is the last byte", [](auto& b, const auto&) { b.resize(b.size() - 4); }, {1}},
      {"pattern position past the end",
       [](auto& b, const auto& l) { b[l.patternTable] = 0xF0, b[l.patternTable + 1] = 0xFF; }, {}},
      {"pattern position on the last byte",
       [](auto& b, const auto& l) {
         const size_t last = b.size() - 1;
         b[l.patternTable] = uint8_t(last), b[l.patternTable + 1] = uint8_t(last >> 8);
       },
       {}},
      {"line numbers out of order: a lower one never comes up",
       [](auto& b, const auto& l) { b[l.patternData[0]] = 0x05, b[l.patternData[0] + 5] = 0x81; }, {6}},
      {"line number above 63 never comes up", [](auto& b, const auto& l) { b[l.patternData[0]] = 0x50; }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rad::Layout layout;
    std::vector<uint8_t> bytes = rad::WriteModule(OnePattern(1, {{0, {Marker(1)}}, {1, {Marker(2)}}}), &layout);
    c.patch(bytes, layout);
    Rig rig;
    ASSERT_EQ(rig.Start(bytes), 0);
    rig.Ticks(64 * 3);
    std::vector<int> expected;
    for (int round = 0; round < 3; ++round) {
      for (int t : c.markerTicks) expected.push_back(round * 64 + t);
    }
    EXPECT_EQ(rig.TicksWriting(0x43), expected);
  }
}

// ---------------------------------------------------------------------------
// Entries and effects
// ---------------------------------------------------------------------------

struct EffectCase {
  const char* name;
  int speed;
  std::vector<Line> lines;
  std::vector<std::string> ticks;  // expected writes of ticks 1, 2 ...
};

TEST(RadEffects, PerTickWrites) {
  const std::string inst = Channel0InstrumentWrites(0x43);  // carrier level 0x43: volume 60, KSL 1
  const std::string load = Join({"B0=00", inst, kNoteCs4});
  const EffectCase cases[] = {
      {"note and key off", 2, {{0, {E(0, 1, 4)}}, {1, {E(0, 15, 4)}}}, {"B0=00 " + std::string(kNoteCs4), "", "B0=11", ""}},
      {"notes 13 and 14 key off and start nothing", 1, {{0, {E(0, 13, 4)}}, {1, {E(0, 14, 2)}}}, {"B0=00", "B0=00"}},
      {"slide up 16", 3, {{0, {E(0, 1, 4, 0, 1, 0x10)}}}, {"B0=00 A0=6B B0=31", "B0=31 A0=7B", "B0=31 A0=8B", ""}},
      {"slide up 0x90 steps down 112", 2, {{0, {E(0, 1, 4, 0, 1, 0x90)}}}, {"B0=00 A0=6B B0=31", "B0=2E A0=53"}},
      {"slide down 16", 2, {{0, {E(0, 1, 4, 0, 2, 0x10)}}}, {"B0=00 A0=6B B0=31", "B0=31 A0=5B"}},
      {"slide down 0x90 steps up 112", 2, {{0, {E(0, 1, 4, 0, 2, 0x90)}}}, {"B0=00 A0=6B B0=31", "B0=31 A0=DB"}},
      {"slides never act at speed 1", 1, {{0, {E(0, 1, 4, 0, 1, 0x10)}}}, {"B0=00 A0=6B B0=31", ""}},
      {"slide past pitch 2751: block bits reach the key bit", 3, {{0, {E(0, 12, 7, 0, 1, 1)}}},
       {"B0=00 A0=AE B0=3E", "B0=21 A0=57", "B0=21 A0=58"}},
      {"slide below pitch 0 wraps", 2, {{0, {E(0, 1, 0, 0, 2, 0x20)}}}, {"B0=00 A0=6B B0=21", "B0=F9 A0=FB"}},
      {"slide to note C-4 ends on block 4, F-number 342", 4, {{0, {E(0, 11, 3)}}, {1, {E(0, 12, 3, 0, 3, 0x20)}}},
       {"B0=00 A0=87 B0=2E", "", "", "", "", "B0=2E A0=A7", "B0=31 A0=56", ""}},
      {"slide down onto 21 from 43 at speed 50", 3, {{0, {E(0, 2, 0)}}, {1, {E(0, 1, 0, 0, 3, 50)}}},
       {"B0=00 A0=81 B0=21", "", "", "", "B0=21 A0=6B", ""}},
      {"slide to the note it is on: one more write, then done", 3, {{0, {E(0, 12, 3)}}, {1, {E(0, 12, 3, 0, 3, 0x10)}}},
       {"B0=00 A0=AE B0=2E", "", "", "", "B0=31 A0=56", ""}},
      {"slide to note speed 0x90 moves away", 2, {{0, {E(0, 11, 3)}}, {1, {E(0, 12, 3, 0, 3, 0x90)}}},
       {"B0=00 A0=87 B0=2E", "", "", "B0=2E A0=17"}},
      {"slide to note with key off does nothing at all", 2, {{0, {E(0, 1, 4)}}, {1, {E(0, 15, 0, 1, 3, 0x10)}}},
       {"B0=00 " + std::string(kNoteCs4), "", "", ""}},
      {"slide to note never set up: same pitch every tick, aiming at 0", 4, {{0, {E(0, 0, 0, 0, 3, 0)}}},
       {"", "B0=F6 A0=08", "B0=F6 A0=08", "B0=F6 A0=08", ""}},
      {"slide to note and volume slide, no note", 2,
       {{0, {E(0, 11, 3)}}, {1, {E(0, 12, 3, 0, 3, 0x20)}}, {2, {E(0, 0, 0, 0, 5, 5)}}},
       {"B0=00 A0=87 B0=2E", "", "", "B0=2E A0=A7", "", "43=05 B0=31 A0=56"}},
      {"slide to note and volume slide strikes its note", 2, {{0, {E(0, 1, 4, 0, 5, 0x3C)}}},
       {"B0=00 " + std::string(kNoteCs4), "43=00 B0=31 A0=6B"}},
      {"volume slide 60: louder by 10, held at 63", 3, {{0, {E(0, 1, 4, 1, 10, 60)}}}, {load, "43=40", "43=40"}},
      {"volume slide 50: none", 3, {{0, {E(0, 1, 4, 1, 10, 50)}}}, {load, "", ""}},
      {"volume slide 0: none", 2, {{0, {E(0, 1, 4, 1, 10, 0)}}}, {load, ""}},
      {"volume slide 179 wraps to softer by 127", 2, {{0, {E(0, 1, 4, 1, 10, 179)}}}, {load, "43=7F"}},
      {"volume slide 178 is louder by 128", 2, {{0, {E(0, 1, 4, 1, 10, 178)}}}, {load, "43=40"}},
      {"volume slide lasts its line only", 2, {{0, {E(0, 1, 4, 1, 10, 60)}}, {2, {E(0, 1, 4)}}},
       {load, "43=40", "", "", "B0=11 " + std::string(kNoteCs4)}},
      {"set volume 0x10 after the instrument", 1, {{0, {E(0, 1, 4, 1, 12, 0x10)}}}, {load + " 43=6F"}},
      {"set volume 64 is 63", 1, {{0, {E(0, 0, 0, 0, 12, 64)}}}, {"43=00"}},
      {"set volume 255 is 63", 1, {{0, {E(0, 0, 0, 0, 12, 255)}}}, {"43=00"}},
      {"instrument 20 without a note: key off and load", 1, {{0, {E(0, 0, 0, 20)}}}, {"B0=00 " + inst}},
      {"instrument 5 without a note: only the effect", 1, {{0, {E(0, 0, 0, 5, 12, 0x10)}}}, {"43=2F"}},
      {"an empty slot loads nothing", 1, {{0, {E(0, 1, 4, 3)}}}, {"B0=00 " + std::string(kNoteCs4)}},
      {"a note without an instrument keeps the registers", 1, {{0, {E(0, 1, 4, 1)}}, {1, {E(0, 3, 4)}}},
       {load, "B0=11 A0=98 B0=31"}},
      {"effects 4, 6-9, 11 and 14 do nothing", 2,
       {{0, {E(0, 0, 0, 0, 4, 9), E(1, 0, 0, 0, 6, 9), E(2, 0, 0, 0, 7, 9), E(3, 0, 0, 0, 8, 9), E(4, 0, 0, 0, 9, 9),
             E(5, 0, 0, 0, 11, 9), E(6, 0, 0, 0, 14, 9)}}},
       {"", ""}},
  };
  for (const EffectCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ASSERT_EQ(rig.Start(OnePattern(c.speed, c.lines,
                                   {{1, TestInstrument(0x43)}, {5, TestInstrument(0x43)}, {20, TestInstrument(0x43)}})),
              0);
    rig.Ticks(int(c.ticks.size()));
    EXPECT_EQ(rig.Range(1, int(c.ticks.size())), c.ticks);
  }
}

TEST(RadEffects, VolumeSlideDownClampsAtZeroAndKeepsWriting) {
  Rig rig;
  ASSERT_EQ(rig.Start(OnePattern(15, {{0, {E(0, 1, 4, 1, 10, 5)}}}, {{1, TestInstrument(0x43)}})), 0);
  rig.Ticks(15);
  std::vector<std::string> expected;
  for (int k = 1; k <= 14; ++k) {
    const int volume = std::max(0, 60 - 5 * k);
    char b[8];
    std::snprintf(b, sizeof b, "43=%02X", 0x40 | (63 - volume));
    expected.push_back(b);
  }
  EXPECT_EQ(rig.Range(2, 15), expected);

  // Output level 63 (volume 0) sliding down stays at volume 0.
  Rig quiet;
  ASSERT_EQ(quiet.Start(OnePattern(3, {{0, {E(0, 1, 4, 1, 10, 5)}}}, {{1, TestInstrument(0x3F)}})), 0);
  quiet.Ticks(3);
  EXPECT_EQ(quiet.Range(2, 3), (std::vector<std::string>{"43=3F", "43=3F"}));
}

TEST(RadEffects, SlideToNoteWithAnUnplayableNoteKeepsTheSpeed) {
  // Line 1 sets target C-4 and speed 8; line 2's entry must neither start a
  // slide nor store its parameter 0x30; line 3 slides on at speed 8.
  for (const rad::Entry& odd : {E(0, 13, 3, 0, 3, 0x30), E(0, 14, 3, 0, 3, 0x30), E(0, 15, 3, 0, 3, 0x30),
                                E(0, 0, 5, 0, 3, 0x30)}) {
    Rig rig;
    ASSERT_EQ(rig.Start(OnePattern(2, {{0, {E(0, 11, 3)}}, {1, {E(0, 12, 3, 0, 3, 8)}}, {2, {odd}},
                                       {3, {E(0, 0, 0, 0, 3, 0)}}})),
              0);
    rig.Ticks(8);
    EXPECT_EQ(rig.Range(3, 8), (std::vector<std::string>{"", "B0=2E A0=8F", "", "", "", "B0=2E A0=97"}))
        << "note byte " << (odd.octave << 4 | odd.note);
  }
}

}  // namespace
}  // namespace zl::testing
