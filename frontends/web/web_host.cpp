#include "frontends/web/web_host.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>

#include "frontends/web/page.h"
#include "render/frame.h"

namespace zl {

namespace {
// The retrace: the 49 of the 449 lines of a frame that are not shown.
constexpr uint64_t kRetraceUs = FrameStartUs(1) * 49 / 449;
}  // namespace

WebHost::WebHost() : startMs_(emscripten_get_now()) {}

template <typename Suspend>
void WebHost::Suspended(Suspend suspend) {
  suspended_ = true;
  suspend();
  suspended_ = false;
  turnEndUs_ = NowUs();
}

void WebHost::GiveWay() {
  // From a callback of the page (a timer tick while the program waits) there
  // is nothing to give way to.
  if (suspended_ || NowUs() - turnEndUs_ < kTurnEveryUs) return;
  Suspended([] { zl_page_give_way(); });
}

uint64_t WebHost::NowUs() {
  const double ms = emscripten_get_now() - startMs_;
  return ms <= 0 ? 0 : uint64_t(ms * 1000.0);
}

bool WebHost::RetraceActive() {
  const uint64_t now = NowUs();
  return now - FrameStartUs(FrameAtUs(now)) < kRetraceUs;
}

void WebHost::UnlockInterrupts() {
  if (interruptLock_ > 0) --interruptLock_;
  if (interruptLock_ == 0 && heldTick_) {
    auto tick = std::move(heldTick_);
    heldTick_ = nullptr;
    tick();
  }
}

// --- The program ------------------------------------------------------------------

void WebHost::Drain() {
  if (machine_) input_.Drain(*machine_);
}

void WebHost::CountWheelFrame() { input_.CountRetrace(FrameAtUs(NowUs())); }

void WebHost::CheckExit() {
  if (exitCode_ && !exitThrown_) {
    exitThrown_ = true;
    throw ProgramExit{*exitCode_, {}};
  }
}

void WebHost::Block(std::optional<uint64_t> deadlineUs) {
  if (!input_.empty() || (exitCode_ && !exitThrown_)) return;
  if (ranSinceBlock_) {
    zl_page_want_frame();
    ranSinceBlock_ = false;
  }
  int timeoutMs = -1;
  if (deadlineUs) {
    const uint64_t now = NowUs();
    // Rounded up: waking a little late is harmless, waking early costs
    // another round through the event loop.
    timeoutMs = *deadlineUs <= now ? 0 : int((*deadlineUs - now + 999) / 1000);
  }
  Suspended([timeoutMs] { zl_page_wait(timeoutMs); });
}

void WebHost::SleepMs(uint32_t ms) {
  pollRun_ = 0;
  const uint64_t deadline = NowUs() + uint64_t(ms) * 1000;
  for (;;) {
    CheckExit();
    Drain();
    if (NowUs() >= deadline) break;
    Block(deadline);
  }
  Returning();
}

void WebHost::WaitRetrace(bool active) {
  pollRun_ = 0;
  const uint64_t now = NowUs();
  const uint64_t frame = FrameAtUs(now);
  const uint64_t retraceEnd = FrameStartUs(frame) + kRetraceUs;
  if ((now < retraceEnd) == active) {
    if (active) CountWheelFrame();
    Returning();
    return;
  }
  // The start of the next retrace or the end of this one; once that moment
  // has passed the wait is over, even if the page woke us late.
  const uint64_t deadline = active ? FrameStartUs(frame + 1) : retraceEnd;
  for (;;) {
    CheckExit();
    Drain();
    if (NowUs() >= deadline) break;
    Block(deadline);
  }
  if (active) CountWheelFrame();
  Returning();
}

void WebHost::WaitForKey() {
  pollRun_ = 0;
  for (;;) {
    CheckExit();
    Drain();
    if (!machine_ || !machine_->keyboard.Empty()) break;
    // Waiting with nothing queued: a wheel's hold is over.
    input_.EndHold(*machine_);
    waitingForInput_ = true;
    Block(std::nullopt);
    waitingForInput_ = false;
  }
  Returning();
}

void WebHost::PollInput() {
  CheckExit();
  Drain();
  if (machine_ && machine_->keyboard.Empty() && ++pollRun_ >= 2) {
    // A polling loop: suspend until input comes or the next frame begins.
    waitingForInput_ = true;
    Block(FrameStartUs(FrameAtUs(NowUs()) + 1));
    waitingForInput_ = false;
    Drain();
  }
  Returning();
}

}  // namespace zl
