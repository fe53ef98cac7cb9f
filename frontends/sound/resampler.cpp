#include "frontends/sound/resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zl::sound {

namespace {

// Zeroth-order modified Bessel function of the first kind, by its series;
// enough terms for double precision at the beta used here.
double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

// Kaiser beta 8: about 80 dB stop-band attenuation. With 64 taps the
// transition band is about 0.08 of the input rate wide.
constexpr double kBeta = 8.0;
// Cut-off (the -6 dB point) as a fraction of the lower Nyquist frequency:
// 49716 -> 48000 passes 19.8 kHz flat and is down 80 dB by 23.9 kHz.
constexpr double kCutoff = 0.91;

}  // namespace

Resampler::Resampler(uint32_t inRate, uint32_t outRate)
    : in_(inRate), out_(outRate), histStart_(-(kHalf - 1)) {
  if (passThrough()) return;
  // Cut-off in cycles per input sample.
  const double fc = 0.5 * kCutoff * std::min(1.0, double(out_) / double(in_));
  const double i0Beta = BesselI0(kBeta);
  table_.resize(size_t(kPhases + 1) * kTaps);
  for (int q = 0; q <= kPhases; ++q) {
    const double p = double(q) / kPhases;
    float* row = &table_[size_t(q) * kTaps];
    double sum = 0.0;
    std::vector<double> h(kTaps);
    for (int m = 0; m < kTaps; ++m) {
      // Tap m multiplies input sample pos - kHalf + 1 + m, which lies u input
      // samples before the output time.
      const double u = p + (kHalf - 1) - m;
      const double x = 2.0 * fc * u;
      const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      const double r = u / kHalf;
      const double w = std::abs(r) >= 1.0 ? 0.0 : BesselI0(kBeta * std::sqrt(1.0 - r * r)) / i0Beta;
      h[size_t(m)] = 2.0 * fc * sinc * w;
      sum += h[size_t(m)];
    }
    // Unity gain at DC for every phase, so a constant input stays constant.
    for (int m = 0; m < kTaps; ++m) row[m] = float(h[size_t(m)] / sum);
  }
  hist_.assign(size_t(kHalf - 1), 0.0f);
  phaseScale_ = double(kPhases) / double(out_);
}

uint64_t Resampler::InputFor(uint64_t outputs) const {
  if (outputs == 0) return 0;
  if (passThrough()) return outputs;
  // Output j is at input time j * in / out and reads up to kHalf past it.
  const uint64_t last = (outputs - 1) * in_ / out_;
  return last + kHalf + 1;
}

float Resampler::Evaluate() const {
  // Sub-sample position in units of 1/kPhases, and the remainder between two
  // table rows in [0, 1).
  // (Floating point instead of two integer divisions a sample: the exact
  // time stays in pos_ and frac_; this only picks the table rows.)
  const double phase = double(frac_) * phaseScale_;
  size_t q = size_t(phase);
  float f = float(phase - double(q));
  if (q >= kPhases) {
    q = kPhases - 1;
    f = 1.0f;
  }
  const float* a = &table_[q * kTaps];
  const float* b = a + kTaps;
  const float* x = &hist_[size_t(pos_ - kHalf + 1 - histStart_)];
  // Eight running sums side by side: a fixed summation order (the result is
  // the same on every run) that the compiler can keep in vector registers.
  constexpr int kLanes = 8;
  static_assert(kTaps % kLanes == 0);
  float sa[kLanes] = {}, sb[kLanes] = {};
  for (int m = 0; m < kTaps; m += kLanes) {
    for (int k = 0; k < kLanes; ++k) {
      sa[k] += a[m + k] * x[m + k];
      sb[k] += b[m + k] * x[m + k];
    }
  }
  const float ta = ((sa[0] + sa[1]) + (sa[2] + sa[3])) + ((sa[4] + sa[5]) + (sa[6] + sa[7]));
  const float tb = ((sb[0] + sb[1]) + (sb[2] + sb[3])) + ((sb[4] + sb[5]) + (sb[6] + sb[7]));
  return ta + f * (tb - ta);
}

void Resampler::Compact() {
  // Keep from the first sample the next output needs.
  const int64_t keepFrom = pos_ - kHalf + 1;
  const int64_t drop = keepFrom - histStart_;
  if (drop <= 0) return;
  // What stays is at most kTaps samples more than one call's pull, so the
  // move is cheap; the vector keeps its capacity, so steady play allocates
  // nothing.
  hist_.erase(hist_.begin(), hist_.begin() + drop);
  histStart_ = keepFrom;
}

}  // namespace zl::sound
