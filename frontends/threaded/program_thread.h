// Runs a program on a thread of its own over a ThreadedHost, and collects how
// it ended (RunProgram: the exit code or ProgramExit, then the exit hooks, on
// the program thread, so that only that thread touches the machine).
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "frontends/common/run_program.h"
#include "frontends/frontend.h"
#include "frontends/threaded/threaded_host.h"

namespace zl {

class ProgramThread {
 public:
  // `onEnd` is called on the program thread after the outcome is set (to wake
  // the front end's event loop). Must not block.
  ProgramThread(ThreadedHost& host, Machine& m, const ProgramMain& program, std::function<void()> onEnd);
  ~ProgramThread();
  ProgramThread(const ProgramThread&) = delete;
  ProgramThread& operator=(const ProgramThread&) = delete;

  bool done() const { return done_.load(std::memory_order_acquire); }
  // Valid once done().
  const ProgramOutcome& outcome() const { return outcome_; }
  // Waits for the thread; only call once done().
  void Join();

 private:
  ProgramOutcome outcome_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace zl
