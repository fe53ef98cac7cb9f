// The host of the interactive front ends (window and terminal): the program
// runs on a thread of its own in the blocking style, the front end keeps the
// main thread for its events and its output.
//
// Only the program thread touches the machine outside the timer interrupt.
// The front end never reaches into it: it queues what the user does (key
// words, port 0x60 scan codes, a user break) and the program thread moves
// them into the machine whenever it enters one of the Host calls, which is
// the moment a PC program would notice them too. In the other direction the
// program thread publishes a copy of the display state (page + VGA) once per
// displayed frame, the first time it waits after the frame began; the front
// end renders that copy outside any lock the program needs.
//
// Every wait sleeps on one condition variable against the steady clock:
// a sleep until its deadline, a retrace wait until the computed retrace
// time, a key wait until the front end queues something. The retrace signal
// is arithmetic on the clock (70.086 frames a second from the host's start),
// so pacing needs no ticking thread.
//
// Pausing (the front end's help panel): while paused the program is held in
// whichever Host call it is in or enters next, and the machine's clock
// stands: NowUs, the retrace and every deadline are in host time, which is
// the steady clock less the time spent paused.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "frontends/common/input_queue.h"
#include "machine/host.h"
#include "machine/machine.h"
#include "render/frame.h"

namespace zl {

// Frame timing of the 400-line VGA text modes: 31.469 kHz line rate, 449
// lines a frame (70.086 Hz), of which 400 are shown; the rest is blanking,
// which we report as the retrace signal.
struct RetraceTiming {
  static constexpr int64_t kFrameNs = 14'268'185;  // 1e9 / 70.086
  static constexpr int64_t kRetraceNs = kFrameNs * 49 / 449;
};

// Something that hands the program keys on demand (a key script): asked on
// the program thread, with the machine, whenever the program waits for or
// tests for a key and the keyboard buffer is empty. It may also act on the
// machine (a user break, a snapshot, a hold). Returns false once it has
// nothing more to give; from then on input comes from the user only.
class KeyFeeder {
 public:
  virtual ~KeyFeeder() = default;
  virtual bool Feed(Machine& m) = 0;
};

class ThreadedHost final : public Host {
 public:
  using Clock = std::chrono::steady_clock;

  ThreadedHost();
  ~ThreadedHost() override;
  ThreadedHost(const ThreadedHost&) = delete;
  ThreadedHost& operator=(const ThreadedHost&) = delete;

  // The machine whose keyboard the queued input goes to. Set before the
  // program starts; the host never touches it from another thread.
  void Attach(Machine& m) { machine_ = &m; }
  void SetFeeder(KeyFeeder* feeder) { feeder_ = feeder; }
  // Called on the program thread right after a snapshot is published (to
  // wake the front end's event loop). Must not block.
  void SetPublishListener(std::function<void()> listener) { onPublish_ = std::move(listener); }

  // --- Host (program thread) -------------------------------------------------
  uint64_t NowUs() override;
  void SleepMs(uint32_t ms) override;
  bool RetraceActive() override;
  void WaitRetrace(bool active) override;
  void WaitForKey() override;
  void PollInput() override;
  void LockInterrupts() override { interrupts_.lock(); }
  void UnlockInterrupts() override { interrupts_.unlock(); }

  // --- Front-end side (any thread) -------------------------------------------
  // A key press as the keyboard interrupt handles it: port 0x60 takes the
  // make code (when the key has one), and the key word, if any, is queued.
  void QueueKey(std::optional<KeyWord> word, uint8_t makeCode);
  // A key release: port 0x60 takes the break code (make code | 0x80).
  void QueueRelease(uint8_t makeCode);
  // Ctrl-Break: the machine's UserBreak (queues 0x0000, calls vector 1Bh).
  void QueueBreak();
  // A key held for a number of displayed frames (a mouse wheel's notch):
  // `words` copies of the key word are queued, port 0x60 takes the make
  // code, and the break code follows once the program has waited for
  // `frames` retraces, or when it waits for a key with none queued, or at
  // the next other key. A second hold of the same key adds to the first.
  void QueueHeldKey(KeyWord word, uint8_t makeCode, int words, int frames);
  // A left-button press on the screen's cell (column, row): handed to the
  // machine's mouse handler, if the program has one.
  void QueueClick(MouseClick click);
  // Holds the program and its clock (true) or lets them go on (false).
  void SetPaused(bool paused);
  // The program's status as of the last published frame.
  ProgramStatus TakeStatus() const;
  // Ends the program: its next Host wait (or the one it is in) throws
  // ProgramExit with `code`. The first request wins.
  void RequestExit(int code);
  // Copies the newest published display state into `out` when it is newer
  // than `seen`; returns whether it was. `seen` is updated.
  bool TakeSnapshot(DisplaySnapshot& out, uint64_t& seen);
  // Program thread (a key script's hold): port 0x60 gets the break code of
  // `makeCode` once `ms` milliseconds have passed.
  void ReleaseAfter(uint8_t makeCode, uint32_t ms);
  // Publishes the current state now (the program has ended and will not wait
  // again). Program thread only.
  void PublishFinal();

  // The interrupt lock the timer interrupt is run under.
  std::recursive_mutex& interruptMutex() { return interrupts_; }
  // The steady-clock moment at which host time reaches `us` microseconds
  // (as things stand: a pause later moves it).
  Clock::time_point RealTimeAtUs(uint64_t us) const;
  // Frame number at host time `t` (frame 0 begins at the host's start).
  uint64_t FrameAt(Clock::time_point t) const;
  Clock::time_point FrameStart(uint64_t frame) const;

 private:
  // All below with mu_ held.
  // Host time: the steady clock less the time spent paused (standing still
  // while paused); and the steady-clock moment of a host time.
  Clock::time_point HostNowLocked() const;
  // Paused, and not told to end: an ending program (and its exit hooks)
  // runs on, clock and all.
  bool PausedLocked() const { return paused_ && !exitCode_; }
  Clock::time_point ToReal(Clock::time_point host) const { return host + pausedTotal_; }
  void DrainLocked(std::unique_lock<std::mutex>& lock);
  // A wheel hold is over: port 0x60 takes its break code.
  void EndPausedLocked();
  void CountWheelFrameLocked();
  void PublishLocked();
  void CheckExitLocked();
  // Sleeps until `deadline` or a notification; publishes a pending frame
  // first and wakes at the next frame start if one is owed.
  void BlockLocked(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> deadline);
  // The program got control back: what it shows may change.
  void Returning() { ranSincePublish_ = true; }
  bool FeedLocked(std::unique_lock<std::mutex>& lock);

  const Clock::time_point start_;
  Machine* machine_ = nullptr;
  KeyFeeder* feeder_ = nullptr;
  bool feederDone_ = false;
  std::function<void()> onPublish_;

  std::recursive_mutex interrupts_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  InputQueue input_;
  struct PendingRelease {
    uint8_t make;
    Clock::time_point at;
  };
  std::optional<PendingRelease> scriptRelease_;
  bool paused_ = false;
  Clock::time_point pausedAt_{};
  Clock::duration pausedTotal_{};
  ProgramStatus publishedStatus_;
  std::optional<int> exitCode_;
  bool exitThrown_ = false;
  // Consecutive PollInput calls with no other Host call between: a program
  // looping on "is a key waiting?" is put to sleep until input or the next
  // frame from the second call on, so the loop costs no processor.
  int pollRun_ = 0;
  bool ranSincePublish_ = true;
  std::optional<uint64_t> lastPublishedFrame_;
  uint64_t publishCount_ = 0;
  DisplaySnapshot published_;
};

}  // namespace zl
