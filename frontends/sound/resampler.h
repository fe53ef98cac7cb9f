// Sample-rate conversion of the chip stream to a device or file rate.
//
// A windowed-sinc low-pass (Kaiser window, 64 taps) evaluated at the exact
// output time: the output step is the rational in/out, kept as an integer
// input index plus a remainder in units of 1/out, so there is no drift over
// any length. The kernel is tabulated for 256 sub-sample phases and linearly
// interpolated between neighbouring phases. The cut-off sits a little below
// the lower of the two Nyquist frequencies, so a downward conversion does not
// fold the chip's upper partials back into the audible band.
//
// Output sample j is the input signal at time j * in / out (input samples),
// with no delay: the converter looks 32 input samples ahead, which it pulls
// from the source as it needs them. Input before sample 0 is silence.
// Equal rates pass the input through untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zl::sound {

class Resampler {
 public:
  static constexpr int kTaps = 64;
  static constexpr int kHalf = kTaps / 2;
  static constexpr int kPhases = 256;

  Resampler(uint32_t inRate, uint32_t outRate);

  uint32_t inRate() const { return in_; }
  uint32_t outRate() const { return out_; }
  bool passThrough() const { return in_ == out_; }

  // Writes `n` output samples to `out`. `source(float* dst, size_t count)`
  // must write the next `count` input samples to dst.
  template <class Source>
  void Pull(float* out, size_t n, Source&& source) {
    if (n == 0) return;
    if (passThrough()) {
      source(out, n);
      return;
    }
    // Input needed for the last of the n outputs: up to its index + kHalf.
    const uint64_t lastStep = frac_ + uint64_t(n - 1) * in_;
    const int64_t lastIndex = pos_ + int64_t(lastStep / out_);
    const int64_t want = lastIndex + kHalf + 1 - (histStart_ + int64_t(hist_.size()));
    if (want > 0) {
      const size_t old = hist_.size();
      hist_.resize(old + size_t(want));
      source(hist_.data() + old, size_t(want));
    }
    for (size_t j = 0; j < n; ++j) {
      out[j] = Evaluate();
      Step();
    }
    Compact();
  }

  // The same conversion driven from the input side: takes `n` input samples
  // and hands every output sample that they complete to
  // `sink(const float* out, size_t count)`. An output needs input up to 32
  // samples past its time, so the last outputs come with later input (or
  // never, if the input stops: push that much more to get them).
  template <class Sink>
  void Push(const float* in, size_t n, Sink&& sink) {
    if (passThrough()) {
      sink(in, n);
      return;
    }
    hist_.insert(hist_.end(), in, in + n);
    const int64_t end = histStart_ + int64_t(hist_.size());
    pushed_.clear();
    while (pos_ + kHalf < end) {
      pushed_.push_back(Evaluate());
      Step();
    }
    Compact();
    if (!pushed_.empty()) sink(pushed_.data(), pushed_.size());
  }

  // Input samples a fresh converter needs for its first `outputs` outputs.
  uint64_t InputFor(uint64_t outputs) const;

 private:
  float Evaluate() const;
  void Compact();
  // Advances the output time by in/out input samples.
  void Step() {
    frac_ += in_;
    while (frac_ >= out_) {  // at most in/out + 1 rounds
      frac_ -= out_;
      ++pos_;
    }
  }

  uint32_t in_;
  uint32_t out_;
  // Kernel table: (kPhases + 1) rows of kTaps coefficients; row q is the
  // kernel for an output time q / kPhases input samples past pos_.
  std::vector<float> table_;
  // Input history: hist_[0] is input sample histStart_ (negative indices are
  // the silence before the stream).
  std::vector<float> hist_;
  int64_t histStart_;
  // Time of the next output sample: pos_ + frac_ / out_ input samples.
  int64_t pos_ = 0;
  uint64_t frac_ = 0;
  double phaseScale_ = 0.0;  // kPhases / out_
  std::vector<float> pushed_;
};

}  // namespace zl::sound
