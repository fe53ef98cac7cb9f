// The PC speaker: PIT counter 2's square wave, gated by port 0x61 bits 0-1.
//
// Rendered at the chip rate and added to the chip stream before resampling.
// The edges are band-limited (polyBLEP: a two-sample polynomial correction
// at each step of the naive square), so a 2 kHz tone does not alias into a
// buzz. Gate changes ramp the level over 64 samples (1.3 ms) instead of
// stepping it, which is what keeps a short beep free of clicks. A tone above
// half the sample rate is inaudible and is rendered as silence.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/machine.h"

namespace zl::sound {

class Speaker {
 public:
  // `amplitude` is the square wave's peak in sample units.
  Speaker(uint32_t sampleRate, float amplitude) : rate_(sampleRate), amplitude_(amplitude) {}

  // Adds `n` samples of the speaker sounding at `hz` (0: silent) to `acc`.
  void Add(float* acc, size_t n, double hz);

  // The frequency the PIT's counter 2 drives the speaker at, exactly (input
  // clock / divisor), or 0 while port 0x61's gate and data bits are not both
  // set.
  static double FrequencyOf(const Pit& pit);

  bool silent() const { return gain_ == 0.0 && target_ == 0.0; }

 private:
  static constexpr int kRampSamples = 64;

  uint32_t rate_;
  float amplitude_;
  double phase_ = 0.0;  // position in the period, [0, 1)
  double hz_ = 0.0;     // the frequency sounding (kept while fading out)
  double gain_ = 0.0;   // current level, 0..1
  double target_ = 0.0;
};

}  // namespace zl::sound
