#include "frontends/sound/engine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zl::sound {

namespace {

// Longest run generated without looking at the speaker or the write queue
// again: 64 samples = 1.3 ms.
constexpr size_t kRun = 64;

int16_t ToSample(float x) {
  const long v = std::lrint(x);
  return int16_t(std::clamp<long>(v, -32768, 32767));
}

}  // namespace

Engine::Engine(Machine& m, std::unique_ptr<Chip> chip, std::recursive_mutex* interruptLock,
               const EngineConfig& config)
    : m_(m),
      chip_(std::move(chip)),
      lock_(interruptLock),
      schedule_(config.ticks),
      resampler_(kChipRate, config.outputRate),
      speaker_(kChipRate, config.speakerAmplitude) {
  queue_.reserve(1024);
  draining_.reserve(1024);
  pending_.reserve(1024);
  chipBuf_.resize(kRun);
  if (schedule_ == TickSchedule::Fixed50) {
    rate_ = {50, 1};
    j_ = 0;
  } else {
    rate_ = m_.pit.Counter0Rate();
    j_ = 1;
  }
  nextTick_ = TickAt(j_);
  if (config.blockDc) dcR_ = std::exp(-2.0 * std::numbers::pi * 5.0 / config.outputRate);
}

void Engine::OplWrite(uint8_t reg, uint8_t value) {
  std::lock_guard<std::mutex> g(queueMutex_);
  queue_.push_back({reg, value});
}

void Engine::TakeWrites(uint64_t pos) {
  {
    std::lock_guard<std::mutex> g(queueMutex_);
    if (queue_.empty()) return;
    queue_.swap(draining_);
  }
  // Writes wait on the bus behind each other, none before the stream
  // position it was taken at.
  uint64_t at = std::max(busAt_, pos * kBusUnitsPerSample);
  for (const Write& w : draining_) {
    pending_.push_back({at, w.reg, w.value});
    at += kWriteBusUnits;
  }
  busAt_ = at;
  draining_.clear();
}

void Engine::ApplyPending(uint64_t pos, bool all) {
  const size_t first = pendingHead_;
  const uint64_t due = pos * kBusUnitsPerSample;
  while (pendingHead_ < pending_.size() && (all || pending_[pendingHead_].at <= due)) {
    const Stamped& w = pending_[pendingHead_++];
    chip_->Write(w.reg, w.value);
  }
  if (pendingHead_ == first) return;
  if (pendingHead_ == pending_.size()) {
    pending_.clear();  // keeps its capacity
    pendingHead_ = 0;
  } else if (pendingHead_ >= 4096) {
    // A backlog that never empties (a program writing faster than the bus
    // takes it): drop the applied front now and then.
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(pendingHead_));
    pendingHead_ = 0;
  }
  status_.store(chip_->Status(), std::memory_order_relaxed);
}

uint64_t Engine::NextWriteSample() const {
  if (pendingHead_ == pending_.size()) return UINT64_MAX;
  return (pending_[pendingHead_].at + kBusUnitsPerSample - 1) / kBusUnitsPerSample;
}

void Engine::RunTick() {
  {
    std::unique_lock<std::recursive_mutex> guard;
    if (lock_) guard = std::unique_lock<std::recursive_mutex>(*lock_);
    ticks_.fetch_add(1, std::memory_order_relaxed);
    try {
      m_.TimerInterrupt();
    } catch (...) {
      // A tick that throws is over all the same: the next one comes on time
      // rather than this one being retried at the same position forever.
      ScheduleAfterTick();
      throw;
    }
    // Under the lock: the program loads the divisor a byte at a time.
    ScheduleAfterTick();
  }
  TakeWrites(lastTick_);
}

void Engine::ScheduleAfterTick() {
  lastTick_ = nextTick_;
  if (schedule_ == TickSchedule::FollowPit) {
    const Pit::TickRate rate = m_.pit.Counter0Rate();
    if (rate != rate_) {
      rate_ = rate;
      base_ = lastTick_;
      j_ = 0;
    }
  }
  ++j_;
  nextTick_ = TickAt(j_);
}

void Engine::FollowRateChange() {
  if (schedule_ != TickSchedule::FollowPit) return;
  // Between ticks the program may be in the middle of loading a divisor;
  // look only when it is not inside its interrupt guard. Never wait here.
  std::unique_lock<std::recursive_mutex> guard;
  if (lock_) {
    guard = std::unique_lock<std::recursive_mutex>(*lock_, std::try_to_lock);
    if (!guard.owns_lock()) return;
  }
  const Pit::TickRate rate = m_.pit.Counter0Rate();
  if (rate == rate_) return;
  rate_ = rate;
  base_ = lastTick_;
  j_ = 1;
  const uint64_t pos = chipPos_.load(std::memory_order_relaxed);
  if (TickAt(1) < pos) {
    base_ = pos;
    j_ = 0;
  }
  nextTick_ = TickAt(j_);
}

void Engine::ProduceChip(float* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    const uint64_t pos = chipPos_.load(std::memory_order_relaxed);
    TakeWrites(pos);
    ApplyPending(pos);
    if (pos == nextTick_) {
      RunTick();
      continue;
    }
    // Up to the next tick or the next write, whichever is first; both lie
    // after `pos` here.
    const size_t run = size_t(std::min<uint64_t>({n - done, kRun, nextTick_ - pos, NextWriteSample() - pos}));
    chip_->Generate(chipBuf_.data(), run);
    float* dst = out + done;
    for (size_t i = 0; i < run; ++i) dst[i] = float(chipBuf_[i]);
    if (stream_ && stream_->fixedRate() == kChipRate) MixStream(dst, run, kChipRate);
    speaker_.Add(dst, run, Speaker::FrequencyOf(m_.pit));
    // The meter's peaks, sampled after every run (1.3 ms), so that a drum
    // hit shorter than a device buffer still shows.
    const auto amps = chip_->ChannelAmplitudes();
    for (int c = 0; c < kChipChannels; ++c) peaks_[size_t(c)] = std::max(peaks_[size_t(c)], amps[size_t(c)]);
    chipPos_.store(pos + run, std::memory_order_relaxed);
    done += run;
  }
}

void Engine::MixStream(float* dst, size_t n, uint32_t rate) {
  const size_t width = stream_->channels() == 2 ? 2 : 1;
  if (streamBuf_.size() < n * width) streamBuf_.resize(n * width);
  stream_->Render(streamBuf_.data(), n, rate);
  if (width == 1) {
    for (size_t i = 0; i < n; ++i) dst[i] += float(streamBuf_[i]);
  } else {
    for (size_t i = 0; i < n; ++i) dst[i] += 0.5f * (float(streamBuf_[2 * i]) + float(streamBuf_[2 * i + 1]));
  }
  // Its meter joins the chip's, in the chip's output units.
  const auto levels = stream_->Levels();
  for (int c = 0; c < kChipChannels; ++c) {
    peaks_[size_t(c)] = std::max<uint16_t>(peaks_[size_t(c)], uint16_t(levels[size_t(c)] * 8168u / 255u));
  }
}

void Engine::Render(int16_t* out, size_t frames) {
  FollowRateChange();
  if (mixBuf_.size() < frames) mixBuf_.resize(frames);
  stream_ = m_.stream.current();
  resampler_.Pull(mixBuf_.data(), frames, [this](float* dst, size_t n) { ProduceChip(dst, n); });
  if (stream_ && stream_->fixedRate() != kChipRate) MixStream(mixBuf_.data(), frames, resampler_.outRate());
  stream_.reset();
  if (dcR_ != 0.0) {
    for (size_t i = 0; i < frames; ++i) {
      const double x = mixBuf_[i];
      dcY_ = x - dcX_ + dcR_ * dcY_;
      if (std::abs(dcY_) < 1e-9) dcY_ = 0.0;  // no denormals in a silent tail
      dcX_ = x;
      mixBuf_[i] = float(dcY_);
    }
  }
  for (size_t i = 0; i < frames; ++i) out[i] = ToSample(mixBuf_[i]);
  // Publish this buffer's peaks; the reader takes the highest since it last
  // looked (a compare-exchange loop, so a concurrent read-and-clear keeps
  // either the old or the new peak, never a mix).
  for (int c = 0; c < kChipChannels; ++c) {
    const auto v = uint8_t(std::min<uint32_t>(255, uint32_t(peaks_[size_t(c)]) * 255u / 8168u));
    peaks_[size_t(c)] = 0;
    auto& level = levels_[size_t(c)];
    uint8_t seen = level.load(std::memory_order_relaxed);
    while (seen < v && !level.compare_exchange_weak(seen, v, std::memory_order_relaxed)) {
    }
  }
}

void Engine::TickWithoutOutput() {
  {
    std::unique_lock<std::recursive_mutex> guard;
    if (lock_) guard = std::unique_lock<std::recursive_mutex>(*lock_);
    m_.TimerInterrupt();
    ticks_.fetch_add(1, std::memory_order_relaxed);
  }
  const uint64_t pos = chipPos_.load(std::memory_order_relaxed);
  TakeWrites(pos);
  ApplyPending(pos, true);
}

std::array<uint8_t, kChipChannels> Engine::Levels() {
  std::array<uint8_t, kChipChannels> l{};
  for (int c = 0; c < kChipChannels; ++c) l[size_t(c)] = levels_[size_t(c)].exchange(0, std::memory_order_relaxed);
  return l;
}

}  // namespace zl::sound
