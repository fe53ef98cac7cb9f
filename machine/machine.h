// The emulated PC text-mode machine: the state that the programs reach
// through the PC's memory, ports and BIOS, and small operations on it.
//
// The machine makes no operating-system call and knows no front end. Anything
// that takes time (a pause, a retrace wait, waiting for a key) is asked of the
// front end through the narrow `Host` interface (machine/host.h).
//
//   TextPage      colour text memory, 16384 cells of (character, attribute)
//   VgaState      DAC, attribute-controller palette, CRT controller registers,
//                 font memory (machine/vga.h)
//   BiosData      the BIOS data area fields the programs use
//   Keyboard      BIOS type-ahead buffer of key words, last scan code at 0x60
//   Pit           programmable interval timer counters 0 and 2, speaker gate
//   OplPort       the OPL2 register port: an ordered sink of register writes
//   vectors       timer interrupt (8), Ctrl-Break (1Bh), program-exit hook
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "machine/music_stream.h"
#include "machine/vga.h"

namespace zl {

class Host;

// ---------------------------------------------------------------------------
// Text memory
// ---------------------------------------------------------------------------

inline constexpr int kTextColumns = 80;
inline constexpr int kTextPageCells = 16384;
inline constexpr int kTextPageBytes = 2 * kTextPageCells;

// One screen cell: character code, then attribute (bits 0-3 foreground, bit 3
// bright; bits 4-6 background; bit 7 blink).
struct TextCell {
  uint8_t ch = 0;
  uint8_t attr = 0;
  friend bool operator==(const TextCell&, const TextCell&) = default;
};

// Colour text memory (segment 0xB800 on the PC), row-major, 80 cells a row:
// cell (column c, row r), both 1-based, is cell (r - 1) * 80 + (c - 1).
// Writes outside the 16384 cells have no effect; reads outside give 0.
class TextPage {
 public:
  TextPage() { bytes_.fill(0); }

  // Byte access by offset from the start of the page (character bytes at even
  // offsets, attributes at odd ones). Offsets are taken as they come: callers
  // that compute in 16 bits pass the 16-bit value.
  uint8_t Byte(int64_t offset) const {
    return InRange(offset) ? bytes_[static_cast<size_t>(offset)] : 0;
  }
  void SetByte(int64_t offset, uint8_t value) {
    if (InRange(offset)) bytes_[static_cast<size_t>(offset)] = value;
  }

  TextCell Cell(int64_t cell) const { return {Byte(2 * cell), Byte(2 * cell + 1)}; }
  void SetCell(int64_t cell, TextCell c) {
    SetByte(2 * cell, c.ch);
    SetByte(2 * cell + 1, c.attr);
  }
  // Cell at 1-based column and row.
  TextCell At(int column, int row) const { return Cell(int64_t(row - 1) * kTextColumns + (column - 1)); }

  // Copies bytes to the page from `offset` on; the part past the end is dropped.
  void CopyIn(int64_t offset, std::span<const uint8_t> data);
  // Sets every byte of the page to `value`.
  void Fill(uint8_t value) { bytes_.fill(value); }

  const std::array<uint8_t, kTextPageBytes>& bytes() const { return bytes_; }

 private:
  static bool InRange(int64_t offset) { return offset >= 0 && offset < kTextPageBytes; }
  std::array<uint8_t, kTextPageBytes> bytes_;
};

// ---------------------------------------------------------------------------
// BIOS data area
// ---------------------------------------------------------------------------

struct BiosData {
  uint8_t videoMode = 3;      // 0040:0049
  uint8_t columns = 80;       // 0040:004A
  uint8_t cursorColumn = 0;   // 0040:0050, page 0, 0-based
  uint8_t cursorRow = 0;      // 0040:0051
  uint8_t rowsMinusOne = 24;  // 0040:0084
  uint8_t charHeight = 16;    // 0040:0085
  uint32_t tickCount = 0;     // 0040:006C, advanced by the default timer handler
};

// ---------------------------------------------------------------------------
// Keyboard: BIOS type-ahead buffer and the controller's data port
// ---------------------------------------------------------------------------

// A BIOS key word: character code in the low byte, scan code in the high byte.
struct KeyWord {
  uint8_t ch = 0;
  uint8_t scan = 0;
  uint16_t word() const { return uint16_t(scan << 8 | ch); }
  static KeyWord FromWord(uint16_t w) { return {uint8_t(w & 0xFF), uint8_t(w >> 8)}; }
  friend bool operator==(const KeyWord&, const KeyWord&) = default;
};

class Keyboard {
 public:
  // The BIOS buffer holds 15 key words; we keep more so that fast typing or
  // pasting is not lost, but still bound it. A key beyond the bound is dropped.
  static constexpr size_t kCapacity = 64;

  bool Empty() const { return buffer_.empty(); }
  size_t Size() const { return buffer_.size(); }
  // Appends a key word at the tail (what the keyboard interrupt does).
  bool Push(KeyWord k);
  // Removes and returns the head; the buffer must not be empty.
  KeyWord Pop();
  KeyWord Peek() const { return buffer_.front(); }
  // Empties the buffer (head := tail).
  void Flush() { buffer_.clear(); }

  // Keyboard controller data port 0x60: the last scan code the keyboard sent
  // (a make code, or a break code with bit 7 set on release).
  uint8_t Port60() const { return port60_; }
  void SetPort60(uint8_t scan) { port60_ = scan; }

 private:
  std::deque<KeyWord> buffer_;
  uint8_t port60_ = 0;
};

// ---------------------------------------------------------------------------
// Programmable interval timer (counters 0 and 2) and the speaker gate
// ---------------------------------------------------------------------------

class Pit {
 public:
  static constexpr uint32_t kInputHz = 1193182;  // the PIT's input clock

  // Port 0x43: control word. Bits 7-6 select the counter; bits 5-4 = 3 means
  // low byte then high byte follow on the counter's data port.
  void Control(uint8_t word);
  // Port 0x40 / 0x42: the next byte of the counter's reload value.
  void Counter0(uint8_t byte) { Load(0, byte); }
  void Counter2(uint8_t byte) { Load(2, byte); }

  // Reload values as loaded; 0 stands for 65536.
  uint16_t divisor0() const { return reload_[0].load(std::memory_order_relaxed); }
  uint16_t divisor2() const { return reload_[2].load(std::memory_order_relaxed); }
  uint8_t lastControl() const { return lastControl_; }

  // Counter 0 rate in whole ticks per second (1193080 / divisor, the figure
  // the music player computes its divisor from; 18 at the standard divisor).
  uint32_t Counter0RateHz() const;
  // The rate the timer interrupts come at, as a fraction of ticks per second:
  // a divisor the program loaded gives the whole figure above (the player's
  // 50 Hz is 50 exactly); the standard divisor 65536 gives the PC's
  // 1193182 / 65536 (about 18.2065), not a whole 18.
  struct TickRate {
    uint64_t ticks = 18;    // ticks ...
    uint64_t seconds = 1;   // ... per this many seconds
    // When tick j (counted from 0) comes, in 1/unitsPerSecond of a second,
    // rounded down; in 128 bits, as the standard rate's product passes 64
    // bits after some days.
    uint64_t TimeOf(uint64_t j, uint64_t unitsPerSecond) const {
      __extension__ typedef unsigned __int128 Wide;
      return uint64_t(Wide(j) * unitsPerSecond * seconds / ticks);
    }
    friend bool operator==(const TickRate&, const TickRate&) = default;
  };
  TickRate Counter0Rate() const;

  // Port 0x61 bits 0 (counter 2 gate) and 1 (speaker data enable). Atomic: the
  // sound output reads them from its own thread.
  uint8_t Port61() const { return port61_.load(std::memory_order_relaxed); }
  void SetPort61(uint8_t v) { port61_.store(v, std::memory_order_relaxed); }
  // The speaker's square-wave frequency in Hz, or 0 when it is silent.
  uint32_t SpeakerHz() const;

 private:
  void Load(int counter, uint8_t byte);
  // Atomic: the sound output reads counter 2 from its own thread.
  std::array<std::atomic<uint16_t>, 3> reload_{};
  std::array<bool, 3> highNext_{false, false, false};
  uint8_t lastControl_ = 0;
  std::atomic<uint8_t> port61_{0};
};

// ---------------------------------------------------------------------------
// OPL2 register port
// ---------------------------------------------------------------------------

// Where the register writes go: the chip emulator, a recorder, or nothing.
class OplSink {
 public:
  virtual ~OplSink() = default;
  virtual void OplWrite(uint8_t reg, uint8_t value) = 0;
  // What a read of the address/status port returns.
  virtual uint8_t OplStatus() { return 0; }
};

class OplPort {
 public:
  // Writes one register; without a sink (no chip present) the write is lost.
  void Write(uint8_t reg, uint8_t value) {
    if (sink_) sink_->OplWrite(reg, value);
  }
  uint8_t ReadStatus() { return sink_ ? sink_->OplStatus() : 0xFF; }
  void Attach(OplSink* sink) { sink_ = sink; }
  OplSink* sink() const { return sink_; }

 private:
  OplSink* sink_ = nullptr;
};

// ---------------------------------------------------------------------------
// Ending the program
// ---------------------------------------------------------------------------

// Thrown to end the program from anywhere on its thread (the break check, a
// key script running dry). The launcher catches it, runs the exit hooks and
// hands the code to the front end. `message`, when not empty, goes to
// standard error after the display is restored.
struct ProgramExit {
  int code = 0;
  std::string message;
};

// ---------------------------------------------------------------------------
// What the program tells the desktop (not part of the emulated PC)
// ---------------------------------------------------------------------------

// One line of a help panel: the keys, and what they do on the screen in use.
struct KeyHelp {
  std::string keys;  // "Up, Down"
  std::string does;  // "move the highlight"
  friend bool operator==(const KeyHelp&, const KeyHelp&) = default;
};

// What a front end shows beside the picture: a title after the program's
// name (the window title, the terminal's title) and the keys of the screen
// in use for its help panel, and the folder the program lists (a path as
// the user knows it), which the title names too. The program sets it;
// nothing of the emulated PC reads it.
struct ProgramStatus {
  std::string title;
  std::string folder;
  std::vector<KeyHelp> keys;
  // The picture on view asks to be stretched to the 4:3 shape of a CRT (a
  // piece whose SAUCE record says so); front ends that can stretch do.
  bool stretch43 = false;
  // For a front end with fewer rows than the picture: the screen row
  // (1-based) of what the user works on when the cursor does not mark it
  // (0: none), kept on view; and whether Up and Down, held, scroll the
  // picture half a row a frame (the viewer's file view), so that paging can
  // hold them for the rows on view.
  int focusRow = 0;
  bool heldArrowsScroll = false;
  // What the screen in use says, in words (UTF-8), for a screen reader:
  // the highlighted entry, the fields of a panel.
  std::string spoken;
  // The piece of art the screen is about, for a front end that exports it:
  // the one on view, else the highlighted entry when it is one; a path as
  // the program's file system names it (through archives by their names),
  // empty when there is none.
  std::string piece;
  friend bool operator==(const ProgramStatus&, const ProgramStatus&) = default;
};

// A mouse event as a front end hands it to the program: the text cell under
// the pointer (1-based column and row of the screen as shown) and, for a
// left-button press, the click count (2 for a double click).
struct MouseClick {
  int column = 0;
  int row = 0;
  int clicks = 1;
};

// ---------------------------------------------------------------------------
// The machine
// ---------------------------------------------------------------------------

class Machine {
 public:
  explicit Machine(Host& host);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Host& host() { return *host_; }

  TextPage page;
  VgaState vga;
  BiosData bios;
  Keyboard keyboard;
  Pit pit;
  OplPort opl;
  MusicStreamPort stream;  // music beside the OPL2, while a program plays one

  // Interrupt vectors. The timer vector is called by the front end's timer at
  // the PIT counter 0 rate, inside an InterruptGuard; the default handler
  // advances the BIOS tick count. The Ctrl-Break vector is called when the
  // user breaks (after the key word 0x0000 has been queued).
  std::function<void()> timerVector;
  std::function<void()> ctrlBreakVector;
  // The program-exit hook (the head of the exit chain). A hook that wants the
  // hooks registered before it to run puts the saved one back when it runs.
  std::function<void()> exitHook;

  // The mouse driver's user event handler (what int 33h function 0Ch sets):
  // called on the program's thread, inside a Host call, for each left-button
  // press; it answers by queueing the keys the click stands for. Empty: the
  // program takes no clicks.
  std::function<void(const MouseClick&)> mouseHandler;

  ProgramStatus status;

  // The BIOS's own timer interrupt handler: advances the tick count.
  void DefaultTimerHandler() { ++bios.tickCount; }
  // Called by a front end on each timer interrupt.
  void TimerInterrupt();
  // Called by a front end when the user breaks: queues 0x0000 and calls the
  // Ctrl-Break vector.
  void UserBreak();
  // Runs the exit chain: takes the hook, clears it, calls it, until none is
  // left. The launcher calls this once when the program ends.
  void RunExitHooks();

  // BIOS video mode 3: 80 x 25 colour text, the default palette and font,
  // cell height 16, display start 0, the normal cursor, a cleared screen.
  void SetMode3();

  // A speaker tone that ends by itself, so that the caller goes on at once
  // (a bell): counter 2 in square-wave mode at `divisor`, the speaker gated
  // on now and the gate bits put back as they were by the timer interrupt
  // once `ms` milliseconds of ticks have passed. Asked for while one is
  // still sounding, it does nothing and gives false.
  bool StartTimedTone(uint16_t divisor, uint32_t ms);

  // A tune that plays by itself on the timer interrupt (a piece's music while
  // the program shows it): each tone sounds counter 2 at its divisor (0: the
  // speaker off, a rest) for its microseconds, one after the other, the time
  // counted at counter 0's rate so that lengths do not drift. PlayTones
  // appends to what is still to play; StopTones ends the tune at once and
  // turns the speaker off.
  struct SpeakerTone {
    uint16_t divisor = 0;
    uint32_t us = 0;
  };
  void PlayTones(const std::vector<SpeakerTone>& tones);
  void StopTones();
  bool TonesPlaying();

 private:
  void NextTone();
  int64_t TickUs() const;

  Host* host_;
  // Timer ticks left of the timed tone (0: none sounding) and the gate bits
  // it puts back. Touched under the interrupt lock only.
  uint32_t timedToneTicks_ = 0;
  uint8_t timedToneGate_ = 0;
  // The tune: tones to play, the next one's place, and the microseconds
  // left of the one sounding. Touched under the interrupt lock only.
  std::vector<SpeakerTone> tune_;
  size_t tuneNext_ = 0;
  int64_t toneLeftUs_ = 0;
  bool tuneSounding_ = false;
};

// "Interrupts disabled" for the scope of the guard: a timer tick never runs
// while one is held, and a guard is not taken while a tick runs. Recursive.
class InterruptGuard {
 public:
  explicit InterruptGuard(Machine& m);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  Host& host_;
};

}  // namespace zl
