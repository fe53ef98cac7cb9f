// The headless front end: one thread, virtual time, input from the key
// script only, no display and no sound device.
//
// Time: a wait moves the clock on and returns at once. Timer interrupts
// fire as the clock passes them, at the PIT counter 0 rate: with rate R
// taking effect at time E, tick k (k = 1, 2 ...) falls at
// E + floor((k - 1) * 1e6 / R) microseconds, so a rate change starts a new
// schedule whose first tick comes at once. A tick due while interrupts are
// disabled is held (one at most, as the interrupt controller holds one) and
// runs when they are enabled again.
//
// The display: frames at 70.086 Hz from time 0, the retrace signal true for
// the first 64 us of each frame (the two lines of the vertical sync pulse).
// Reading the signal takes a microsecond, so a program polling it moves on.
//
// Keys are handed over on demand (see ScriptPlayer). A script's wait lets
// the program's own time pass: a program waiting for a key gets the rest of
// the wait at once, one testing for keys goes on with its work until the
// clock has passed the wait's end. A key script used up
// while the program waits for or tests for a key ends the run with exit
// code 3 and "key script ended".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "frontends/common/run_program.h"
#include "frontends/common/script_player.h"
#include "frontends/frontend.h"
#include "machine/host.h"

namespace zl {

class Recorder;

class HeadlessHost final : public Host, private ScriptSink {
 public:
  static constexpr uint64_t kRetraceUs = 64;
  static constexpr int kKeyScriptEnded = 3;

  explicit HeadlessHost(const FrontendConfig& config);
  void Attach(Machine& m) { m_ = &m; }

  uint64_t NowUs() override { return now_; }
  void SleepMs(uint32_t ms) override;
  bool RetraceActive() override;
  void WaitRetrace(bool active) override;
  void WaitForKey() override;
  void PollInput() override;
  void LockInterrupts() override { ++interruptLock_; }
  void UnlockInterrupts() override;

  // Moves the clock to `us` (not backwards), running the timer ticks and the
  // key release that fall on the way, in time order.
  void AdvanceTo(uint64_t us);
  uint64_t ticksFired() const { return ticksFired_; }
  // A recording follows the clock; when it renders sound its engine runs
  // the timer ticks instead of the host (see recorder.h).
  void SetRecorder(Recorder* recorder) { recorder_ = recorder; }

 private:
  // ScriptSink
  void PressKey(KeyWord key, uint8_t makeCode) override;
  void HoldKey(KeyWord key, uint8_t makeCode, uint32_t ms) override;
  void Break() override;
  void Wait(uint32_t ms) override;
  void Snap(const std::filesystem::path& path) override;
  void Shot(const std::filesystem::path& path) override;

  bool InRetrace(uint64_t us) const;
  uint64_t NextTickUs() const;
  void CheckTimerRate();
  void FireTick();
  [[noreturn]] void ScriptEnded();

  Machine* m_ = nullptr;
  Recorder* recorder_ = nullptr;
  FrontendConfig config_;
  ScriptPlayer player_;
  uint64_t now_ = 0;

  // Timer schedule for the current counter 0 divisor.
  uint16_t divisor_ = 0;
  bool rateKnown_ = false;
  Pit::TickRate rate_;
  uint64_t epochUs_ = 0;
  uint64_t nextTick_ = 1;  // k of the next tick
  int interruptLock_ = 0;
  bool tickHeld_ = false;
  uint64_t ticksFired_ = 0;

  struct Hold {
    uint8_t makeCode;
    uint64_t releaseUs;
  };
  std::optional<Hold> hold_;
  // The end of a script's wait that has begun, and the time of the last
  // key test that found it still running.
  std::optional<uint64_t> waitUntil_;
  uint64_t pollWaitingAt_ = 0;
};

class HeadlessFrontend final : public Frontend {
 public:
  explicit HeadlessFrontend(FrontendConfig config) : config_(std::move(config)) {}
  // Runs the program on this thread; prints the outcome's message, if any,
  // to standard error and returns its code.
  int Run(const ProgramMain& program) override;
  // The same, handing back the outcome instead of printing it.
  ProgramOutcome RunForOutcome(const ProgramMain& program);

 private:
  FrontendConfig config_;
};

}  // namespace zl
