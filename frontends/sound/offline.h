// Rendering without a device or a clock: every sample, as fast as the
// processor allows, the same bytes on every run.
//
// OfflineRenderer attaches a fresh OPL2 to the machine and renders with the
// fixed 50 Hz schedule: writes made before the first Render go to the chip
// from sample 0 on, tick k (k = 1, 2 ...) runs the machine's timer interrupt
// at chip sample floor((k - 1) * 49716 / 50), and every write takes the bus
// time of a write on the PC (7/5 sample; see engine.h). Typical use:
//
//   OfflineHost host;
//   Machine m(host);
//   OfflineRenderer out(m, rate);
//   RadPlayer player(m);
//   player.RadInstall(1);
//   player.RadInitModule(bytes);   // the start-up writes, from sample 0 on
//   out.Render(buffer, frames);    // tick 1 at sample 0, tick 2 at 994 ...
#pragma once

#include <cstdint>
#include <memory>

#include "frontends/sound/engine.h"
#include "machine/host.h"
#include "machine/machine.h"

namespace zl::sound {

// A host for a machine that only plays music: one thread, virtual time
// (a sleep advances the clock), no display, no keys (waiting for one ends the
// program with code 3), interrupts need no lock.
class OfflineHost final : public Host {
 public:
  uint64_t NowUs() override { return nowUs_; }
  void SleepMs(uint32_t ms) override { nowUs_ += uint64_t(ms) * 1000; }
  bool RetraceActive() override { return false; }
  void WaitRetrace(bool) override {}
  void WaitForKey() override;
  void PollInput() override {}
  void LockInterrupts() override {}
  void UnlockInterrupts() override {}

 private:
  uint64_t nowUs_ = 0;
};

class OfflineRenderer {
 public:
  // `chip` defaults to the project's OPL2 emulator.
  OfflineRenderer(Machine& m, uint32_t outputRate, std::unique_ptr<Chip> chip = nullptr);
  ~OfflineRenderer();
  OfflineRenderer(const OfflineRenderer&) = delete;
  OfflineRenderer& operator=(const OfflineRenderer&) = delete;

  void Render(int16_t* out, size_t frames) { engine_.Render(out, frames); }
  Engine& engine() { return engine_; }

 private:
  Machine& m_;
  Engine engine_;
};

}  // namespace zl::sound
