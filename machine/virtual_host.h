// A host for a machine that runs alone on one thread, with no display and no
// keyboard: exports, offline tools, benchmarks, fuzzing, tests. Time is
// virtual (a pause advances the clock and returns at once), a retrace wait
// returns at once with the signal in the state it waited for, no timer
// interrupt ever comes, and a wait for a key ends the program with the
// ProgramExit given at construction.
#pragma once

#include <cstdint>
#include <utility>

#include "machine/host.h"
#include "machine/machine.h"

namespace zl {

class VirtualHost : public Host {
 public:
  explicit VirtualHost(ProgramExit noKeys = {3, "no keyboard"}) : noKeys_(std::move(noKeys)) {}

  uint64_t NowUs() override { return nowUs_; }
  void SleepMs(uint32_t ms) override { nowUs_ += uint64_t(ms) * 1000; }
  bool RetraceActive() override { return retrace_; }
  void WaitRetrace(bool active) override { retrace_ = active; }
  void WaitForKey() override { throw noKeys_; }
  void PollInput() override {}
  void LockInterrupts() override {}
  void UnlockInterrupts() override {}

 private:
  ProgramExit noKeys_;
  uint64_t nowUs_ = 0;
  bool retrace_ = false;
};

}  // namespace zl
