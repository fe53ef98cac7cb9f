/*
 * Turns the movement of the virtual clock into a video: output frames that have come due are drawn
 * from the machine's page and VGA state and passed to VideoFile, and sound is rendered up to the
 * same time. The counts of frames and samples written so far mark the position in each track, so
 * every call carries on where the last one stopped. Finish brings both tracks to a common end and
 * closes the file.
 */
#include "frontends/headless/recorder.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "frontends/sound/engine.h"

namespace zl {

namespace {
// Sound is rendered in blocks of this many samples as the clock passes them.
constexpr uint64_t kSoundBlock = 512;
}  // namespace

Recorder::Recorder(Machine& m, const RecordConfig& config, int cellWidth, const std::string& programName)
    : m_(m),
      config_(config),
      cellWidth_(cellWidth == 8 ? 8 : 9),
      programName_(programName),
      limitUs_(uint64_t(std::llround(config.seconds * 1e6))) {
  VideoSettings video;
  video.width = kTextColumns * cellWidth_;
  video.height = 400;
  if (config.fps > 0) {
    video.rateNum = config.fps;
    video.rateDen = 1;
  } else {
    video.rateNum = int(kFramesPerThousandSeconds);
    video.rateDen = 1000;
  }
  video.sound = !config.mute;
  video.sampleRate = int(kSampleRate);
  video_ = std::make_unique<VideoFile>(config.path, video);
  if (!config.mute) {
    // The sound output's engine, as behind a device at this rate.
    engine_ = std::make_unique<sound::Engine>(
        m_, sound::MakeOpl2Chip(), nullptr, sound::EngineConfig{.outputRate = kSampleRate, .blockDc = true});
    m_.opl.Attach(engine_.get());
  }
}

Recorder::~Recorder() {
  // Another sink may have been attached since; only this recorder's own engine, about to be
  // destroyed, is taken off the chip.
  if (engine_ && m_.opl.sink() == engine_.get()) m_.opl.Attach(nullptr);
}

// Rounds up, so a frame is not taken before its time: at 30 frames a second, frame 1 falls at
// (1000000 + 29) / 30 = 33334 us.
uint64_t Recorder::OutputFrameUs(int64_t frame) const {
  if (config_.fps <= 0) return FrameStartUs(uint64_t(frame));
  return (uint64_t(frame) * 1'000'000u + uint64_t(config_.fps) - 1) / uint64_t(config_.fps);
}

void Recorder::CaptureFrame(uint64_t us) {
  // The display frame on view at this time, drawn from the state as it is.
  const uint64_t displayFrame = FrameAtUs(us);
  const bool blinks = AnythingBlinks(m_.page, m_.vga);
  // With nothing blinking the phase stays -1, so a change of blink phase alone forces no redraw.
  const int phase = blinks ? BlinkPhaseOf(displayFrame) : -1;
  const bool same = frames_ > 0 && phase == lastPhase_ && m_.page.bytes() == lastPage_.bytes() &&
                    std::memcmp(&m_.vga, &lastVga_, sizeof(VgaState)) == 0;
  if (!same) {
    RenderFrame(m_.page, m_.vga, FrameStartUs(displayFrame), FrameOptions{cellWidth_}, frame_);
    lastPage_ = m_.page;
    lastVga_ = m_.vga;
    lastPhase_ = phase;
  }
  video_->AddFrame(frame_.rgba, same);
  ++frames_;
}

void Recorder::SoundTo(uint64_t us, bool exact) {
  if (!engine_) return;
  const uint64_t target = us * kSampleRate / 1'000'000u;
  // Without `exact`, fewer than 512 missing samples wait for a later call: at 10000 us the target
  // is 480 and nothing is rendered, at 20000 us all 960 are.
  while (samples_ < target && (exact || target - samples_ >= kSoundBlock)) {
    const uint64_t n = std::min<uint64_t>(target - samples_, 4096);
    soundBuffer_.resize(size_t(n));
    engine_->Render(soundBuffer_.data(), size_t(n));
    video_->AddSamples(soundBuffer_);
    samples_ += n;
  }
}

void Recorder::AdvanceTo(uint64_t us) {
  const bool ends = us >= limitUs_;
  const uint64_t to = ends ? limitUs_ : us;
  // A frame due exactly at the limit is left out: one second at 30 frames a second holds frames 0
  // to 29.
  while (OutputFrameUs(frames_) <= to && !(ends && OutputFrameUs(frames_) >= limitUs_)) {
    SoundTo(OutputFrameUs(frames_), false);
    CaptureFrame(OutputFrameUs(frames_));
  }
  SoundTo(to, false);
  if (ends) {
    std::ostringstream notice;
    notice << programName_ << ": the recording stops at " << config_.seconds << " seconds";
    throw ProgramExit{0, notice.str()};
  }
}

void Recorder::Finish(uint64_t us) {
  us = std::min(us, limitUs_);
  while (frames_ == 0 || OutputFrameUs(frames_) <= us) {
    if (frames_ > 0 && OutputFrameUs(frames_) >= limitUs_) break;
    SoundTo(OutputFrameUs(frames_), false);
    CaptureFrame(OutputFrameUs(frames_));
  }
  // The sound track as long as the pictures: to the end of the last frame.
  SoundTo(OutputFrameUs(frames_), true);
  video_->Finish();
}

}  // namespace zl
