// The host of the web page: the program runs on the page's only thread in
// its blocking style, and every wait is an Asyncify suspension: the program's
// stack is put aside, control goes back to the browser's event loop, and the
// program resumes where it waited when its time has come (a timer) or input
// came (a key event wakes it). Nothing polls: a program waiting for a key
// leaves no timer behind, and a page in a background tab uses no processor.
//
// The page touches the machine only between the program's waits, which is
// whenever the page's own code runs: key events are queued here and moved
// into the machine when the program next enters a Host call, as on the
// threaded host; the picture is rendered from the machine at the next
// animation frame after the program waited; the sound engine runs the timer
// ticks from the audio request, while the program is suspended.
//
// Time is the page's clock (performance.now), and the retrace signal is
// arithmetic on it: 70.086 frames a second from the host's start, the
// retrace taking the 49 of 449 lines a frame that are not shown.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "frontends/common/input_queue.h"
#include "machine/host.h"
#include "machine/machine.h"

namespace zl {

class WebHost final : public Host {
 public:
  WebHost();

  void Attach(Machine& m) { machine_ = &m; }

  // --- Host (the program) ----------------------------------------------------
  uint64_t NowUs() override;
  void SleepMs(uint32_t ms) override;
  bool RetraceActive() override;
  void WaitRetrace(bool active) override;
  void WaitForKey() override;
  void PollInput() override;
  void LockInterrupts() override { ++interruptLock_; }
  void UnlockInterrupts() override;
  // Long work (an archive opened) hands the page its turn once it has held
  // the thread for kTurnEveryUs: the program is suspended until the page's
  // waiting tasks (timers, input, a frame) have run, then goes on. Nothing
  // is drained into the machine here, and no picture is asked for, as the
  // threaded host publishes none before the program's next wait.
  void GiveWay() override;

  // --- The page (between the program's waits) -----------------------------------
  // A key press: port 0x60 takes the make code (when not 0), the key word
  // (when set) is queued.
  void QueueKey(std::optional<KeyWord> word, uint8_t makeCode) { input_.Key(word, makeCode); }
  // A key release: port 0x60 takes the break code.
  void QueueRelease(uint8_t makeCode) { input_.Release(makeCode); }
  // Ctrl-Break: the machine's UserBreak.
  void QueueBreak() { input_.Break(); }
  // A key held for a number of displayed frames (a mouse wheel's notch):
  // `words` copies of the key word are queued, port 0x60 takes the make
  // code, and the break code follows once the program has waited for
  // `frames` retraces, or when it waits for a key with none queued, or at
  // the next other key. A second hold of the same key adds to the first.
  void QueueHeldKey(KeyWord word, uint8_t makeCode, int words, int frames) {
    input_.HeldKey(word, makeCode, words, frames);
  }
  // A left-button press on a cell of the screen: to the machine's mouse
  // handler, if the program has one.
  void QueueClick(MouseClick click) { input_.Click(click); }
  // Ends the program: its next wait (or the one it is in, once woken)
  // throws ProgramExit with `code`. The first request wins.
  void RequestExit(int code) {
    if (!exitCode_) exitCode_ = code;
  }
  // The program waits with interrupts disabled: a timer tick must wait too.
  bool interruptsLocked() const { return interruptLock_ > 0; }
  // The program is suspended waiting for input (a key wait, or a loop
  // testing for a key): a key now is the one it asks for.
  bool waitingForInput() const { return waitingForInput_; }
  // A tick the page could not run because interrupts were disabled runs
  // when they are enabled again (one at most, as the interrupt controller
  // holds one).
  void SetHeldTick(std::function<void()> tick) { heldTick_ = std::move(tick); }

 private:
  void Drain();
  // A retrace the program waited for: one frame of a wheel's hold gone.
  void CountWheelFrame();
  // Thrown once: the exit hooks that run while the program unwinds may wait
  // too, and must be let finish.
  void CheckExit();
  // Suspends until `deadlineUs` (or no deadline), or until input comes.
  // Asks the page for a picture first when the program ran since the last.
  void Block(std::optional<uint64_t> deadlineUs);
  void Returning() { ranSinceBlock_ = true; }
  // Suspends through `suspend` (an Asyncify import); the page's turn ends
  // when it returns.
  template <typename Suspend>
  void Suspended(Suspend suspend);

  // The program holds the page's thread for at most this long at a time.
  static constexpr uint64_t kTurnEveryUs = 8000;

  const double startMs_;
  Machine* machine_ = nullptr;
  InputQueue input_;
  int interruptLock_ = 0;
  std::optional<int> exitCode_;
  bool exitThrown_ = false;
  std::function<void()> heldTick_;
  bool ranSinceBlock_ = true;
  bool waitingForInput_ = false;
  bool suspended_ = false;  // in a wait or giving way: a page callback is running, not the program
  uint64_t turnEndUs_ = 0;  // when the page's last turn ended
  // Consecutive PollInput calls with no other Host call between: a program
  // looping on "is a key waiting?" is suspended until input or the next
  // frame from the second call on, as on the threaded host.
  int pollRun_ = 0;
};

}  // namespace zl
