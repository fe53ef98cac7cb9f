#include "frontends/sound/speaker.h"

namespace zl::sound {

namespace {

// polyBLEP residual for a unit upward step at phase 0, t in [0, 1) the phase
// and dt the phase increment per sample.
double Blep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

double Speaker::FrequencyOf(const Pit& pit) {
  if (pit.SpeakerHz() == 0) return 0.0;
  const uint32_t d = pit.divisor2() == 0 ? 65536u : pit.divisor2();
  return double(Pit::kInputHz) / d;
}

void Speaker::Add(float* acc, size_t n, double hz) {
  const bool audible = hz > 0 && hz < rate_ / 2.0;
  target_ = audible ? 1.0 : 0.0;
  if (audible) hz_ = hz;
  if (gain_ == 0.0 && target_ == 0.0) return;
  const double dt = hz_ / rate_;
  const double step = 1.0 / kRampSamples;
  for (size_t i = 0; i < n; ++i) {
    if (gain_ < target_) {
      gain_ = gain_ + step > target_ ? target_ : gain_ + step;
    } else if (gain_ > target_) {
      gain_ = gain_ - step < target_ ? target_ : gain_ - step;
    }
    double v = phase_ < 0.5 ? 1.0 : -1.0;
    v += Blep(phase_, dt);
    double half = phase_ + 0.5;
    if (half >= 1.0) half -= 1.0;
    v -= Blep(half, dt);
    acc[i] += float(v * gain_ * amplitude_);
    phase_ += dt;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
}

}  // namespace zl::sound
