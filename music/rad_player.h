// The RAD v1.0 module player on the machine's OPL2 register port and timer.
//
// Public operations (the programs use only these):
//   RadInitModule(bytes)   0 accepted (plays from the next tick), 1 rejected
//   RadLoadFile(path, offset, size)
//                          0 accepted, 1 rejected, 2 the file could not be read
//   RadLoadBuffer(bytes, size)
//                          as RadLoadFile, for a module already read into a
//                          heap buffer (an archive entry); the player owns it
//   RadSilence()           stops playback, writes 0 to registers 20h-F5h
//   RadInstall(options)    hooks the timer; bit 0: 50 ticks a second
//   RadRemove()            unhooks the timer, releases a loaded module
//   RadTick()              one sequencer step (the timer handler calls it)
//
// Module bytes come from outside. RadInitModule checks that every part it
// records (header, description, instrument list, order list, pattern table)
// lies inside the module and that the order list can always reach a pattern;
// during play every read of pattern data is bounds-checked, and data that
// would run past the end ends its pattern. Whatever the bytes, the player
// reads nothing outside the module and every tick finishes.
//
// Locking: RadInitModule, RadLoadFile (once the file is read), RadSilence,
// RadInstall and RadRemove hold an InterruptGuard while they touch the record,
// the module or the chip, so no timer tick runs in the middle of them.
// RadTick takes no lock: its caller (the timer handler, run under the
// interrupt lock, or a tool driving the player directly) holds it.
//
// The record below is the player's whole state. It is public so that tests
// and tools can read it; only the player's operations change it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "machine/machine.h"

namespace zl {

// Register of each channel's modulator in the 0x20 group: 0x20 plus the
// modulator's operator offset. The carrier's is 3 higher; the 0x40, 0x60,
// 0x80 and 0xE0 groups are 0x20, 0x40, 0x60 and 0xC0 above.
inline constexpr std::array<uint8_t, 9> ChannelOperator = {0x20, 0x21, 0x22, 0x28, 0x29, 0x2A, 0x30, 0x31, 0x32};

// F-numbers of note values 1 to 12 (C sharp up to the C above) at the chip's
// 49716 Hz sample rate: f = F * 49716 / 2^(20 - block); note 9 at block 4 is
// about 437.7 Hz. Index 0 is note 1.
inline constexpr std::array<uint16_t, 12> NoteFNumber = {363, 385, 408, 432, 458, 485,
                                                         514, 544, 577, 611, 647, 686};

// Linear pitch = block * 344 + F-number - 342: the F-numbers 342..685 of one
// block cover the pitches block * 344 .. block * 344 + 343.
inline constexpr int kPitchPerBlock = 344;
inline constexpr int kPitchFNumberBase = 342;

// Per-channel playing state. The three shadows are the values last written to
// the chip; the player never reads the chip.
struct RadChannel {
  uint8_t carrierLevel = 0;      // carrier 0x40: KSL bits 7-6, output level bits 5-0
  uint8_t frequencyLow = 0;      // 0xA0 + channel
  uint8_t keyBlock = 0;          // 0xB0 + channel: bit 5 key on, bits 4-2 block, 1-0 F-number bits 9-8
  uint8_t toneSlideSpeed = 0;    // used as signed 8-bit; kept from line to line
  uint16_t toneSlideTarget = 0;  // kept from line to line
  bool toneSlideActive = false;  // these three last for one line only
  int8_t slideStep = 0;
  int8_t volumeSlideStep = 0;    // positive: softer each tick, negative: louder
};

class RadPlayer {
 public:
  explicit RadPlayer(Machine& m);
  ~RadPlayer();
  RadPlayer(const RadPlayer&) = delete;
  RadPlayer& operator=(const RadPlayer&) = delete;

  uint8_t RadInitModule(std::span<const uint8_t> module);
  uint8_t RadLoadFile(const std::string& path, int32_t offset, int32_t size);
  // Plays the first `size` bytes (at most 65535) of a buffer, which the
  // player owns from now on, until RadRemove or the next load releases it.
  uint8_t RadLoadBuffer(std::unique_ptr<uint8_t[]> buffer, size_t size);
  void RadSilence();
  void RadInstall(uint8_t options);
  void RadRemove();
  void RadTick();

  // RadLoadFile results.
  static constexpr uint8_t kAccepted = 0;
  static constexpr uint8_t kRejected = 1;
  static constexpr uint8_t kUnreadable = 2;

  // --- Module and position fields -----------------------------------------
  // The current module's bytes (at most the first 65535 of what was given:
  // positions are 16 bits). After a rejection they are the rejected bytes.
  std::span<const uint8_t> module;
  // Slot n - 1 holds the position of instrument n's 11 register bytes.
  std::array<std::optional<uint16_t>, 31> instrumentSlots{};
  uint16_t orderListLength = 0;
  uint16_t orderListPos = 0;     // first order entry
  uint16_t patternTablePos = 0;  // 32 little-endian pattern positions
  uint8_t speed = 0;             // ticks per line (0 waits 256)
  uint8_t countdown = 0;         // ticks still to wait before the next line
  uint8_t line = 0;              // current line, 0..63
  uint16_t orderPos = 0;         // current order position
  std::optional<uint16_t> patternPos;  // next stored line of the pattern
  bool playing = false;
  bool ownsBuffer = false;             // `module` is `ownedBuffer`
  std::unique_ptr<uint8_t[]> ownedBuffer;  // loaded by RadLoadFile or RadLoadBuffer, freed by RadRemove
  uint16_t ownedSize = 0;

  // --- Per-channel state ----------------------------------------------------
  std::array<RadChannel, 9> channels{};

  // --- Timer fields ---------------------------------------------------------
  bool installed = false;
  bool fastTimer = false;        // PIT at 50 Hz, ticks passed on by the accumulator
  uint16_t timerDivisor = 0;
  uint16_t chainAccumulator = 0;
  std::function<void()> previousHandler;   // the timer vector RadInstall found
  std::function<void()> previousExitHook;  // the exit hook RadInstall found

  // The timer interrupt handler that RadInstall hooks: RadTick, then the
  // pass-on to the previous handler at its old average rate.
  void RadTimerHandler();

 private:
  struct RemoveHook;

  void OplWrite(uint8_t reg, uint8_t value);
  void SetTimerRate(uint32_t ticksPerSecond);
  void ResetTimerRate();

  uint16_t GetChannelPitch(int channel) const;
  void SetChannelPitch(int channel, uint16_t pitch);
  void SetChannelVolume(int channel, uint8_t volume);
  void LoadInstrument(int channel, int instrument);
  // Carries out one entry; returns the target line of a line jump, if any.
  std::optional<uint8_t> PlayEntry(int channel, uint8_t noteByte, uint8_t instEffect, uint8_t parameter);
  void UpdateEffects();
  void AdvanceOrder();
  // Follows jump markers from order position `position`; sets orderPos and
  // patternPos.
  void ReadOrderPosition(uint16_t position);

  Machine& m_;
  std::shared_ptr<RadPlayer*> self_;  // cleared on destruction; see RemoveHook
  uint32_t installGeneration_ = 0;
};

}  // namespace zl
