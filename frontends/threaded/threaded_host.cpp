#include "frontends/threaded/threaded_host.h"

#include <algorithm>

namespace zl {

ThreadedHost::ThreadedHost() : start_(Clock::now()) {}
ThreadedHost::~ThreadedHost() = default;

ThreadedHost::Clock::time_point ThreadedHost::HostNowLocked() const {
  return (PausedLocked() ? pausedAt_ : Clock::now()) - pausedTotal_;
}

uint64_t ThreadedHost::NowUs() {
  std::lock_guard lock(mu_);
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(HostNowLocked() - start_).count());
}

ThreadedHost::Clock::time_point ThreadedHost::RealTimeAtUs(uint64_t us) const {
  std::lock_guard lock(mu_);
  // While paused, as if the pause ended now.
  const auto pausedSoFar = PausedLocked() ? Clock::now() - pausedAt_ : Clock::duration{};
  return ToReal(start_ + std::chrono::microseconds(us)) + pausedSoFar;
}

uint64_t ThreadedHost::FrameAt(Clock::time_point t) const {
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t - start_).count();
  return ns <= 0 ? 0 : uint64_t(ns / RetraceTiming::kFrameNs);
}

ThreadedHost::Clock::time_point ThreadedHost::FrameStart(uint64_t frame) const {
  return start_ + std::chrono::nanoseconds(int64_t(frame) * RetraceTiming::kFrameNs);
}

bool ThreadedHost::RetraceActive() {
  std::unique_lock lock(mu_);
  const auto now = HostNowLocked();
  return now - FrameStart(FrameAt(now)) < std::chrono::nanoseconds(RetraceTiming::kRetraceNs);
}

// --- Front-end side -----------------------------------------------------------

void ThreadedHost::QueueKey(std::optional<KeyWord> word, uint8_t makeCode) {
  {
    std::lock_guard lock(mu_);
    input_.Key(word, makeCode);
  }
  cv_.notify_all();
}

void ThreadedHost::QueueRelease(uint8_t makeCode) {
  {
    std::lock_guard lock(mu_);
    input_.Release(makeCode);
  }
  cv_.notify_all();
}

void ThreadedHost::QueueBreak() {
  {
    std::lock_guard lock(mu_);
    input_.Break();
  }
  cv_.notify_all();
}

void ThreadedHost::QueueHeldKey(KeyWord word, uint8_t makeCode, int words, int frames) {
  {
    std::lock_guard lock(mu_);
    input_.HeldKey(word, makeCode, words, frames);
  }
  cv_.notify_all();
}

void ThreadedHost::QueueClick(MouseClick click) {
  {
    std::lock_guard lock(mu_);
    input_.Click(click);
  }
  cv_.notify_all();
}

void ThreadedHost::SetPaused(bool paused) {
  {
    std::lock_guard lock(mu_);
    if (paused == paused_) return;
    if (paused) {
      pausedAt_ = Clock::now();
    } else if (!exitCode_) {
      // (Once told to end, the clock already runs on from the pause.)
      pausedTotal_ += Clock::now() - pausedAt_;
    }
    paused_ = paused;
  }
  cv_.notify_all();
}

ProgramStatus ThreadedHost::TakeStatus() const {
  std::lock_guard lock(mu_);
  return publishedStatus_;
}

void ThreadedHost::RequestExit(int code) {
  {
    std::lock_guard lock(mu_);
    if (!exitCode_) exitCode_ = code;
  }
  cv_.notify_all();
}

bool ThreadedHost::TakeSnapshot(DisplaySnapshot& out, uint64_t& seen) {
  std::lock_guard lock(mu_);
  if (publishCount_ == seen) return false;
  out = published_;
  seen = publishCount_;
  return true;
}

void ThreadedHost::PublishFinal() {
  std::lock_guard lock(mu_);
  PublishLocked();
}

// --- Program side ---------------------------------------------------------------

void ThreadedHost::ReleaseAfter(uint8_t makeCode, uint32_t ms) {
  std::lock_guard lock(mu_);
  scriptRelease_ = PendingRelease{makeCode, HostNowLocked() + std::chrono::milliseconds(ms)};
}

void ThreadedHost::CountWheelFrameLocked() { input_.CountRetrace(FrameAt(HostNowLocked())); }

void ThreadedHost::EndPausedLocked() {
  if (machine_) input_.EndHold(*machine_);
}

void ThreadedHost::DrainLocked(std::unique_lock<std::mutex>&) {
  if (!machine_) return;
  if (scriptRelease_ && HostNowLocked() >= scriptRelease_->at) {
    if (scriptRelease_->make != 0) machine_->keyboard.SetPort60(uint8_t(scriptRelease_->make | 0x80));
    scriptRelease_.reset();
  }
  input_.Drain(*machine_);
}

void ThreadedHost::PublishLocked() {
  if (!machine_) return;
  const uint64_t frame = FrameAt(HostNowLocked());
  publishedStatus_ = machine_->status;
  published_.page = machine_->page;
  published_.vga = machine_->vga;
  published_.timeUs =
      uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(FrameStart(frame) - start_).count());
  lastPublishedFrame_ = frame;
  ranSincePublish_ = false;
  ++publishCount_;
  if (onPublish_) onPublish_();
}

void ThreadedHost::CheckExitLocked() {
  // Thrown once: the exit hooks that run while the program unwinds may wait
  // too, and must be let finish.
  if (exitCode_ && !exitThrown_) {
    exitThrown_ = true;
    throw ProgramExit{*exitCode_, {}};
  }
}

void ThreadedHost::BlockLocked(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> deadline) {
  if (PausedLocked()) {
    // Held until the pause ends (or the program is told to end).
    cv_.wait(lock);
    return;
  }
  const auto now = HostNowLocked();
  const uint64_t frame = FrameAt(now);
  if (ranSincePublish_ && (!lastPublishedFrame_ || *lastPublishedFrame_ < frame)) PublishLocked();
  // Still owing this frame's picture (the program already published one in
  // this frame and has changed things since): wake at the next frame to
  // publish it, if nothing else wakes us first.
  std::optional<Clock::time_point> wake = deadline;
  auto earliest = [&wake](Clock::time_point t) { wake = wake ? std::min(*wake, t) : t; };
  if (ranSincePublish_) earliest(FrameStart(frame + 1));
  if (scriptRelease_) earliest(scriptRelease_->at);
  if (!input_.empty() || (exitCode_ && !exitThrown_)) return;
  if (wake) {
    cv_.wait_until(lock, ToReal(*wake));
  } else {
    cv_.wait(lock);
  }
}

bool ThreadedHost::FeedLocked(std::unique_lock<std::mutex>& lock) {
  if (!feeder_ || feederDone_ || !machine_) return false;
  // While a scripted key is held, the script stands still: the next item
  // comes once the hold is over, as on the headless runner.
  if (scriptRelease_) return false;
  // The feeder may call back into the host (a scripted wait sleeps through
  // SleepMs), so it runs without our lock.
  lock.unlock();
  bool more = false;
  try {
    more = feeder_->Feed(*machine_);
  } catch (...) {
    lock.lock();
    throw;
  }
  lock.lock();
  if (!more) feederDone_ = true;
  return more;
}

void ThreadedHost::SleepMs(uint32_t ms) {
  std::unique_lock lock(mu_);
  pollRun_ = 0;
  const auto deadline = HostNowLocked() + std::chrono::milliseconds(ms);
  for (;;) {
    CheckExitLocked();
    DrainLocked(lock);
    if (!PausedLocked() && HostNowLocked() >= deadline) break;
    BlockLocked(lock, deadline);
  }
  Returning();
}

void ThreadedHost::WaitRetrace(bool active) {
  std::unique_lock lock(mu_);
  pollRun_ = 0;
  while (PausedLocked()) {
    CheckExitLocked();
    BlockLocked(lock, std::nullopt);
  }
  const auto now = HostNowLocked();
  const uint64_t frame = FrameAt(now);
  const auto retraceEnd = FrameStart(frame) + std::chrono::nanoseconds(RetraceTiming::kRetraceNs);
  const bool inRetrace = now < retraceEnd;
  if (inRetrace == active) {
    if (active) CountWheelFrameLocked();
    Returning();
    return;
  }
  // Waiting for the start of the next retrace or the end of this one. Once
  // that moment has passed the wait is over even if the thread woke late and
  // the signal has moved on: a late wake-up must not cost a whole frame.
  const auto deadline = active ? FrameStart(frame + 1) : retraceEnd;
  for (;;) {
    CheckExitLocked();
    DrainLocked(lock);
    if (!PausedLocked() && HostNowLocked() >= deadline) break;
    BlockLocked(lock, deadline);
  }
  if (active) CountWheelFrameLocked();
  Returning();
}

void ThreadedHost::WaitForKey() {
  std::unique_lock lock(mu_);
  pollRun_ = 0;
  for (;;) {
    CheckExitLocked();
    DrainLocked(lock);
    if (PausedLocked()) {
      BlockLocked(lock, std::nullopt);
      continue;
    }
    if (!machine_ || !machine_->keyboard.Empty()) break;
    // Waiting with nothing queued: a wheel's hold is over.
    EndPausedLocked();
    if (FeedLocked(lock)) continue;
    BlockLocked(lock, std::nullopt);
  }
  Returning();
}

void ThreadedHost::PollInput() {
  std::unique_lock lock(mu_);
  CheckExitLocked();
  while (PausedLocked()) {
    BlockLocked(lock, std::nullopt);
    CheckExitLocked();
  }
  DrainLocked(lock);
  if (machine_ && machine_->keyboard.Empty()) FeedLocked(lock);
  if (machine_ && machine_->keyboard.Empty() && ++pollRun_ >= 2) {
    // A polling loop: sleep until input comes or the next frame begins.
    const auto next = FrameStart(FrameAt(HostNowLocked()) + 1);
    BlockLocked(lock, next);
    CheckExitLocked();
    DrainLocked(lock);
  }
  Returning();
}

}  // namespace zl
