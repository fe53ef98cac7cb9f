// The chip's ROMs and rate tables, computed at compile time from the formulas
// that reproduce them. Internal to the emulator; exposed for its tests.
#pragma once

#include <array>
#include <cstdint>

namespace zl::opl::tables {

// Compile-time elementary functions (double precision, arguments in the small
// ranges the tables need). Accurate to ~1e-15, far below the 0.5 rounding
// margins of the tables below.
namespace cmath {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLn2 = 0.69314718055994530942;

// sin(x) for 0 <= x <= pi/2, Taylor series.
constexpr double Sin(double x) {
  double term = x, sum = x;
  for (int n = 1; n < 30; ++n) {
    term *= -x * x / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}

// Natural log for x > 0: scale into [1, 2), then 2 atanh((m - 1) / (m + 1)).
constexpr double Ln(double x) {
  int e = 0;
  while (x >= 2.0) { x /= 2.0; ++e; }
  while (x < 1.0) { x *= 2.0; --e; }
  const double z = (x - 1.0) / (x + 1.0), z2 = z * z;
  double term = z, sum = 0.0;
  for (int n = 0; n < 60; ++n) {
    sum += term / (2.0 * n + 1.0);
    term *= z2;
  }
  return 2.0 * sum + e * kLn2;
}

constexpr double Log2(double x) { return Ln(x) / kLn2; }

// 2^x for 0 <= x < 1, Taylor series of e^(x ln 2).
constexpr double Exp2(double x) {
  const double y = x * kLn2;
  double term = 1.0, sum = 1.0;
  for (int n = 1; n < 30; ++n) {
    term *= y / n;
    sum += term;
  }
  return sum;
}

constexpr int Round(double x) { return static_cast<int>(x + 0.5); }  // x >= 0

}  // namespace cmath

// Log-sine ROM: the rising quarter of |sin| as attenuation in 1/256 octave,
//   logsin[x] = round(-log2(sin((x + 0.5) * pi / 512)) * 256),  x = 0..255,
// 2137 down to 0 (12 bits).
constexpr std::array<uint16_t, 256> kLogSin = [] {
  std::array<uint16_t, 256> t{};
  for (int x = 0; x < 256; ++x)
    t[x] = static_cast<uint16_t>(
        cmath::Round(-cmath::Log2(cmath::Sin((x + 0.5) * cmath::kPi / 512.0)) * 256.0));
  return t;
}();

// Exponent ROM, stored reversed and with its hidden bit and the chip's
// doubling folded in, so that an attenuation A (1/256 octave) becomes the
// magnitude kExp[A & 255] >> (A >> 8):
//   kExp[i] = (1024 + round((2^((255 - i) / 256) - 1) * 1024)) * 2,
// 4084 for i = 0 (full level) down to 2048.
constexpr std::array<uint16_t, 256> kExp = [] {
  std::array<uint16_t, 256> t{};
  for (int i = 0; i < 256; ++i)
    t[i] = static_cast<uint16_t>(
        (1024 + cmath::Round((cmath::Exp2((255 - i) / 256.0) - 1.0) * 1024.0)) * 2);
  return t;
}();

// The exponent lookup over every attenuation an operator can reach
// (waveform attenuation up to kSilent + 8 x 511 < 8192): the magnitude
// kExp[A & 255] >> (A >> 8) in one load.
constexpr std::array<uint16_t, 8192> kExpFull = [] {
  std::array<uint16_t, 8192> t{};
  for (int a = 0; a < 8192; ++a) t[a] = static_cast<uint16_t>(kExp[a & 0xFF] >> (a >> 8));
  return t;
}();

// Waveform tables over the 10-bit phase: bits 12-0 the log-domain attenuation
// (the log-sine quarter, mirrored by phase bit 8), bit 15 set in the negative
// half. Silent parts hold kSilent, an attenuation that shifts every magnitude
// to 0 (a true 0, not the smallest sine value).
constexpr uint16_t kSilent = 0x1000;
constexpr uint16_t kNegative = 0x8000;
constexpr std::array<std::array<uint16_t, 1024>, 4> kWave = [] {
  std::array<std::array<uint16_t, 1024>, 4> t{};
  for (int p = 0; p < 1024; ++p) {
    const bool second_half = p & 0x200, odd_quarter = p & 0x100;
    const uint16_t quarter = kLogSin[odd_quarter ? 255 - (p & 0xFF) : (p & 0xFF)];
    t[0][p] = static_cast<uint16_t>(quarter | (second_half ? kNegative : 0));  // sine
    t[1][p] = second_half ? kSilent : quarter;                                 // half-sine
    t[2][p] = quarter;                                                         // abs-sine
    t[3][p] = odd_quarter ? kSilent : quarter;                                 // pulse sine
  }
  return t;
}();

// Frequency multiplier as twice the factor, MULT 0-15: x1/2, 1-10, 10, 12,
// 12, 15, 15 (no formula: the chip's own table).
constexpr std::array<uint8_t, 16> kMult2 = {1,  2,  4,  6,  8,  10, 12, 14,
                                            16, 18, 20, 20, 24, 24, 30, 30};

// Key-scale level by F-number bits 9-6, in 0.75 dB steps (4 envelope units),
// rising 6 dB per octave of the F-number:
//   ksl[i] = ceil(32 + 8 log2 i) for i >= 1, ksl[0] = 0:
// 0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64.
constexpr std::array<uint8_t, 16> kKsl = [] {
  std::array<uint8_t, 16> t{};
  for (int i = 1; i < 16; ++i) {
    const double v = 32.0 + 8.0 * cmath::Log2(i) - 1e-9;  // exact octaves stay put
    const int floor = static_cast<int>(v);
    t[i] = static_cast<uint8_t>(v > floor ? floor + 1 : floor);
  }
  return t;
}();

// Envelope steps. A sample's column of the envelope counter is
//   col = ((tick * 14 + t) << 2) | lo2
// with tick = 1 on the samples where the counter advances (every second one),
// t = 1 + trailing zeros of the counter's low 13 bits (0 when all are zero),
// lo2 = the counter's low two bits. kEgStep[col][rate] gives, for an effective
// rate 0-63, the step exponent s: 0 = no step this sample; else decay, sustain
// and release add 2^(s-1) and attack takes level/2^(4-s) + 1 off the level.
//   rate_hi <= 11: a step (s = 1) on ticks with rate_hi + t = 12, or 13 when
//     rate_lo bit 1 is set, or 14 when rate_lo bit 0 is set.
//   rate_hi 12-15: s = min(3, rate_hi - 12 + pattern[rate_lo][lo2]) every
//     sample, with 0 becoming 1 on ticks and no step between them.
// Rate 0 (register rate 0) never steps.
constexpr int kEgColumns = 2 * 14 * 4;
constexpr int EgColumn(bool tick, int t, int lo2) { return ((tick * 14 + t) << 2) | lo2; }
constexpr std::array<std::array<uint8_t, 64>, kEgColumns> kEgStep = [] {
  constexpr uint8_t pattern[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};
  std::array<std::array<uint8_t, 64>, kEgColumns> t{};
  for (int tick = 0; tick < 2; ++tick)
    for (int tz = 0; tz < 14; ++tz)
      for (int lo2 = 0; lo2 < 4; ++lo2)
        for (int rate = 4; rate < 64; ++rate) {
          const int hi = rate >> 2, lo = rate & 3;
          int s = 0;
          if (hi < 12) {
            if (tick && (hi + tz == 12 || (hi + tz == 13 && (lo & 2)) || (hi + tz == 14 && (lo & 1))))
              s = 1;
          } else {
            s = hi - 12 + pattern[lo][lo2];
            if (s > 3) s = 3;
            if (s == 0) s = tick;
          }
          t[EgColumn(tick, tz, lo2)][rate] = static_cast<uint8_t>(s);
        }
  return t;
}();

// The same as bit masks: bit r of kEgStepMask[col] is set when rate r steps.
constexpr std::array<uint64_t, kEgColumns> kEgStepMask = [] {
  std::array<uint64_t, kEgColumns> t{};
  for (int col = 0; col < kEgColumns; ++col)
    for (int rate = 0; rate < 64; ++rate)
      if (kEgStep[col][rate]) t[col] |= uint64_t{1} << rate;
  return t;
}();

}  // namespace zl::opl::tables
