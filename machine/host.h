// The one interface through which the emulated machine asks a front end for
// time and input. Everything here may block; nothing here may spin.
//
// Threading contract (window and terminal front ends): the program runs on a
// thread of its own and owns the machine while it runs; it gives the machine
// up only inside these calls. A front end touches the machine (to take a
// frame, to queue a key, to set the scan code at port 0x60) only while the
// program is inside one of these calls, under the front end's own lock, and
// wakes the waiting call when what it waits for has happened. Timer
// interrupts run on the front end's side under the interrupt lock
// (`LockInterrupts`), never on the program's thread.
//
// Headless: one thread, virtual time. A wait advances the clock and fires the
// timer interrupts that fall inside it, then returns at once.
#pragma once

#include <cstdint>

namespace zl {

class Host {
 public:
  virtual ~Host() = default;

  // Machine time in microseconds since the program started. Monotonic.
  virtual uint64_t NowUs() = 0;

  // Returns when `ms` milliseconds have passed (WaitMs). Keys that arrive
  // meanwhile are queued, not delivered.
  virtual void SleepMs(uint32_t ms) = 0;

  // The vertical retrace signal (input status 0x3DA bit 3): true during the
  // retrace of each frame, about 70 frames a second.
  virtual bool RetraceActive() = 0;
  // Returns when the retrace signal equals `active` (at once if it already
  // does). The frame shown after a retrace is the display state as it stands
  // when the program next waits.
  virtual void WaitRetrace(bool active) = 0;

  // Returns when the keyboard buffer holds a key word (or at once if it does).
  // A host that feeds keys on demand (a key script) delivers the next one now;
  // when it has none left it throws ProgramExit.
  virtual void WaitForKey() = 0;
  // The program tests for a key without waiting (KeyWaiting, the held-key
  // test): a host that feeds keys on demand may deliver the next one now, and
  // a threaded host lets the front end's pending input in.
  virtual void PollInput() = 0;

  // "Interrupts disabled": while locked, no timer interrupt runs. Recursive.
  virtual void LockInterrupts() = 0;
  virtual void UnlockInterrupts() = 0;

  // The speaker's gate or frequency changed (the sound output may want to
  // know at once rather than at its next buffer). Optional.
  virtual void SpeakerChanged() {}

  // Long work on the program's side (an archive's headers walked, an entry
  // unpacked) calls this between its steps. A host whose program shares one
  // thread with the front end's events (the web page) lets them run here
  // every few milliseconds, taking nothing into the machine: keys that come
  // meanwhile stay queued for the program's next wait. Elsewhere it does
  // nothing.
  virtual void GiveWay() {}
};

}  // namespace zl
