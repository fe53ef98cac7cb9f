#include "frontends/headless/headless.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "frontends/headless/recorder.h"
#include "render/frame.h"

namespace zl {

namespace {
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
}

HeadlessHost::HeadlessHost(const FrontendConfig& config) : config_(config), player_(config.keys, config.startDir) {}

// --- Time -------------------------------------------------------------------------

void HeadlessHost::CheckTimerRate() {
  const uint16_t d = m_->pit.divisor0();
  if (rateKnown_ && d == divisor_) return;
  rateKnown_ = true;
  divisor_ = d;
  rate_ = m_->pit.Counter0Rate();
  epochUs_ = now_;
  nextTick_ = 1;
}

uint64_t HeadlessHost::NextTickUs() const {
  return epochUs_ + rate_.TimeOf(nextTick_ - 1, 1'000'000);
}

void HeadlessHost::FireTick() {
  ++ticksFired_;
  // The handler runs "with interrupts disabled": a guard it takes does not
  // let a held tick in underneath it.
  ++interruptLock_;
  try {
    m_->TimerInterrupt();
  } catch (...) {
    --interruptLock_;
    throw;
  }
  --interruptLock_;
}

void HeadlessHost::AdvanceTo(uint64_t us) {
  if (m_ == nullptr) {
    now_ = std::max(now_, us);
    return;
  }
  const bool recorderTicks = recorder_ && recorder_->runsTicks();
  for (;;) {
    CheckTimerRate();
    const uint64_t tick = recorderTicks ? kNever : NextTickUs();
    const uint64_t release = hold_ ? hold_->releaseUs : kNever;
    const uint64_t event = std::min(tick, release);
    if (event > us) break;
    if (recorder_) recorder_->AdvanceTo(std::max(now_, event));
    now_ = std::max(now_, event);
    if (release <= tick) {
      m_->keyboard.SetPort60(uint8_t(hold_->makeCode | 0x80));
      hold_.reset();
      continue;
    }
    ++nextTick_;
    if (interruptLock_ > 0) {
      tickHeld_ = true;
    } else {
      FireTick();
    }
  }
  if (recorder_) recorder_->AdvanceTo(std::max(now_, us));
  now_ = std::max(now_, us);
}

void HeadlessHost::UnlockInterrupts() {
  if (interruptLock_ > 0) --interruptLock_;
  if (interruptLock_ == 0 && tickHeld_ && m_ != nullptr) {
    tickHeld_ = false;
    FireTick();
  }
}

void HeadlessHost::SleepMs(uint32_t ms) { AdvanceTo(now_ + uint64_t(ms) * 1000); }

bool HeadlessHost::InRetrace(uint64_t us) const { return us - FrameStartUs(FrameAtUs(us)) < kRetraceUs; }

bool HeadlessHost::RetraceActive() {
  AdvanceTo(now_ + 1);  // an input-port read takes about a microsecond
  return InRetrace(now_);
}

void HeadlessHost::WaitRetrace(bool active) {
  if (InRetrace(now_) == active) return;
  const uint64_t frameStart = FrameStartUs(FrameAtUs(now_));
  AdvanceTo(active ? FrameStartUs(FrameAtUs(now_) + 1) : frameStart + kRetraceUs);
}

// --- Keys -------------------------------------------------------------------------

void HeadlessHost::ScriptEnded() { throw ProgramExit{kKeyScriptEnded, "key script ended"}; }

void HeadlessHost::WaitForKey() {
  while (m_->keyboard.Empty()) {
    // A key still held: the next key comes after its release.
    if (hold_) {
      AdvanceTo(hold_->releaseUs);
      continue;
    }
    // The rest of a script's wait passes now.
    if (waitUntil_) {
      AdvanceTo(*waitUntil_);
      waitUntil_.reset();
      continue;
    }
    if (player_.FeedStep(*this) == ScriptPlayer::Fed::kEnd) ScriptEnded();
  }
}

void HeadlessHost::PollInput() {
  if (!m_->keyboard.Empty() || hold_) return;
  for (;;) {
    // While a script's wait lasts, a program that tests for keys goes on
    // with its work on the virtual clock (a drawing at a modem's speed
    // advances frame by frame, as on a real clock). One that tests again
    // without letting any time pass would never reach the wait's end: the
    // wait then passes at once.
    if (waitUntil_) {
      if (now_ < *waitUntil_ && now_ != pollWaitingAt_) {
        pollWaitingAt_ = now_;
        return;
      }
      AdvanceTo(*waitUntil_);
      waitUntil_.reset();
    }
    switch (player_.FeedStep(*this)) {
      case ScriptPlayer::Fed::kKey:
        return;
      case ScriptPlayer::Fed::kEnd:
        ScriptEnded();
      case ScriptPlayer::Fed::kWait:
        pollWaitingAt_ = kNever;
        break;
    }
  }
}

void HeadlessHost::PressKey(KeyWord key, uint8_t makeCode) {
  m_->keyboard.Push(key);
  // Pressed and let go before the program looks: the port shows the release.
  if (makeCode != 0) m_->keyboard.SetPort60(uint8_t(makeCode | 0x80));
}

void HeadlessHost::HoldKey(KeyWord key, uint8_t makeCode, uint32_t ms) {
  m_->keyboard.Push(key);
  if (makeCode != 0) {
    m_->keyboard.SetPort60(makeCode);
    hold_ = Hold{makeCode, now_ + uint64_t(ms) * 1000};
  } else if (ms > 0) {
    // No make code to show; the hold still takes its time before the next key.
    hold_ = Hold{0, now_ + uint64_t(ms) * 1000};
  }
}

void HeadlessHost::Break() { m_->UserBreak(); }

void HeadlessHost::Wait(uint32_t ms) { waitUntil_ = now_ + uint64_t(ms) * 1000; }

void HeadlessHost::Snap(const std::filesystem::path& path) {
  try {
    WriteSnapFile(path, m_->page);
  } catch (const std::exception& e) {
    throw ProgramExit{1, std::string("{snap}: ") + e.what()};
  }
}

void HeadlessHost::Shot(const std::filesystem::path& path) {
  try {
    WriteShotFile(path, m_->page, m_->vga, now_, config_.cellWidth);
  } catch (const std::exception& e) {
    throw ProgramExit{1, std::string("{shot}: ") + e.what()};
  }
}

// --- Front end --------------------------------------------------------------------

ProgramOutcome HeadlessFrontend::RunForOutcome(const ProgramMain& program) {
  HeadlessHost host(config_);
  auto machine = std::make_unique<Machine>(host);
  host.Attach(*machine);
  if (!config_.record) return RunProgram(*machine, program);
  // A recording: the file opens (and an encoder is found) before the run.
  const std::string name = config_.programName.empty() ? "headless" : config_.programName;
  std::unique_ptr<Recorder> recorder;
  try {
    recorder = std::make_unique<Recorder>(*machine, *config_.record, config_.cellWidth, name);
  } catch (const std::exception& e) {
    return {1, name + ": " + e.what()};
  }
  host.SetRecorder(recorder.get());
  ProgramOutcome outcome = RunProgram(*machine, program);
  host.SetRecorder(nullptr);
  try {
    recorder->Finish(host.NowUs());
  } catch (const std::exception& e) {
    return {1, name + ": " + e.what()};
  }
  return outcome;
}

int HeadlessFrontend::Run(const ProgramMain& program) {
  const ProgramOutcome outcome = RunForOutcome(program);
  if (!outcome.message.empty()) std::cerr << outcome.message << '\n';
  return outcome.code;
}

std::unique_ptr<Frontend> MakeHeadlessFrontend(const FrontendConfig& config) {
  return std::make_unique<HeadlessFrontend>(config);
}

}  // namespace zl
