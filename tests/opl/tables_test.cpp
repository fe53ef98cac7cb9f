// The compile-time tables against the same formulas evaluated with the
// standard library at run time, and against the ROM values documented for
// the chip.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "opl/tables.h"

namespace zl::opl::tables {
namespace {

TEST(Tables, LogSineIsTheRomFormula) {
  for (int x = 0; x < 256; ++x) {
    const double v = -std::log2(std::sin((x + 0.5) * M_PI / 512.0)) * 256.0;
    EXPECT_EQ(kLogSin[x], static_cast<int>(std::lround(v))) << x;
  }
  EXPECT_EQ(kLogSin[0], 2137);
  EXPECT_EQ(kLogSin[255], 0);
}

TEST(Tables, ExponentIsTheRomFormula) {
  for (int i = 0; i < 256; ++i) {
    const long y = std::lround((std::exp2((255 - i) / 256.0) - 1.0) * 1024.0);
    EXPECT_EQ(kExp[i], (1024 + y) * 2) << i;
  }
  EXPECT_EQ(kExp[0], 4084);   // full level
  EXPECT_EQ(kExp[255], 2048);
  // The one-load table: 12 octaves of attenuation and more give 0.
  EXPECT_EQ(kExpFull[0], 4084);
  EXPECT_EQ(kExpFull[256], 2042);
  EXPECT_EQ(kExpFull[3071], 1);
  EXPECT_EQ(kExpFull[3072], 0);
  EXPECT_EQ(kExpFull[kSilent + 8 * 511], 0);
}

TEST(Tables, KeyScaleLevelSteps) {
  constexpr uint8_t kDocumented[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(kKsl[i], kDocumented[i]) << i;
}

TEST(Tables, EnvelopeStepsPerRate) {
  // Count, over one full cycle of the 13-bit counter (8192 ticks, 16384
  // samples), how many samples step at each rate with rate_lo 0: one step
  // every 2^(13 - rate_hi) samples below rate_hi 12, every other sample at
  // 12, every sample above (with 2 or 4 units at 14 and 15).
  for (int hi = 1; hi < 16; ++hi) {
    int steps = 0, units = 0;
    for (uint32_t c = 0; c < 8192; ++c) {
      const int t = (c & 0x1FFF) ? 1 + std::countr_zero(c & 0x1FFFu) : 0;
      for (int tick = 0; tick < 2; ++tick) {
        const int s = kEgStep[EgColumn(tick, t, c & 3)][4 * hi];
        steps += s != 0;
        units += s ? 1 << (s - 1) : 0;
      }
    }
    const int expected_steps = hi < 12 ? 16384 >> (13 - hi) : (hi == 12 ? 8192 : 16384);
    EXPECT_EQ(steps, expected_steps) << "rate_hi " << hi;
    EXPECT_EQ(units, hi <= 13 ? expected_steps : expected_steps << (hi - 13)) << "rate_hi " << hi;
  }
  // rate_lo 1-3 add 25, 50 and 75 % more steps (rate_hi 4 here).
  for (int lo = 0; lo < 4; ++lo) {
    int steps = 0;
    for (uint32_t c = 0; c < 8192; ++c) {
      const int t = (c & 0x1FFF) ? 1 + std::countr_zero(c & 0x1FFFu) : 0;
      steps += kEgStep[EgColumn(true, t, c & 3)][16 + lo] != 0;
    }
    EXPECT_EQ(steps, 8 * (4 + lo)) << "rate_lo " << lo;  // 32 at rate_lo 0
  }
  for (int col = 0; col < kEgColumns; ++col) EXPECT_EQ(kEgStep[col][0], 0);  // rate 0 never steps
}

}  // namespace
}  // namespace zl::opl::tables
