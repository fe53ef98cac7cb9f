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

// --- The page ---------------------------------------------------------------------

void WebHost::QueueKey(std::optional<KeyWord> word, uint8_t makeCode) {
  events_.push_back(Event{Event::Kind::kKey, word, makeCode, {}});
}

void WebHost::QueueRelease(uint8_t makeCode) { events_.push_back(Event{Event::Kind::kRelease, std::nullopt, makeCode, {}}); }

void WebHost::QueueBreak() { events_.push_back(Event{Event::Kind::kBreak, std::nullopt, 0, {}}); }

void WebHost::QueueClick(MouseClick click) { events_.push_back(Event{Event::Kind::kClick, std::nullopt, 0, click}); }

void WebHost::QueueHeldKey(KeyWord word, uint8_t makeCode, int words, int frames) {
  Event e{Event::Kind::kHeld, word, makeCode, {}};
  e.words = words;
  e.frames = frames;
  events_.push_back(e);
}

void WebHost::CountWheelFrame() {
  // Once a frame, however the program got there; the first one counts even
  // in the frame the hold began in.
  if (!wheel_) return;
  const uint64_t f = FrameAtUs(NowUs());
  if (f != wheel_->lastFrame) {
    wheel_->lastFrame = f;
    --wheel_->framesLeft;
  }
}

void WebHost::EndWheel() {
  if (!wheel_ || !machine_) return;
  machine_->keyboard.SetPort60(uint8_t(wheel_->make | 0x80));
  wheel_.reset();
}

// --- The program ------------------------------------------------------------------

void WebHost::Drain() {
  if (!machine_) return;
  while (!events_.empty()) {
    const Event e = events_.front();
    events_.pop_front();
    switch (e.kind) {
      case Event::Kind::kKey:
        if (e.scan != 0) {
          wheel_.reset();  // the port shows the new key from now on
          machine_->keyboard.SetPort60(e.scan);
        }
        if (e.word) machine_->keyboard.Push(*e.word);
        break;
      case Event::Kind::kRelease:
        if (e.scan != 0) {
          wheel_.reset();
          machine_->keyboard.SetPort60(uint8_t(e.scan | 0x80));
        }
        break;
      case Event::Kind::kHeld:
        if (wheel_ && wheel_->make == e.scan) {
          wheel_->framesLeft += e.frames;
        } else {
          EndWheel();
          machine_->keyboard.SetPort60(e.scan);
          wheel_ = WheelHold{e.scan, e.frames, std::nullopt};
        }
        for (int i = 0; i < e.words; ++i) machine_->keyboard.Push(*e.word);
        break;
      case Event::Kind::kBreak:
        machine_->UserBreak();
        break;
      case Event::Kind::kClick:
        if (machine_->mouseHandler) machine_->mouseHandler(e.click);
        break;
    }
  }
  if (wheel_ && wheel_->framesLeft <= 0) EndWheel();
}

void WebHost::CheckExit() {
  if (exitCode_ && !exitThrown_) {
    exitThrown_ = true;
    throw ProgramExit{*exitCode_, {}};
  }
}

void WebHost::Block(std::optional<uint64_t> deadlineUs) {
  if (!events_.empty() || (exitCode_ && !exitThrown_)) return;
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
  zl_page_wait(timeoutMs);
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
    EndWheel();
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
