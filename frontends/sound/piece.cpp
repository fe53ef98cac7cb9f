#include "frontends/sound/piece.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "frontends/sound/chip.h"
#include "frontends/sound/offline.h"
#include "frontends/sound/resampler.h"
#include "machine/machine.h"
#include "music/capture.h"
#include "music/rad_module.h"
#include "music/rad_pass.h"
#include "music/rad_player.h"
#include "music/tracker.h"
#include "opl/meter.h"
#include "opl/opl2.h"
#include "opl/trace.h"

namespace zl::sound {

namespace {

int16_t Clamp(float x) { return int16_t(std::clamp<long>(std::lrint(x), -32768, 32767)); }

uint8_t ChipLevel(uint16_t amplitude) { return uint8_t(std::min<uint32_t>(255, uint32_t(amplitude) * 255u / 8168u)); }

// Frames at `rate` in `samples` chip samples.
uint64_t FramesOf(uint64_t samples, uint32_t rate) {
  return samples / kChipRate * rate + samples % kChipRate * rate / kChipRate;
}

std::string Clock(double seconds) {
  const auto s = uint64_t(seconds);
  char b[32];
  std::snprintf(b, sizeof b, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                static_cast<unsigned long long>(s % 60));
  return b;
}

// Output left of a pass played once: none past its end, all of it when looped
// or of unknown length.
size_t Allow(std::optional<uint64_t> end, uint64_t done, size_t frames) {
  if (!end) return frames;
  return size_t(std::min<uint64_t>(frames, *end > done ? *end - done : 0));
}

class RadPiece final : public Piece {
 public:
  RadPiece(std::span<const uint8_t> bytes, uint32_t rate, bool loop)
      : bytes_(bytes.begin(), bytes.end()), machine_(host_), renderer_(machine_, rate), player_(machine_), rate_(rate) {
    info_.kind = PieceKind::kRad;
    info_.format = "RAD v1.0";
    info_.chip = "YM3812 (OPL2)";
    if (const auto layout = CheckRadModule(bytes_).layout; layout && (layout->flags & 0x80)) {
      info_.message.assign(bytes_.begin() + std::ptrdiff_t(layout->description),
                           bytes_.begin() + std::ptrdiff_t(layout->description + layout->descriptionLength));
    }
    if (const auto pass = FindRadPass(bytes_)) {
      info_.seconds = double(pass->ticks) / 50;
      info_.loopSeconds = double(pass->loopTick - 1) / 50;
      if (!loop) end_ = FramesOf(uint64_t(pass->ticks) * kChipRate / 50, rate);
    }
    player_.RadInstall(1);
    accepted_ = player_.RadInitModule(bytes_) == RadPlayer::kAccepted;
  }
  ~RadPiece() override { player_.RadRemove(); }
  bool accepted() const { return accepted_; }

  const PieceInfo& info() const override { return info_; }
  int channels() const override { return 1; }
  uint32_t rate() const override { return rate_; }
  size_t Render(int16_t* out, size_t frames) override {
    const size_t n = Allow(end_, done_, frames);
    renderer_.Render(out, n);
    done_ += n;
    return n;
  }
  std::array<uint8_t, 9> Levels() override { return renderer_.engine().Levels(); }
  std::string Position() const override {
    return "order " + std::to_string(player_.orderPos) + " line " + std::to_string(player_.line);
  }

 private:
  std::vector<uint8_t> bytes_;
  OfflineHost host_;
  Machine machine_;
  OfflineRenderer renderer_;
  RadPlayer player_;
  uint32_t rate_;
  PieceInfo info_;
  bool accepted_ = false;
  std::optional<uint64_t> end_;
  uint64_t done_ = 0;
};

class CapturePiece final : public Piece {
 public:
  CapturePiece(music::Capture capture, uint32_t rate, bool loop)
      : capture_(std::move(capture)), player_(capture_, chip_, loop), resampler_(kChipRate, rate) {
    info_.kind = PieceKind::kCapture;
    info_.format = music::CaptureFormatName(capture_.format);
    info_.chip = capture_.chip;
    info_.title = capture_.tags.title;
    info_.author = capture_.tags.author;
    std::string notes;
    for (const std::string* s : {&capture_.tags.game, &capture_.tags.system, &capture_.tags.date, &capture_.tags.notes}) {
      if (s->empty()) continue;
      if (!notes.empty()) notes += '\n';
      notes += *s;
    }
    info_.message = notes;
    info_.seconds = double(capture_.samples) / kChipRate;
    if (capture_.loopSample) info_.loopSeconds = double(*capture_.loopSample) / kChipRate;
    if (!loop) end_ = FramesOf(capture_.samples, rate);
  }

  const PieceInfo& info() const override { return info_; }
  int channels() const override { return 1; }
  uint32_t rate() const override { return resampler_.outRate(); }
  size_t Render(int16_t* out, size_t frames) override {
    const size_t n = Allow(end_, done_, frames);
    if (float_.size() < n) float_.resize(n);
    resampler_.Pull(float_.data(), n, [this](float* dst, size_t count) {
      if (chipBuf_.size() < count) chipBuf_.resize(count);
      const size_t got = player_.Render(chipBuf_.data(), count);
      // Past the end, silence: the resampler looks a little ahead.
      std::fill(chipBuf_.begin() + std::ptrdiff_t(got), chipBuf_.begin() + std::ptrdiff_t(count), int16_t(0));
      for (size_t i = 0; i < count; ++i) dst[i] = chipBuf_[i];
      const auto amps = opl::ChannelAmplitudes(chip_);
      for (size_t c = 0; c < peaks_.size(); ++c) peaks_[c] = std::max(peaks_[c], ChipLevel(amps[c]));
    });
    for (size_t i = 0; i < n; ++i) out[i] = Clamp(float_[i]);
    done_ += n;
    return n;
  }
  std::array<uint8_t, 9> Levels() override { return std::exchange(peaks_, {}); }
  std::string Position() const override { return Clock(double(player_.position()) / kChipRate); }

 private:
  music::Capture capture_;
  opl::Opl2 chip_;
  music::CapturePlayer player_;
  Resampler resampler_;
  PieceInfo info_;
  std::optional<uint64_t> end_;
  uint64_t done_ = 0;
  std::vector<int16_t> chipBuf_;
  std::vector<float> float_;
  std::array<uint8_t, 9> peaks_{};
};

class TrackerPiece final : public Piece {
 public:
  TrackerPiece(std::unique_ptr<music::TrackerModule> module, uint32_t rate, bool loop)
      : module_(std::move(module)), rate_(rate) {
    const music::TrackerInfo& t = module_->info();
    info_.kind = PieceKind::kTracker;
    info_.format = t.format;
    info_.title = t.title;
    info_.author = t.artist;
    info_.message = t.message;
    info_.seconds = t.seconds;
    module_->SetLooping(loop);
  }

  const PieceInfo& info() const override { return info_; }
  int channels() const override { return 2; }
  uint32_t rate() const override { return rate_; }
  size_t Render(int16_t* out, size_t frames) override { return module_->Render(rate_, out, frames); }
  std::array<uint8_t, 9> Levels() override {
    std::array<uint8_t, 9> l{};
    for (int c = 0; c < 9; ++c) l[size_t(c)] = uint8_t(std::clamp(module_->ChannelLevel(c), 0.0f, 1.0f) * 255.0f);
    return l;
  }
  std::string Position() const override {
    return "order " + std::to_string(module_->order()) + " row " + std::to_string(module_->row());
  }

 private:
  std::unique_ptr<music::TrackerModule> module_;
  uint32_t rate_;
  PieceInfo info_;
};

std::string LowerExtension(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const size_t dot = base.rfind('.');
  std::string ext(dot == std::string_view::npos ? std::string_view() : base.substr(dot + 1));
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool Starts(std::span<const uint8_t> bytes, const char* signature) {
  const size_t n = std::strlen(signature);
  return bytes.size() >= n && std::memcmp(bytes.data(), signature, n) == 0;
}

}  // namespace

std::optional<PieceKind> PieceKindOf(std::string_view name, std::span<const uint8_t> bytes) {
  if (Starts(bytes, "RAD ") || LowerExtension(name) == "rad") return PieceKind::kRad;
  if (Starts(bytes, "DBRAWOPL") || Starts(bytes, "Vgm ") || music::IsCaptureName(name, bytes)) {
    return PieceKind::kCapture;
  }
  if (music::IsTrackerName(name)) return PieceKind::kTracker;
  return std::nullopt;
}

std::unique_ptr<Piece> OpenPiece(std::string_view name, std::span<const uint8_t> bytes, uint32_t rate, bool loop,
                                 std::string& error, std::optional<uint32_t> imfRate) {
  const auto kind = PieceKindOf(name, bytes);
  if (!kind) {
    error = "not music this program plays (RAD, a tracker module or an OPL2 capture)";
    return nullptr;
  }
  switch (*kind) {
    case PieceKind::kRad: {
      const RadCheck check = CheckRadModule(bytes.first(std::min(bytes.size(), kRadMaxModuleBytes)));
      if (!check.layout) {
        error = std::string("the module is rejected: ") + RadRejectText(check.reason) + " (at byte " +
                std::to_string(check.where) + ")";
        return nullptr;
      }
      auto piece = std::make_unique<RadPiece>(bytes.first(std::min(bytes.size(), kRadMaxModuleBytes)), rate, loop);
      if (!piece->accepted()) {
        error = "the module is rejected by the player";
        return nullptr;
      }
      return piece;
    }
    case PieceKind::kCapture: {
      music::CaptureResult r = music::ReadCapture(bytes, name, imfRate);
      if (!r.capture) {
        error = r.error;
        return nullptr;
      }
      return std::make_unique<CapturePiece>(std::move(*r.capture), rate, loop);
    }
    case PieceKind::kTracker: {
      auto module = music::TrackerModule::Open(bytes, error);
      if (!module) return nullptr;
      return std::make_unique<TrackerPiece>(std::move(module), rate, loop);
    }
  }
  return nullptr;
}

}  // namespace zl::sound
