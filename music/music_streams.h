// Captures and tracker modules as music streams for a program to attach to
// its machine (m.stream): they play on, from their loop points, until they
// are detached.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "machine/music_stream.h"
#include "music/capture.h"
#include "music/tracker.h"
#include "opl/meter.h"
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
    const auto amps = opl::ChannelAmplitudes(chip_);
    for (size_t c = 0; c < peaks_.size(); ++c) {
      peaks_[c] = std::max(peaks_[c], uint8_t(std::min<uint32_t>(255, uint32_t(amps[c]) * 255u / 8168u)));
    }
  }
  std::array<uint8_t, 9> Levels() override { return std::exchange(peaks_, {}); }

 private:
  std::array<uint8_t, 9> peaks_{};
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
  std::array<uint8_t, 9> Levels() override {
    std::array<uint8_t, 9> l{};
    for (int c = 0; c < 9; ++c) l[size_t(c)] = uint8_t(std::clamp(module_->ChannelLevel(c), 0.0f, 1.0f) * 255.0f);
    return l;
  }

 private:
  std::unique_ptr<TrackerModule> module_;
};

// A tracker module or a capture opened as a stream, with what a program
// shows of it.
struct StreamMusic {
  std::shared_ptr<MusicStream> stream;
  std::string title;    // may be empty
  std::string author;
  std::string format;   // "ProTracker MOD (M.K.)", "DRO 2.0 capture"
  std::string message;  // the tracker's message text, a capture's notes
};

// A tracker module as a stream (where tracker modules are played: desktop
// builds; the web page's refuses them).
std::optional<StreamMusic> OpenTrackerMusic(std::span<const uint8_t> bytes, std::string& error);

// A capture by its name or signature, else a tracker module; nothing with a
// one-line reason in `error` for what cannot be played.
// `imfRate`: an IMF capture's ticks a second, instead of its name's.
std::optional<StreamMusic> OpenStreamMusic(std::string_view name, std::span<const uint8_t> bytes, std::string& error,
                                           std::optional<uint32_t> imfRate = std::nullopt);

}  // namespace zl::music
