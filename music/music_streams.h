// Captures and tracker modules as music streams for a program to attach to
// its machine (m.stream): they play on, from their loop points, until they
// are detached.
#pragma once

#include <algorithm>
#include <memory>

#include "machine/music_stream.h"
#include "music/capture.h"
#include "music/tracker.h"
#include "opl/opl2.h"

namespace zl::music {

// A capture on an OPL2 of its own, at the chip's rate.
class CaptureStream final : public MusicStream {
 public:
  explicit CaptureStream(Capture capture) : capture_(std::move(capture)), player_(capture_, chip_, true) {}
  int channels() const override { return 1; }
  uint32_t fixedRate() const override { return kCaptureRate; }
  void Render(int16_t* out, size_t frames, uint32_t) override {
    const size_t got = player_.Render(out, frames);
    std::fill(out + got, out + frames, int16_t(0));
  }

 private:
  Capture capture_;
  opl::Opl2 chip_;
  CapturePlayer player_;
};

// A tracker module through libopenmpt, in stereo at the rate asked.
class TrackerStream final : public MusicStream {
 public:
  explicit TrackerStream(std::unique_ptr<TrackerModule> module) : module_(std::move(module)) {
    module_->SetLooping(true);
  }
  int channels() const override { return 2; }
  uint32_t fixedRate() const override { return 0; }
  void Render(int16_t* out, size_t frames, uint32_t rate) override {
    const size_t got = module_->Render(rate, out, frames);
    std::fill(out + 2 * got, out + 2 * frames, int16_t(0));
  }

 private:
  std::unique_ptr<TrackerModule> module_;
};

}  // namespace zl::music
