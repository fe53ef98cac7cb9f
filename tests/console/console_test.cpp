#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/console/fake_host.h"

namespace zl {
namespace {

using testing::FakeMachine;

// A started console over a page whose rows 26 to 28 hold a marker, as the
// direct copies of a 28-row screen leave them.
struct ConsoleFixture : ::testing::Test {
  FakeMachine fm;
  Machine& m = fm.m;
  Console con{m};
  void SetUp() override {
    for (int cell = 25 * 80; cell < 28 * 80; ++cell) m.page.SetCell(cell, TextCell{'#', 0x4E});
    con.StartConsole();
    con.SetAttribute(0x1F);
  }
  std::string Row(int row, int from = 1, int to = 80) const {
    std::string s;
    for (int c = from; c <= to; ++c) s += char(m.page.At(c, row).ch);
    return s;
  }
  void ExpectMarkerRowsUntouched() const {
    for (int cell = 25 * 80; cell < 28 * 80; ++cell) ASSERT_EQ(m.page.Cell(cell), (TextCell{'#', 0x4E})) << cell;
  }
  void ExpectCursor(int column, int row) const {
    EXPECT_EQ(con.CursorColumn(), column);
    EXPECT_EQ(con.CursorRow(), row);
    // The BIOS data area and the CRT controller agree.
    EXPECT_EQ(m.bios.cursorColumn, column - 1);
    EXPECT_EQ(m.bios.cursorRow, row - 1);
    EXPECT_EQ(m.vga.cursorLocation(), (row - 1) * 80 + column - 1);
  }
};

TEST_F(ConsoleFixture, StartTakesScreenSizeAndAttributeUnderCursor) {
  FakeMachine other;
  other.m.bios.cursorColumn = 3;
  other.m.bios.cursorRow = 2;
  other.m.page.SetCell(2 * 80 + 3, TextCell{'x', 0x9C});
  Console c(other.m);
  c.StartConsole();
  EXPECT_EQ(c.GetAttribute(), 0x1C);  // blink bit cleared
  EXPECT_EQ(c.state().screenColumns, 80);
  EXPECT_EQ(c.state().screenRows, 25);
  EXPECT_EQ(c.state().windowRight, 79);
  EXPECT_EQ(c.state().windowBottom, 24);
}

TEST(ConsoleStart, GraphicsModeIsSetBackToTextAndRowCountZeroMeans25) {
  FakeMachine fm;
  fm.m.bios.videoMode = 0x13;
  fm.m.page.SetCell(0, TextCell{'g', 0x00});
  Console c(fm.m);
  c.StartConsole();
  EXPECT_EQ(fm.m.bios.videoMode, 3);
  EXPECT_EQ(fm.m.page.Cell(0), (TextCell{' ', 0x07}));
  EXPECT_EQ(c.GetAttribute(), 0x07);

  FakeMachine old;
  old.m.bios.rowsMinusOne = 0;
  Console c2(old.m);
  c2.StartConsole();
  EXPECT_EQ(c2.state().screenRows, 25);

  FakeMachine tall;
  tall.m.bios.rowsMinusOne = 49;
  Console c3(tall.m);
  c3.StartConsole();
  EXPECT_EQ(c3.state().screenRows, 50);
  EXPECT_EQ(c3.state().windowBottom, 49);
}

TEST_F(ConsoleFixture, MoveCursorOutsideWindowIsIgnored) {
  con.MoveCursor(7, 9);
  struct Case {
    int column, row;
  } outside[] = {{81, 1}, {1, 26}, {0, 5}, {5, 0}, {255, 255}, {1, 28}};
  for (auto [c, r] : outside) {
    con.MoveCursor(uint8_t(c), uint8_t(r));
    ExpectCursor(7, 9);
  }
  con.MoveCursor(80, 25);
  ExpectCursor(80, 25);
}

TEST_F(ConsoleFixture, EightyBytesFillTheRowAndWrap) {
  con.MoveCursor(1, 10);
  con.PutText(std::string(80, 'a'));
  EXPECT_EQ(Row(10), std::string(80, 'a'));
  EXPECT_EQ(m.page.At(80, 10).attr, 0x1F);
  ExpectCursor(1, 11);
  EXPECT_EQ(m.page.At(1, 11).ch, ' ');
}

TEST_F(ConsoleFixture, ByteInBottomRightScrollsOnlyTheWindow) {
  con.MoveCursor(1, 25);
  con.PutText("bottom");
  con.MoveCursor(1, 1);
  con.PutText("top");
  con.MoveCursor(80, 25);
  con.SetAttribute(0x2A);
  con.PutChar('Z');
  EXPECT_EQ(m.page.At(80, 24), (TextCell{'Z', 0x2A}));
  EXPECT_EQ(Row(24, 1, 6), "bottom");
  EXPECT_EQ(m.page.At(1, 1).ch, ' ');  // "top" scrolled out
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(m.page.At(c, 25), (TextCell{' ', 0x2A})) << c;
  ExpectCursor(1, 25);
  ExpectMarkerRowsUntouched();
}

TEST_F(ConsoleFixture, CarriageReturnLineFeedAtBottomScrollsOnce) {
  con.MoveCursor(10, 25);
  con.PutText("line25");
  con.MoveCursor(1, 24);
  con.PutText("line24");
  con.MoveCursor(16, 25);
  con.PutChar(13);
  ExpectCursor(1, 25);
  con.PutChar(10);
  ExpectCursor(1, 25);
  EXPECT_EQ(Row(24, 10, 15), "line25");
  EXPECT_EQ(Row(23, 1, 6), "line24");
  EXPECT_EQ(Row(25), std::string(80, ' '));
  ExpectMarkerRowsUntouched();
}

TEST_F(ConsoleFixture, LineFeedKeepsColumnAndBackspaceErasesNothing) {
  con.MoveCursor(5, 3);
  con.PutText("ab\ncd");
  EXPECT_EQ(Row(3, 5, 6), "ab");
  EXPECT_EQ(Row(4, 7, 8), "cd");
  ExpectCursor(9, 4);

  con.MoveCursor(1, 7);
  con.PutChar(8);
  ExpectCursor(1, 7);
  con.MoveCursor(5, 7);
  m.page.SetCell(6 * 80 + 4, TextCell{'k', 0x07});
  con.PutChar(8);
  ExpectCursor(4, 7);
  EXPECT_EQ(m.page.At(5, 7), (TextCell{'k', 0x07}));
  con.PutText("xy\by");  // overwrite with backspace
  EXPECT_EQ(Row(7, 4, 5), "xy");
}

TEST_F(ConsoleFixture, ControlBytesOtherThan7_8_10_13AreGlyphs) {
  con.MoveCursor(1, 2);
  con.PutText(std::string("\x00\x09\x0b\x0c\x1b\xff", 6));
  const uint8_t want[] = {0, 9, 11, 12, 27, 255};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.page.At(1 + i, 2).ch, want[i]);
  ExpectCursor(7, 2);
}

// The bell sounds while the program goes on: nothing waits, the speaker is
// gated on until the timer's ticks have covered 484 ms, then the gate is put
// back as it was. Bells asked for meanwhile are not queued after it.
TEST_F(ConsoleFixture, BellSoundsTheSpeakerWithoutMovingTheCursor) {
  con.MoveCursor(3, 3);
  con.PutText("a\ab\a\a");
  EXPECT_EQ(Row(3, 3, 4), "ab");
  ExpectCursor(5, 3);
  EXPECT_EQ(m.pit.lastControl(), 0xB6);
  EXPECT_EQ(m.pit.divisor2(), 1331);
  EXPECT_EQ(m.pit.Port61() & 3, 3);
  EXPECT_EQ(fm.host.nowUs, 0u);  // no wait
  EXPECT_EQ(fm.host.Count("speaker"), 1);
  // At the standard 18 ticks a second, 484 ms is 8.7 ticks.
  int ticks = 0;
  while ((m.pit.Port61() & 3) != 0 && ticks < 100) {
    m.TimerInterrupt();
    ++ticks;
  }
  EXPECT_GE(ticks, 9);
  EXPECT_LE(ticks, 11);
  EXPECT_EQ(fm.host.Count("speaker"), 1);  // the two bells asked for while it sounded
  con.PutChar(7);
  EXPECT_EQ(m.pit.Port61() & 3, 3);  // a new bell once it is over
}

TEST_F(ConsoleFixture, ClearScreenBlanksTheWindowOnly) {
  con.MoveCursor(40, 20);
  con.SetAttribute(0x35);
  con.ClearScreen();
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(m.page.At(c, r), (TextCell{' ', 0x35}));
  ExpectCursor(1, 1);
  ExpectMarkerRowsUntouched();
}

TEST(ConsoleAttributes, Composition) {
  struct Case {
    const char* op;
    uint8_t before, arg, after;
  } cases[] = {
      {"fg", 0x9F, 14, 0x1E}, {"fg", 0x1E, 20, 0x94}, {"bg", 0x94, 12, 0xC4}, {"fg", 0x70, 0, 0x70},
      {"fg", 0xFF, 0x10, 0xF0}, {"bg", 0x8F, 7, 0xFF}, {"bright", 0x01, 0, 0x09}, {"dim", 0x8F, 0, 0x87},
  };
  FakeMachine fm;
  Console c(fm.m);
  for (const auto& k : cases) {
    c.SetAttribute(k.before);
    const std::string op = k.op;
    if (op == "fg") c.SetForeground(k.arg);
    if (op == "bg") c.SetBackground(k.arg);
    if (op == "bright") c.SetBright();
    if (op == "dim") c.ClearBright();
    EXPECT_EQ(c.GetAttribute(), k.after) << op << " " << int(k.before) << " " << int(k.arg);
  }
}

TEST_F(ConsoleFixture, ExtendedKeysArriveAsZeroThenScanCode) {
  fm.host.keys = {0x4800, 0x1C0D, 0x5000, 0x0000, 0x2E03};
  EXPECT_EQ(con.GetKey(), 0);
  EXPECT_TRUE(con.KeyWaiting());
  EXPECT_EQ(con.GetKey(), 72);
  EXPECT_EQ(con.GetKey(), 13);
  EXPECT_EQ(con.GetKey(), 0);
  EXPECT_EQ(con.GetKey(), 80);
  EXPECT_EQ(con.GetKey(), 3);  // 0x0000 without a break: just Ctrl-C's byte
  EXPECT_EQ(con.state().pendingScan, 0);
  EXPECT_EQ(con.GetKey(), 3);  // Ctrl-C is an ordinary key
  EXPECT_FALSE(con.KeyWaiting());
  EXPECT_EQ(fm.host.Count("poll"), 1);  // the pending scan code needs no poll
}

TEST_F(ConsoleFixture, KeyWaitingLeavesTheKeyQueued) {
  m.keyboard.Push(KeyWord{'q', 0x10});
  EXPECT_TRUE(con.KeyWaiting());
  EXPECT_TRUE(con.KeyWaiting());
  EXPECT_EQ(con.GetKey(), 'q');
  EXPECT_TRUE(fm.host.log.back() != "wait key");
}

TEST_F(ConsoleFixture, CtrlBreakEndsAtNextKeyReadWithCaretC) {
  m.keyboard.Push(KeyWord{'a', 0x1E});
  con.MoveCursor(5, 25);
  m.UserBreak();
  EXPECT_TRUE(con.state().breakSeen);
  // Neither a key test nor a wait notices it.
  EXPECT_TRUE(con.KeyWaiting());
  con.WaitMs(10);
  try {
    con.GetKey();
    FAIL() << "no exit";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 255);
  }
  EXPECT_FALSE(con.state().breakSeen);
  EXPECT_TRUE(m.keyboard.Empty());  // the rest of the buffer is flushed
  // "^C" at the cursor, then CR LF: the window scrolls, so it is on row 24.
  EXPECT_EQ(Row(24, 5, 6), "^C");
  EXPECT_EQ(m.page.At(5, 24).attr, 0x1F);
  ExpectCursor(1, 25);
  ExpectMarkerRowsUntouched();
}

TEST_F(ConsoleFixture, CtrlBreakEndsAtNextWriteAfterTheText) {
  con.MoveCursor(1, 5);
  m.UserBreak();
  EXPECT_THROW(con.PutText("hi"), ProgramExit);
  EXPECT_EQ(Row(5, 1, 4), "hi^C");
  ExpectCursor(1, 6);
}

TEST_F(ConsoleFixture, HookOutlivingTheConsoleIsHarmless) {
  auto c = std::make_unique<Console>(m);
  c->StartConsole();
  c.reset();
  m.UserBreak();  // the vector still holds the dead console's hook
  SUCCEED();
}

TEST_F(ConsoleFixture, WaitMsSleepsThroughTheHostAndZeroReturnsAtOnce) {
  con.WaitMs(0);
  EXPECT_TRUE(fm.host.log.empty());
  con.WaitMs(75);
  con.WaitMs(65535);
  EXPECT_EQ(fm.host.log, (std::vector<std::string>{"sleep 75", "sleep 65535"}));
}

TEST_F(ConsoleFixture, ToneProgramsCounterTwo) {
  con.StartTone(18);
  EXPECT_EQ(m.pit.Port61() & 3, 0);
  EXPECT_EQ(m.pit.SpeakerHz(), 0u);
  con.StartTone(2000);
  EXPECT_EQ(m.pit.divisor2(), 596);
  EXPECT_EQ(m.pit.lastControl(), 0xB6);
  EXPECT_EQ(m.pit.Port61() & 3, 3);
  EXPECT_EQ(m.pit.SpeakerHz(), 1193182u / 596);
  con.StartTone(19);  // already sounding: only the divisor changes
  EXPECT_EQ(m.pit.divisor2(), 1193181 / 19);
  con.StartTone(10);  // ignored: the tone goes on
  EXPECT_EQ(m.pit.divisor2(), 1193181 / 19);
  con.StopTone();
  EXPECT_EQ(m.pit.Port61() & 3, 0);
  EXPECT_GE(fm.host.Count("speaker"), 3);
}

TEST_F(ConsoleFixture, StreamWritesEachItemThroughPutText) {
  ConsoleStream out(con);
  con.MoveCursor(1, 12);
  out << "n=" << 42 << ' ' << -7 << std::string_view("!");
  EXPECT_EQ(Row(12, 1, 8), "n=42 -7!");
  ExpectCursor(9, 12);
}

}  // namespace
}  // namespace zl
