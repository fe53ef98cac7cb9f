// The converter from the chip rate: streaming in any block sizes gives one
// result, pitch and level are kept, and what cannot be represented at the
// lower rate is filtered out instead of folding back.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "frontends/sound/resampler.h"
#include "sound_test_util.h"

namespace zl::sound {
namespace {

using test::Rms;
using test::ZeroCrossingHz;

// A source of a sine at `hz`, `amplitude`, sampled at the chip rate.
struct Sine {
  double hz;
  double amplitude;
  uint64_t n = 0;
  void operator()(float* dst, size_t count) {
    for (size_t i = 0; i < count; ++i, ++n)
      dst[i] = float(amplitude * std::sin(2 * std::numbers::pi * hz * double(n) / kChipRateForTest));
  }
  static constexpr double kChipRateForTest = 49716.0;
};

std::vector<float> Convert(uint32_t out, size_t frames, Sine src, size_t block) {
  Resampler r(49716, out);
  std::vector<float> y(frames);
  for (size_t done = 0; done < frames; done += block) r.Pull(y.data() + done, std::min(block, frames - done), src);
  return y;
}

TEST(Resampler, BlockSizesDoNotChangeTheResult) {
  const auto whole = Convert(48000, 20000, {1000.0, 8000.0}, 20000);
  for (size_t block : {1u, 7u, 512u, 1023u}) {
    EXPECT_EQ(Convert(48000, 20000, {1000.0, 8000.0}, block), whole) << "block " << block;
  }
  // Driving it from the input side gives the same samples.
  Resampler r(49716, 48000);
  Sine src{1000.0, 8000.0};
  std::vector<float> pushed;
  std::vector<float> in(333);
  while (pushed.size() < whole.size()) {
    src(in.data(), in.size());
    r.Push(in.data(), in.size(), [&](const float* o, size_t n) { pushed.insert(pushed.end(), o, o + n); });
  }
  pushed.resize(whole.size());
  EXPECT_EQ(pushed, whole);
}

TEST(Resampler, KeepsPitchLevelAndLength) {
  struct Case {
    uint32_t rate;
    double hz;
  };
  for (const Case c : {Case{48000, 440.0}, Case{48000, 15000.0}, Case{44100, 1000.0}, Case{22050, 440.0},
                       Case{96000, 3000.0}, Case{8000, 1000.0}}) {
    const size_t frames = c.rate;  // one second
    const auto y = Convert(c.rate, frames, {c.hz, 10000.0}, 480);
    ASSERT_EQ(y.size(), frames);
    // Skip the first 10 ms (the stream starts from silence).
    EXPECT_NEAR(ZeroCrossingHz(y, c.rate / 100, frames, c.rate), c.hz, c.hz * 1e-4) << c.rate << " Hz";
    EXPECT_NEAR(Rms(y, c.rate / 100, frames), 10000.0 / std::sqrt(2.0), 10000.0 * 0.01) << c.rate << " Hz";
  }
}

TEST(Resampler, FiltersWhatTheLowerRateCannotCarry) {
  // 23 kHz is above 22050's Nyquist frequency (11025): it must not come out
  // as a 22050 - 23000 alias; and at 48000 a tone above 24 kHz likewise.
  struct Case {
    uint32_t rate;
    double hz;
  };
  for (const Case c : {Case{22050, 23000.0}, Case{22050, 13000.0}, Case{48000, 24500.0}}) {
    const auto y = Convert(c.rate, c.rate / 2, {c.hz, 10000.0}, 512);
    EXPECT_LT(Rms(y, c.rate / 100, y.size()), 10000.0 * 1e-3) << c.hz << " Hz to " << c.rate;  // below -60 dB
  }
}

TEST(Resampler, ConstantInputGivesConstantOutputWithoutRipple) {
  Resampler r(49716, 48000);
  auto dc = [](float* d, size_t n) { std::fill(d, d + n, 1000.0f); };
  std::vector<float> y(48000);
  r.Pull(y.data(), y.size(), dc);
  for (size_t i = 100; i < y.size(); ++i) ASSERT_NEAR(y[i], 1000.0f, 0.05f) << "sample " << i;
}

TEST(Resampler, EqualRatesPassThrough) {
  Resampler r(49716, 49716);
  Sine src{1234.0, 3000.0};
  Sine ref = src;
  std::vector<float> y(1000), x(1000);
  r.Pull(y.data(), y.size(), src);
  ref(x.data(), x.size());
  EXPECT_EQ(y, x);
  EXPECT_EQ(r.InputFor(1000), 1000u);
}

}  // namespace
}  // namespace zl::sound
