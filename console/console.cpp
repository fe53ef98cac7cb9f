#include "console/console.h"

#include "machine/host.h"

namespace zl {

namespace {

constexpr uint8_t kBlank = 0x20;

// The BIOS bell: counter 2 at divisor 1331 (about 896 Hz) with the speaker
// gated on for 31/64 of a second, then the gate bits put back as they were.
constexpr uint16_t kBellDivisor = 1331;
constexpr uint32_t kBellMs = 484;

// Counter 2, low byte then high byte, mode 3 (square wave), binary.
constexpr uint8_t kCounter2SquareWave = 0xB6;
constexpr uint32_t kToneClockHz = 1193181;

}  // namespace

Console::Console(Machine& m) : m_(m), self_(std::make_shared<Console*>(this)) {}

void Console::StartConsole() {
  // Colour text modes are 0 to 3, monochrome text is 7; anything else is a
  // graphics mode the console cannot write to.
  const uint8_t mode = m_.bios.videoMode;
  if (mode != 7 && mode > 3) m_.SetMode3();

  // The character-generator query answers rows - 1 from the BIOS data area;
  // 0 there means an adapter that does not keep it, which is always 25 rows.
  state_.screenColumns = m_.bios.columns;
  const uint8_t rowsMinusOne = m_.bios.rowsMinusOne;
  state_.screenRows = rowsMinusOne == 0 ? uint8_t(25) : uint8_t(rowsMinusOne + 1);
  state_.windowLeft = 0;
  state_.windowTop = 0;
  state_.windowRight = uint8_t(state_.screenColumns - 1);
  state_.windowBottom = uint8_t(state_.screenRows - 1);

  const Cursor c = LoadCursor();
  state_.attribute = uint8_t(m_.page.Cell(CellNumber(c.x, c.y)).attr & 0x7F);

  state_.pendingScan = 0;
  state_.breakSeen = false;

  // The hook only notes the break; the next write or key read acts on it.
  m_.ctrlBreakVector = [weak = std::weak_ptr<Console*>(self_)] {
    if (auto self = weak.lock()) (*self)->state_.breakSeen = true;
  };
}

Console::Cursor Console::LoadCursor() const { return {m_.bios.cursorColumn, m_.bios.cursorRow}; }

void Console::StoreCursor(Cursor c) {
  m_.bios.cursorColumn = c.x;
  m_.bios.cursorRow = c.y;
  m_.vga.setCursorLocation(uint16_t(c.y * state_.screenColumns + c.x));
}

void Console::MoveCursor(uint8_t column, uint8_t row) {
  // column - 1 and row - 1 are 8-bit (0 wraps to 255); adding the window's
  // corner must not carry out of 8 bits either.
  const unsigned x = uint8_t(column - 1) + unsigned(state_.windowLeft);
  if (x > 0xFF || x > state_.windowRight) return;
  const unsigned y = uint8_t(row - 1) + unsigned(state_.windowTop);
  if (y > 0xFF || y > state_.windowBottom) return;
  StoreCursor({uint8_t(x), uint8_t(y)});
}

uint8_t Console::CursorColumn() const { return uint8_t(LoadCursor().x - state_.windowLeft + 1); }
uint8_t Console::CursorRow() const { return uint8_t(LoadCursor().y - state_.windowTop + 1); }

void Console::SetForeground(uint8_t colour) {
  const uint8_t v = (colour & 0xF0) ? uint8_t((colour & 0x0F) | 0x80) : colour;
  state_.attribute = uint8_t((state_.attribute & 0x70) | v);
}

void Console::SetBackground(uint8_t colour) {
  state_.attribute = uint8_t((state_.attribute & 0x8F) | ((colour & 7) << 4));
}

void Console::SetBright() { state_.attribute = uint8_t(state_.attribute | 0x08); }
void Console::ClearBright() { state_.attribute = uint8_t(state_.attribute & 0xF7); }

void Console::PutText(std::string_view text) {
  Cursor c = LoadCursor();
  Write(text, c);
  StoreCursor(c);
  BreakCheck();
}

void Console::PutChar(uint8_t byte) {
  const char c = static_cast<char>(byte);
  PutText(std::string_view(&c, 1));
}

void Console::Write(std::string_view text, Cursor& c) {
  // Printable bytes gather into a run that is stored in one go when a control
  // byte, a wrap or the end of the text comes.
  Cursor runStart = c;
  size_t runBegin = 0, runLength = 0;
  auto flush = [&] {
    if (runLength != 0) WriteRun(runStart, text.substr(runBegin, runLength));
    runLength = 0;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    switch (static_cast<uint8_t>(text[i])) {
      case 7:
        flush();
        Bell();
        break;
      case 8:
        flush();
        if (c.x > state_.windowLeft) --c.x;
        break;
      case 10:
        flush();
        LineFeed(c);
        break;
      case 13:
        flush();
        c.x = state_.windowLeft;
        break;
      default:
        if (runLength == 0) {
          runStart = c;
          runBegin = i;
        }
        ++runLength;
        ++c.x;
        if (c.x > state_.windowRight) {
          flush();
          LineFeed(c);
          c.x = state_.windowLeft;
        }
        break;
    }
  }
  flush();
}

void Console::WriteRun(Cursor start, std::string_view run) {
  const int64_t first = CellNumber(start.x, start.y);
  for (size_t i = 0; i < run.size(); ++i)
    m_.page.SetCell(first + int64_t(i), TextCell{static_cast<uint8_t>(run[i]), state_.attribute});
}

void Console::LineFeed(Cursor& c) {
  if (c.y + 1 > state_.windowBottom) {
    c.y = state_.windowBottom;
    ScrollWindowUp();
  } else {
    ++c.y;
  }
}

void Console::ScrollWindowUp() {
  for (int y = state_.windowTop; y < state_.windowBottom; ++y)
    for (int x = state_.windowLeft; x <= state_.windowRight; ++x)
      m_.page.SetCell(CellNumber(uint8_t(x), uint8_t(y)), m_.page.Cell(CellNumber(uint8_t(x), uint8_t(y + 1))));
  FillWindow(state_.windowLeft, state_.windowBottom, state_.windowRight, state_.windowBottom);
}

void Console::FillWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      m_.page.SetCell(CellNumber(uint8_t(x), uint8_t(y)), TextCell{kBlank, state_.attribute});
}

void Console::ClearScreen() {
  FillWindow(state_.windowLeft, state_.windowTop, state_.windowRight, state_.windowBottom);
  StoreCursor({state_.windowLeft, state_.windowTop});
}

void Console::Bell() {
  // Sounds while the program goes on; a bell while one sounds adds nothing.
  m_.StartTimedTone(kBellDivisor, kBellMs);
}

void Console::Beep(uint16_t hz, uint16_t ms) {
  if (hz <= 18) return;  // the divisor would not fit in 16 bits
  m_.StartTimedTone(uint16_t(kToneClockHz / hz), ms);
}

void Console::BreakPoint() {
  // A wait of no time: the host hands over what the user did meanwhile (a
  // Ctrl-Break among it), as the PC's interrupts would have.
  m_.host().SleepMs(0);
  BreakCheck();
}

void Console::WaitMs(uint16_t ms) {
  if (ms == 0) return;
  m_.host().SleepMs(ms);
}

uint8_t Console::GetKey() {
  uint8_t taken;
  if (state_.pendingScan != 0) {
    taken = state_.pendingScan;
    state_.pendingScan = 0;
  } else {
    while (m_.keyboard.Empty()) m_.host().WaitForKey();
    const KeyWord k = m_.keyboard.Pop();
    if (k.ch != 0) {
      taken = k.ch;
    } else if (k.scan != 0) {
      state_.pendingScan = k.scan;  // the scan code comes with the next call
      taken = 0;
    } else {
      taken = 3;  // 0x0000 is what the BIOS stores for Ctrl-Break
    }
  }
  BreakCheck();
  return taken;
}

bool Console::KeyWaiting() {
  if (state_.pendingScan != 0) return true;
  m_.host().PollInput();
  return !m_.keyboard.Empty();
}

void Console::StartTone(uint16_t hz) {
  if (hz <= 18) return;  // the divisor would not fit in 16 bits
  const uint32_t divisor = kToneClockHz / hz;
  if ((m_.pit.Port61() & 3) == 0) {
    m_.pit.SetPort61(uint8_t(m_.pit.Port61() | 3));
    m_.pit.Control(kCounter2SquareWave);
  }
  m_.pit.Counter2(uint8_t(divisor & 0xFF));
  m_.pit.Counter2(uint8_t(divisor >> 8));
  m_.host().SpeakerChanged();
}

void Console::StopTone() {
  m_.pit.SetPort61(uint8_t(m_.pit.Port61() & ~3));
  m_.host().SpeakerChanged();
}

void Console::BreakCheck() {
  if (!state_.breakSeen) return;
  state_.breakSeen = false;
  m_.keyboard.Flush();
  Cursor c = LoadCursor();
  Write("^C\r\n", c);
  StoreCursor(c);
  throw ProgramExit{255, {}};
}

}  // namespace zl
