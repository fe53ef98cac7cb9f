// Behaviour of the chip a listener cannot overlook, measured in its output:
// pitch, envelope times, levels, waveform shapes, silence after release; and
// the register-level rules: timers and status, CSM, waveform-select enable,
// the registers that do not exist, the DAC model.
#include "opl/opl2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace zl::opl {
namespace {

constexpr double kRate = Opl2::kSampleRate;

struct OpRegs {
  uint8_t r20 = 0x01, r40 = 0x00, r60 = 0xF0, r80 = 0x0F, re0 = 0x00;
};

void SetOp(Opl2& chip, int op, const OpRegs& r) {
  const uint8_t off = Opl2::kOperatorOffset[op];
  chip.Write(0x20 + off, r.r20);
  chip.Write(0x40 + off, r.r40);
  chip.Write(0x60 + off, r.r60);
  chip.Write(0x80 + off, r.r80);
  chip.Write(0xE0 + off, r.re0);
}

// Channel 0 as a lone carrier: additive connection, the modulator never
// leaves silence (AR 0) and plays the half-sine, whose silence is exactly 0
// (a silent sine reads -1 in its negative half), so only the carrier is heard.
void LoneCarrier(Opl2& chip, const OpRegs& carrier) {
  chip.Reset();
  chip.Write(0x01, 0x20);
  SetOp(chip, Opl2::ModulatorOf(0), {0x00, 0x3F, 0x00, 0x0F, 0x01});
  SetOp(chip, Opl2::CarrierOf(0), carrier);
  chip.Write(0xC0, 0x01);
}

void KeyOn(Opl2& chip, unsigned fnum, unsigned block) {
  chip.Write(0xA0, static_cast<uint8_t>(fnum & 0xFF));
  chip.Write(0xB0, static_cast<uint8_t>(0x20 | block << 2 | fnum >> 8));
}

void KeyOff(Opl2& chip) { chip.Write(0xB0, static_cast<uint8_t>(chip.reg(0xB0) & ~0x20)); }

std::vector<int16_t> Render(Opl2& chip, size_t n) {
  std::vector<int16_t> s(n);
  chip.Generate(s.data(), n);
  return s;
}

// Frequency from the rising zero crossings, interpolated between samples.
double MeasureHz(const std::vector<int16_t>& s) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    // The axis between 0 and the one's-complement -1.
    const double a = s[i - 1] + 0.5, b = s[i] + 0.5;
    if (a < 0 && b >= 0) {
      const double t = (i - 1) + a / (a - b);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings > 1 ? (crossings - 1) * kRate / (last - first) : 0;
}

double Cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

TEST(Pitch, NotesAreWithinOneCentOfTheFormula) {
  // f = F * 49716 * 2^(block - 20) * multiplier.
  const struct { unsigned fnum, block, mult; double factor; } kNotes[] = {
      {0x244, 4, 1, 1.0},    // 440 Hz
      {0x2AE, 1, 1, 1.0},    // 65 Hz
      {0x301, 1, 2, 2.0},    // odd F-number above block 0
      {0x158, 6, 1, 1.0},
      {0x200, 7, 1, 1.0},    // 3.1 kHz
      {0x244, 3, 0, 0.5},    // MULT 0 is x1/2
      {0x3FF, 2, 11, 10.0},  // MULT 11 is x10
      {0x123, 5, 13, 12.0},  // MULT 13 is x12
      {0x1CA, 2, 15, 15.0},  // MULT 15 is x15
  };
  for (const auto& n : kNotes) {
    Opl2 chip;
    LoneCarrier(chip, {static_cast<uint8_t>(0x20 | n.mult), 0x00, 0xF0, 0x0F, 0x00});
    KeyOn(chip, n.fnum, n.block);
    Render(chip, 100);
    const double expected = n.fnum * kRate * std::exp2(static_cast<int>(n.block) - 20) * n.factor;
    const double hz = MeasureHz(Render(chip, 2 * Opl2::kSampleRate));
    EXPECT_NEAR(Cents(hz, expected), 0.0, 1.0)
        << "F " << n.fnum << " block " << n.block << " MULT " << n.mult << ": " << hz << " Hz, expected " << expected;
  }
}

TEST(Pitch, BlockZeroDropsTheLowestFNumberBit) {
  // At block 0 the phase step halves F, and the chip drops the odd half:
  // F 3FFh plays as 3FEh (1.7 cents flat of its nominal pitch).
  Opl2 chip;
  LoneCarrier(chip, {0x21, 0x00, 0xF0, 0x0F, 0x00});
  KeyOn(chip, 0x3FF, 0);
  const double hz = MeasureHz(Render(chip, 4 * Opl2::kSampleRate));
  EXPECT_NEAR(Cents(hz, 0x3FE * kRate * std::exp2(-20)), 0.0, 0.2) << hz;
  EXPECT_LT(Cents(hz, 0x3FF * kRate * std::exp2(-20)), -1.4) << hz;
}

// Envelope readout: block 7, F 200h, MULT 2 gives a phase step of 1/8 cycle,
// so every eighth sample lands exactly on the positive peak of the sine and
// the peak of each 8-sample window is the operator's full level at its
// current attenuation.
constexpr unsigned kReadFnum = 0x200, kReadBlock = 7;

std::vector<double> PeaksDb(const std::vector<int16_t>& s) {
  std::vector<double> db;
  for (size_t i = 0; i + 8 <= s.size(); i += 8) {
    const int peak = *std::max_element(s.begin() + i, s.begin() + i + 8);
    db.push_back(peak > 0 ? 20.0 * std::log10(peak / 4084.0) : -200.0);
  }
  return db;
}

// Samples until the level first falls to -dB (or rises to 0 dB, for rise).
long SamplesUntil(const std::vector<double>& peaks, double db, bool rise) {
  for (size_t w = 0; w < peaks.size(); ++w)
    if (rise ? peaks[w] >= db : peaks[w] <= db) return static_cast<long>(8 * w);
  return -1;
}

// Envelope units per sample of effective rate r (rate_hi 0-15, rate_lo 0-3):
// 2^(rate_hi - 13) steps per sample, rate_lo adding a quarter each, four units
// a sample at rate_hi 15.
double UnitsPerSample(int r) {
  const int hi = std::min(15, r >> 2), lo = r & 3;
  return hi == 15 ? 4.0 : std::exp2(hi - 13) * (1.0 + lo / 4.0);
}

// Effective rate of register rate R at the readout note (K = 2 block + F
// bit 9 = 15): k = 15 with KSR, 15 >> 2 = 3 without.
int EffectiveRate(int reg_rate, bool ksr) { return std::min(63, 4 * reg_rate + (ksr ? 15 : 3)); }

TEST(Envelope, DecayAndReleaseTimesFollowTheRateTable) {
  // 128 units (24 dB) of decay towards SL 15, or of release after key-off
  // from full level.
  for (bool release : {false, true}) {
    for (bool ksr : {false, true}) {
      for (int rate = 2; rate <= 15; ++rate) {
        Opl2 chip;
        const uint8_t ksr_bit = ksr ? 0x10 : 0;
        if (release) {
          // Sustained at 0 dB (SL 0), then key-off with RR = rate.
          LoneCarrier(chip, {static_cast<uint8_t>(0x22 | ksr_bit), 0x00, 0xF0, static_cast<uint8_t>(rate), 0});
          KeyOn(chip, kReadFnum, kReadBlock);
          Render(chip, 64);
          KeyOff(chip);
        } else {
          LoneCarrier(chip, {static_cast<uint8_t>(0x22 | ksr_bit), 0x00, static_cast<uint8_t>(0xF0 | rate), 0xF0, 0});
          KeyOn(chip, kReadFnum, kReadBlock);
        }
        const int r = EffectiveRate(rate, ksr);
        const double expected = 128.0 / UnitsPerSample(r);
        const long got = SamplesUntil(PeaksDb(Render(chip, static_cast<size_t>(expected * 1.2) + 4096)), -23.95, false);
        // One step period of slack for where the first step falls, 8 samples
        // for the readout and the key-on pipeline.
        const double slack = 1.0 / std::exp2(std::min(12, r >> 2) - 13) + 12;
        EXPECT_NEAR(got, expected, slack) << (release ? "RR " : "DR ") << rate << (ksr ? " KSR" : "") << " rate " << r;
      }
    }
  }
}

TEST(Envelope, AttackTimesFollowTheRateTable) {
  // Below rate_hi 13 each attack step takes level / 8 + 1 off the level; the
  // number of steps from 511 to 0 follows from that rule.
  int steps = 0;
  for (int level = 511; level > 0; level -= level / 8 + 1) ++steps;
  for (bool ksr : {false, true}) {
    for (int rate = 1; rate <= 12; ++rate) {
      const int r = EffectiveRate(rate, ksr);
      if ((r >> 2) > 12) continue;
      Opl2 chip;
      LoneCarrier(chip, {static_cast<uint8_t>(0x22 | (ksr ? 0x10 : 0)), 0x00, static_cast<uint8_t>(rate << 4), 0x00, 0});
      KeyOn(chip, kReadFnum, kReadBlock);
      const double expected = steps / UnitsPerSample(r);
      const long got = SamplesUntil(PeaksDb(Render(chip, static_cast<size_t>(expected * 1.2) + 4096)), 0.0, true);
      const double slack = 1.0 / std::exp2((r >> 2) - 13) + 12;
      EXPECT_NEAR(got, expected, slack) << "AR " << rate << (ksr ? " KSR" : "") << " rate " << r;
    }
  }
}

TEST(Envelope, LevelViewsFollowTheEnvelope) {
  Opl2 chip;
  const int car = Opl2::CarrierOf(0);
  EXPECT_EQ(chip.envelope_level(car), 511);
  LoneCarrier(chip, {0x22, 0x08, 0xF4, 0x2F, 0});  // TL 8, DR 4 to SL 2 (6 dB), RR 15
  KeyOn(chip, kReadFnum, kReadBlock);
  Render(chip, 2);
  EXPECT_EQ(chip.envelope_level(car), 0);
  EXPECT_EQ(chip.attenuation(car), 32);  // 4 TL
  Render(chip, 40000);
  EXPECT_EQ(chip.envelope_level(car), 32);  // held at SL 2 = 32 units
  EXPECT_EQ(chip.attenuation(car), 64);
  KeyOff(chip);
  Render(chip, 200);
  EXPECT_EQ(chip.envelope_level(car), 511);
  EXPECT_EQ(chip.attenuation(car), 511);
}

TEST(Envelope, InstantAttackAndFrozenRates) {
  Opl2 chip;
  // AR 15: full level on the first audible sample.
  LoneCarrier(chip, {0x22, 0x00, 0xF0, 0x00, 0});
  KeyOn(chip, kReadFnum, kReadBlock);
  EXPECT_DOUBLE_EQ(PeaksDb(Render(chip, 16))[1], 0.0);
  // RR 0: key-off never releases.
  KeyOff(chip);
  const auto held = PeaksDb(Render(chip, 20000));
  EXPECT_DOUBLE_EQ(held.back(), 0.0);
  // AR 0: never leaves silence.
  LoneCarrier(chip, {0x22, 0x00, 0x00, 0x00, 0});
  KeyOn(chip, kReadFnum, kReadBlock);
  const auto s = Render(chip, 20000);
  EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0 || v == -1; }));
}

TEST(Level, TotalLevelStepsAre0_75Db) {
  // Nominally 0.75 dB; exactly 1/8 octave of amplitude, 0.7526 dB.
  const double step = 20.0 * std::log10(2.0) / 8.0;
  double prev = 1.0;
  for (int tl = 0; tl < 64; ++tl) {
    Opl2 chip;
    LoneCarrier(chip, {0x22, static_cast<uint8_t>(tl), 0xF0, 0x00, 0});
    KeyOn(chip, kReadFnum, kReadBlock);
    const double db = PeaksDb(Render(chip, 64)).back();
    // The magnitude is an integer (cut, not rounded): within 0.07 dB down
    // to 30 dB, coarser below.
    if (tl <= 40) {
      EXPECT_NEAR(db, -step * tl, 0.07) << "TL " << tl;
    }
    EXPECT_LT(db, prev) << "TL " << tl;
    prev = db;
  }
}

TEST(Level, KeyScaleLevelPerOctave) {
  // The KSL field's odd order: 1 = 3 dB, 2 = 1.5 dB, 3 = 6 dB per octave;
  // here F 200h at blocks 7 and 6 (one octave apart, both above the floor).
  const struct { uint8_t field; double db_per_octave; } kFields[] = {{0, 0}, {1, 3}, {2, 1.5}, {3, 6}};
  for (const auto& k : kFields) {
    double level[2];
    for (int b = 0; b < 2; ++b) {
      Opl2 chip;
      LoneCarrier(chip, {0x22, static_cast<uint8_t>(k.field << 6), 0xF0, 0x00, 0});
      KeyOn(chip, kReadFnum, kReadBlock - b);
      // Block 6 halves the step; 16 samples a cycle then, still on the peak.
      const auto s = Render(chip, 64);
      level[b] = 20.0 * std::log10(*std::max_element(s.begin() + 32, s.end()) / 4084.0);
    }
    // Integer magnitudes 36 dB down (63 and 127) leave 0.1 dB of error.
    EXPECT_NEAR(level[1] - level[0], k.db_per_octave, 0.15) << "KSL " << int{k.field};
  }
}

// One cycle of each waveform, read one table entry per sample: block 1,
// F 200h, MULT 1 steps the 10-bit phase by exactly 1.
std::vector<int> OneCycle(uint8_t waveform) {
  Opl2 chip;
  LoneCarrier(chip, {0x21, 0x00, 0xF0, 0x00, waveform});
  KeyOn(chip, 0x200, 1);
  const auto s = Render(chip, 1 + 1024 + 1024);
  // The first audible sample reads phase 1 (the accumulator is one step
  // past 0): sample 1 + (p - 1) holds phase p; phase 0 comes 1024 later.
  std::vector<int> cycle(1024);
  for (int p = 0; p < 1024; ++p) cycle[p] = s[p == 0 ? 1024 : p];
  return cycle;
}

TEST(Waveform, TheFourShapes) {
  const auto sine = OneCycle(0), half = OneCycle(1), abs_sine = OneCycle(2), pulse = OneCycle(3);
  for (int p = 0; p < 1024; ++p) {
    const double ideal = 4084.0 * std::sin((p + 0.5) * M_PI / 512.0);
    if (p < 512) {
      EXPECT_NEAR(sine[p], ideal, 0.006 * 4084 + 1) << p;
      EXPECT_GE(sine[p], 0) << p;
      // Negative half: the one's complement of the positive half.
      EXPECT_EQ(sine[p + 512], -sine[p] - 1) << p;
      EXPECT_EQ(half[p], sine[p]) << p;
      EXPECT_EQ(half[p + 512], 0) << p;  // a true 0, not the smallest sine value
      EXPECT_EQ(abs_sine[p], sine[p]) << p;
      EXPECT_EQ(abs_sine[p + 512], sine[p]) << p;
    }
    // Pulse sine: the rising quarter of each half, silence in between.
    const bool rising = (p & 0x100) == 0;
    EXPECT_EQ(pulse[p], rising ? sine[p & 0xFF] : 0) << p;
  }
  EXPECT_EQ(*std::max_element(sine.begin(), sine.end()), 4084);
  EXPECT_EQ(*std::min_element(sine.begin(), sine.end()), -4085);
}

TEST(Release, KeyOffEndsInTrueSilence) {
  for (uint8_t rr : {15, 8, 4}) {
    for (uint8_t wave : {0, 1}) {
      Opl2 chip;
      LoneCarrier(chip, {0x21, 0x00, 0xF0, static_cast<uint8_t>(rr), wave});
      KeyOn(chip, 0x244, 4);
      Render(chip, 2000);
      KeyOff(chip);
      // Release: 511 units at RR 4 (rate 18 here) take 3.4 s.
      Render(chip, 4 * Opl2::kSampleRate);
      const auto tail = Render(chip, 20000);
      // An operator at full attenuation outputs 0, or -1 in the negative half
      // of the sine (one's complement); the half-sine's silent half is 0.
      const int lowest = wave == 0 ? -1 : 0;
      EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [&](int16_t v) { return v == 0 || v == lowest; }))
          << "RR " << int{rr} << " wave " << int{wave};
    }
  }
}

// --- timers and status ---------------------------------------------------------

// Samples until the status shows `bit`, up to `limit`.
long SamplesUntilStatus(Opl2& chip, uint8_t bit, long limit) {
  int16_t s;
  for (long n = 0; n < limit; ++n) {
    if (chip.ReadStatus() & bit) return n;
    chip.Generate(&s, 1);
  }
  return -1;
}

TEST(Timers, PeriodsAndFlags) {
  Opl2 chip;
  EXPECT_EQ(chip.ReadStatus(), 0x06);  // idle YM3812: bits 2 and 1 read as 1
  const struct { int timer; uint8_t preset; long tick; } kCases[] = {
      {1, 0xFF, 4}, {1, 0x00, 4}, {1, 0xC0, 4}, {2, 0xFF, 16}, {2, 0x80, 16}};
  for (const auto& c : kCases) {
    chip.Reset();
    const uint8_t flag = c.timer == 1 ? 0x40 : 0x20;
    chip.Write(c.timer == 1 ? 0x02 : 0x03, c.preset);
    chip.Write(0x04, c.timer == 1 ? 0x01 : 0x02);
    const long period = (256 - c.preset) * c.tick;
    // The first period depends on the free-running divider; later ones are exact.
    const long first = SamplesUntilStatus(chip, flag, 2 * period + c.tick);
    EXPECT_GE(first, period - c.tick) << "timer " << c.timer << " preset " << int{c.preset};
    EXPECT_LE(first, period) << "timer " << c.timer << " preset " << int{c.preset};
    EXPECT_EQ(chip.ReadStatus(), 0x86 | flag);
    chip.Write(0x04, 0x80);  // IRQ reset
    EXPECT_EQ(chip.ReadStatus(), 0x06);
    EXPECT_EQ(SamplesUntilStatus(chip, flag, 2 * period), period) << "timer " << c.timer;
  }
}

TEST(Timers, MasksStopsAndIrqReset) {
  Opl2 chip;
  chip.Write(0x02, 0xF0);  // 64 samples
  chip.Write(0x03, 0xF0);  // 256 samples
  chip.Write(0x04, 0x43);  // both started, timer 1 masked
  EXPECT_EQ(SamplesUntilStatus(chip, 0x40, 2000), -1);
  EXPECT_EQ(chip.ReadStatus(), 0xA6);  // timer 2 alone: IRQ and flag 2
  // IRQ reset ignores the write's other bits: the timers keep running.
  chip.Write(0x04, 0x80);
  EXPECT_EQ(chip.ReadStatus(), 0x06);
  const long next = SamplesUntilStatus(chip, 0x20, 300);
  EXPECT_GE(next, 0);
  EXPECT_LE(next, 256);
  // Unmasked and both flags up.
  chip.Write(0x04, 0x03);
  SamplesUntilStatus(chip, 0x40, 300);
  SamplesUntilStatus(chip, 0x20, 300);
  EXPECT_EQ(chip.ReadStatus(), 0xE6);
  // Stopped timers raise nothing.
  chip.Write(0x04, 0x00);
  chip.Write(0x04, 0x80);
  EXPECT_EQ(SamplesUntilStatus(chip, 0x60, 5000), -1);
}

TEST(Timers, CsmKeysEveryChannelOnEachTimerOneOverflow) {
  Opl2 chip;
  LoneCarrier(chip, {0x21, 0x00, 0xF0, 0x0F, 0});
  chip.Write(0xA0, 0x44);
  chip.Write(0xB0, 0x12);  // pitch set, key off
  EXPECT_TRUE(std::ranges::all_of(Render(chip, 1000), [](int16_t v) { return v == 0 || v == -1; }));
  chip.Write(0x08, 0x80);  // CSM
  chip.Write(0x02, 0x00);  // 1024 samples
  chip.Write(0x04, 0x01);
  const auto s = Render(chip, 2048);
  const auto loud = std::ranges::count_if(s, [](int16_t v) { return std::abs(v) > 100; });
  EXPECT_GT(loud, 0);    // the pulse sounded the note...
  EXPECT_LT(loud, 400);  // ...and released it again at RR 15
}

// --- register rules --------------------------------------------------------------

TEST(Registers, WaveformSelectEnableGatesE0Writes) {
  Opl2 chip;
  chip.Write(0xE3, 0x02);  // WSE clear after reset: refused
  EXPECT_EQ(chip.reg(0xE3), 0x00);
  chip.Write(0x01, 0x20);
  chip.Write(0xE3, 0x01);
  EXPECT_EQ(chip.reg(0xE3), 0x01);
  // Clearing WSE keeps the stored waveform playing; later writes are refused.
  chip.Write(0x01, 0x00);
  chip.Write(0xE3, 0x02);
  EXPECT_EQ(chip.reg(0xE3), 0x01);
  chip.Write(0x23, 0x21);
  chip.Write(0x63, 0xF0);
  chip.Write(0xC0, 0x01);
  KeyOn(chip, 0x200, 1);
  const auto s = Render(chip, 2048);
  // Half-sine: nothing below the silent modulator's -1 in the second half.
  EXPECT_GE(*std::min_element(s.begin() + 600, s.begin() + 1000), -1);
  EXPECT_GT(*std::max_element(s.begin() + 100, s.begin() + 500), 4000);
}

TEST(Registers, TestBitsHoldPhaseForceLevelAndSpeedTimers) {
  auto range = [](const std::vector<int16_t>& v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *hi - *lo;
  };
  // 01.0: every operator at full level, whatever TL and envelope say.
  Opl2 chip;
  LoneCarrier(chip, {0x22, 0x3F, 0x00, 0x0F, 0});  // TL 63, AR 0: silent
  KeyOn(chip, kReadFnum, kReadBlock);
  EXPECT_LE(range(Render(chip, 64)), 1);
  chip.Write(0x01, 0x21);
  const auto loud = Render(chip, 64);
  EXPECT_GE(*std::max_element(loud.begin(), loud.end()), 4084);
  // 01.2: the phases stand still at 0, so the output is constant.
  chip.Write(0x01, 0x25);
  const auto held = Render(chip, 64);
  EXPECT_TRUE(std::all_of(held.begin() + 1, held.end(), [&](int16_t v) { return v == held[1]; }));
  chip.Write(0x01, 0x21);
  EXPECT_GT(range(Render(chip, 64)), 4000);
  chip.Write(0x01, 0x20);
  Render(chip, 1);
  EXPECT_LE(range(Render(chip, 64)), 1);
  // 01.1: timer 2 counts every sample.
  chip.Reset();
  chip.Write(0x01, 0x02);
  chip.Write(0x03, 0xF0);
  chip.Write(0x04, 0x02);
  EXPECT_EQ(SamplesUntilStatus(chip, 0x20, 100), 16);
}

TEST(Registers, OffsetsThatSelectNothingChangeNothing) {
  auto render = [](bool junk) {
    Opl2 chip;
    chip.Write(0x01, 0x20);
    std::mt19937 rng(7);
    for (int ch = 0; ch < 9; ++ch) {
      for (int op : {Opl2::ModulatorOf(ch), Opl2::CarrierOf(ch)})
        SetOp(chip, op, {0x21, static_cast<uint8_t>(8 * (op & 3)), 0xF4, 0x24, static_cast<uint8_t>(op & 3)});
      chip.Write(static_cast<uint8_t>(0xC0 + ch), static_cast<uint8_t>(ch << 1 & 0x0E));
      chip.Write(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(0x50 + 20 * ch));
      chip.Write(static_cast<uint8_t>(0xB0 + ch), static_cast<uint8_t>(0x20 | (ch % 7) << 2 | 1));
    }
    if (junk) {
      // Every register that does not exist, with random values, twice.
      for (int pass = 0; pass < 2; ++pass)
        for (int r = 0; r < 256; ++r) {
          const int group = r & 0xE0, off = r & 0x1F;
          const bool op_reg = (group >= 0x20 && group <= 0x80) || group == 0xE0;
          const bool missing_op = op_reg && (off == 6 || off == 7 || off == 0x0E || off == 0x0F || off >= 0x16);
          const bool missing_ch = r >= 0xA0 && r <= 0xCF && r != 0xBD && (r & 0x0F) > 8;
          const bool missing_low = r < 0x20 && r != 0x01 && r != 0x02 && r != 0x03 && r != 0x04 && r != 0x08;
          if (missing_op || missing_ch || missing_low || (r > 0xC8 && r < 0xE0) || r > 0xF5)
            chip.Write(static_cast<uint8_t>(r), static_cast<uint8_t>(rng()));
        }
    }
    return Render(chip, 20000);
  };
  EXPECT_EQ(render(true), render(false));
}

TEST(Registers, ArbitraryWritesNeverLeaveTheOutputRange) {
  // Random writes to every register between short renders: a full-level
  // additive chord of nine channels (with rhythm mode and CSM toggling) must
  // clip, not wrap.
  Opl2 chip;
  std::mt19937 rng(12345);
  int16_t buf[64];
  int loudest = 0;
  for (int round = 0; round < 3000; ++round) {
    chip.Write(static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
    if (round % 7 == 0) {
      chip.Generate(buf, 64);
      for (int16_t v : buf) loudest = std::max(loudest, std::abs(int{v}));
    }
  }
  // Nine additive channels at full level: 18 operators of +-4084 clip.
  chip.Reset();
  chip.Write(0x01, 0x20);
  for (int ch = 0; ch < 9; ++ch) {
    for (int op : {Opl2::ModulatorOf(ch), Opl2::CarrierOf(ch)}) SetOp(chip, op, {0x21, 0x00, 0xF0, 0x00, 0x02});
    chip.Write(static_cast<uint8_t>(0xC0 + ch), 0x01);
    chip.Write(static_cast<uint8_t>(0xA0 + ch), 0x00);
    chip.Write(static_cast<uint8_t>(0xB0 + ch), 0x26);
  }
  const auto s = Render(chip, 2000);
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32767);
  EXPECT_GT(loudest, 0);
}

// A busy song-like state: every channel keyed with FM, feedback, vibrato,
// tremolo, rhythm mode switching, and writes between renders.
void Busy(Opl2& chip, std::mt19937& rng, int round) {
  chip.Write(0x01, 0x20);
  chip.Write(0xBD, static_cast<uint8_t>(0xC0 | (round % 3 == 0 ? 0x3F : 0x00)));
  for (int ch = 0; ch < 9; ++ch) {
    for (int op : {Opl2::ModulatorOf(ch), Opl2::CarrierOf(ch)})
      SetOp(chip, op, {static_cast<uint8_t>(0xC0 | (rng() & 0x3F)), static_cast<uint8_t>(rng() & 0x3F),
                       static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng() & 3)});
    chip.Write(static_cast<uint8_t>(0xC0 + ch), static_cast<uint8_t>(rng() & 0x0F));
    chip.Write(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(rng()));
    chip.Write(static_cast<uint8_t>(0xB0 + ch), static_cast<uint8_t>((rng() & 0x1F) | (round & 1 ? 0x20 : 0)));
  }
}

TEST(State, RenderingInPiecesEqualsOneRender) {
  auto render = [](bool pieces) {
    Opl2 chip;
    std::mt19937 rng(99), sizes(5);
    std::vector<int16_t> all;
    for (int round = 0; round < 12; ++round) {
      Busy(chip, rng, round);
      size_t left = 3000;
      while (left > 0) {
        const size_t n = pieces ? std::min<size_t>(left, 1 + sizes() % 700) : left;
        const auto part = Render(chip, n);
        all.insert(all.end(), part.begin(), part.end());
        left -= n;
      }
    }
    return all;
  };
  EXPECT_EQ(render(true), render(false));
}

TEST(State, NoiseAndCymbalPhaseRunWhileRhythmIsOff) {
  // The noise generator and the cymbal phase the hi-hat reads run on every
  // sample, rhythm mode or not: channels 6-8, keyed, played as voices and
  // then switched to drums sound from the switch as on a chip that played
  // them as drums all along (the same keys, so the same envelopes).
  auto drums = [](uint8_t bd_before) {
    Opl2 chip;
    chip.Write(0x01, 0x20);
    for (int op = Opl2::ModulatorOf(6); op <= Opl2::CarrierOf(8); ++op)
      SetOp(chip, op, {0x01, 0x00, 0xF4, 0x44, static_cast<uint8_t>(op & 3)});
    for (int ch = 6; ch < 9; ++ch) {
      chip.Write(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(0x57 + 41 * ch));
      chip.Write(static_cast<uint8_t>(0xB0 + ch), 0x29);
    }
    chip.Write(0xBD, bd_before);
    Render(chip, 7001);
    Render(chip, 5344);
    chip.Write(0xBD, 0x3F);  // rhythm, all five drums keyed
    return Render(chip, 6000);
  };
  const auto after_voices = drums(0x00), after_rhythm = drums(0x20);
  EXPECT_EQ(after_voices, after_rhythm);
  EXPECT_NE(*std::max_element(after_rhythm.begin(), after_rhythm.end()), 0);
}

TEST(State, ResetRestoresThePowerOnState) {
  // After any activity (timers, CSM, rhythm, LFOs and noise running), Reset
  // gives the same output as a new chip.
  Opl2 used;
  std::mt19937 rng(3);
  for (int round = 0; round < 6; ++round) {
    Busy(used, rng, round);
    used.Write(0x08, 0xC0);
    used.Write(0x02, 0xF0);
    used.Write(0x04, 0x03);
    Render(used, 5000 + 77 * round);
  }
  used.Reset();
  EXPECT_EQ(used.ReadStatus(), 0x06);
  Opl2 fresh;
  std::mt19937 a(11), b(11);
  for (int round = 0; round < 4; ++round) {
    Busy(used, a, round);
    Busy(fresh, b, round);
    ASSERT_EQ(Render(used, 4000), Render(fresh, 4000)) << "round " << round;
  }
}

TEST(Dac, QuantisationCutsLowBitsByOctave) {
  auto render = [](bool dac) {
    Opl2 chip;
    chip.SetDacQuantisation(dac);
    chip.Write(0x01, 0x20);
    for (int ch = 0; ch < 6; ++ch) {
      for (int op : {Opl2::ModulatorOf(ch), Opl2::CarrierOf(ch)}) SetOp(chip, op, {0x21, 0x00, 0xF2, 0x03, 0x00});
      chip.Write(static_cast<uint8_t>(0xC0 + ch), 0x01);
      chip.Write(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(0x40 + 30 * ch));
      chip.Write(static_cast<uint8_t>(0xB0 + ch), static_cast<uint8_t>(0x31));
    }
    return Render(chip, 30000);
  };
  Opl2 fresh;
  EXPECT_FALSE(fresh.dac_quantisation());
  const auto linear = render(false), dac = render(true);
  int exact = 0, cut = 0;
  for (size_t i = 0; i < linear.size(); ++i) {
    const int v = linear[i], q = dac[i];
    // Step of the octave v falls in: 1 below 512, 2 up to 1023, ... 64.
    int shift = 0;
    while (shift < 6 && ((v >> shift) < -512 || (v >> shift) > 511)) ++shift;
    const int step = 1 << shift;
    ASSERT_EQ(q % step, 0) << v;
    ASSERT_LE(q, v) << v;        // cut towards minus infinity
    ASSERT_GT(q, v - step) << v;
    (step == 1 ? exact : cut)++;
  }
  EXPECT_GT(exact, 1000);
  EXPECT_GT(cut, 1000);
}

}  // namespace
}  // namespace zl::opl
