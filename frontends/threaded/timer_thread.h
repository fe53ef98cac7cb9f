// The machine's timer interrupt run from a clock thread, for when no sound
// output drives it from its audio callback (no audio device, or none built).
//
// The interrupt runs at the PIT counter 0 rate as the program has set it,
// each one under the interrupt lock. The thread sleeps until each tick's
// deadline on the steady clock; ticks are counted in PIT input clocks so the
// rate has no rounding drift.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "machine/machine.h"

namespace zl {

class TimerThread {
 public:
  TimerThread(Machine& m, std::recursive_mutex& interrupts);
  ~TimerThread();
  TimerThread(const TimerThread&) = delete;
  TimerThread& operator=(const TimerThread&) = delete;

  // Stops the thread and waits for it; no interrupt runs after this returns.
  void Stop();

 private:
  void Run();

  Machine& m_;
  std::recursive_mutex& interrupts_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace zl
