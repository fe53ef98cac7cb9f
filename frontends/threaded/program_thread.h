// Runs a program on a thread of its own over a ThreadedHost, and collects how
// it ended. The machine's exit hooks run on the program thread when the
// program ends, however it ends, so that only that thread touches the machine.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "frontends/frontend.h"
#include "frontends/threaded/threaded_host.h"

namespace zl {

struct ProgramOutcome {
  int code = 0;
  std::string message;  // for standard error once the display is restored
};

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
  // Waits for the thread; only call once done() or when it is certain to end.
  void Join();
  // Leaves the thread to the process's end (a program that will not stop).
  void Abandon();

 private:
  ProgramOutcome outcome_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace zl
