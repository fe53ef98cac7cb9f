#include "frontends/threaded/timer_thread.h"

#include <chrono>

namespace zl {

TimerThread::TimerThread(Machine& m, std::recursive_mutex& interrupts)
    : m_(m), interrupts_(interrupts), thread_([this] { Run(); }) {}

TimerThread::~TimerThread() { Stop(); }

void TimerThread::Stop() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TimerThread::Run() {
  using Clock = std::chrono::steady_clock;
  // Time is kept in PIT input clocks since `base`: a tick comes every
  // `divisor` clocks, 1193182 clocks a second.
  auto base = Clock::now();
  uint64_t clocks = 0;
  std::unique_lock lock(mu_);
  while (!stop_) {
    const uint32_t divisor = m_.pit.divisor0() == 0 ? 65536u : m_.pit.divisor0();
    clocks += divisor;
    const auto due = base + std::chrono::nanoseconds(int64_t(clocks * 1'000'000'000ull / Pit::kInputHz));
    if (cv_.wait_until(lock, due, [this] { return stop_; })) break;
    // After a long stall (the machine suspended, a debugger) carry on from
    // now instead of running the missed ticks in a burst.
    const auto now = Clock::now();
    if (now - due > std::chrono::milliseconds(250)) {
      base = now;
      clocks = 0;
    }
    lock.unlock();
    {
      std::lock_guard irq(interrupts_);
      m_.TimerInterrupt();
    }
    lock.lock();
  }
}

}  // namespace zl
