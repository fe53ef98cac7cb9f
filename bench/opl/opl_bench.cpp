// Rendering speed of the YM3812 emulator, in samples per second of one core.
// The counter x_realtime is that rate over the chip's 49716 Hz.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "opl/opl2.h"
#include "opl/trace.h"

namespace {

using zl::opl::Opl2;

void Op(Opl2& chip, int op, uint8_t r20, uint8_t r40, uint8_t r60, uint8_t r80, uint8_t re0) {
  const uint8_t off = Opl2::kOperatorOffset[op];
  chip.Write(0x20 + off, r20);
  chip.Write(0x40 + off, r40);
  chip.Write(0x60 + off, r60);
  chip.Write(0x80 + off, r80);
  chip.Write(0xE0 + off, re0);
}

// All nine channels keyed: FM voices with feedback, some additive, vibrato
// and tremolo on some operators, every waveform, notes across the range.
// Modulators sustain; carriers are percussive (EGT 0), so their envelopes
// keep moving.
void BusyNine(Opl2& chip) {
  chip.Reset();
  chip.Write(0x01, 0x20);
  chip.Write(0xBD, 0xC0);  // deep tremolo and vibrato
  for (int ch = 0; ch < 9; ++ch) {
    const bool fm = ch % 3 != 2;
    const uint8_t vib_am = static_cast<uint8_t>((ch % 2 ? 0x40 : 0) | (ch % 4 == 0 ? 0x80 : 0));
    Op(chip, Opl2::ModulatorOf(ch), static_cast<uint8_t>(0x21 | vib_am), static_cast<uint8_t>(0x10 + ch),
       0xF2, 0x34, static_cast<uint8_t>(ch & 3));
    Op(chip, Opl2::CarrierOf(ch), static_cast<uint8_t>(0x01 | vib_am), 0x04, 0xC3, 0x45,
       static_cast<uint8_t>((ch + 1) & 3));
    chip.Write(static_cast<uint8_t>(0xC0 + ch), static_cast<uint8_t>((ch % 8) << 1 | (fm ? 0 : 1)));
    chip.Write(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(0x44 + 23 * ch));
    chip.Write(static_cast<uint8_t>(0xB0 + ch), static_cast<uint8_t>(0x20 | (ch % 6 + 1) << 2 | 2));
  }
}

// The drums of rhythm mode on channels 6-8, all five keyed, with six voices.
void BusyRhythm(Opl2& chip) {
  BusyNine(chip);
  chip.Write(0xBD, 0xFF);
}

// One 50 Hz player tick: 994 samples, then the writes a player makes: every
// tick three channels are keyed off and the three keyed off a tick earlier
// keyed on again with a new pitch, so envelopes attack, decay and release.
void PlayerTick(Opl2& chip, int tick) {
  for (int k = 0; k < 3; ++k) {
    const int on = (3 * (tick - 1) + k) % 9, off = (3 * tick + k) % 9;
    const uint8_t fnum = static_cast<uint8_t>(0x40 + 37 * (tick + k));
    chip.Write(static_cast<uint8_t>(0xA0 + on), fnum);
    chip.Write(static_cast<uint8_t>(0xB0 + on), static_cast<uint8_t>(0x20 | (on % 6 + 1) << 2 | 1));
    chip.Write(static_cast<uint8_t>(0xB0 + off), static_cast<uint8_t>(chip.reg(0xB0 + off) & ~0x20));
  }
}

template <void (*Setup)(Opl2&), bool kTicks>
void BM_Generate(benchmark::State& state) {
  Opl2 chip;
  Setup(chip);
  std::vector<int16_t> buffer(994);
  int tick = 0;
  for (auto _ : state) {
    chip.Generate(buffer.data(), buffer.size());
    if constexpr (kTicks) PlayerTick(chip, ++tick);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  const double samples = static_cast<double>(state.iterations()) * buffer.size();
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  state.counters["x_realtime"] =
      benchmark::Counter(samples / Opl2::kSampleRate, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Generate<BusyNine, true>)->Name("Generate/busy9");
BENCHMARK(BM_Generate<BusyNine, false>)->Name("Generate/busy9_held");
BENCHMARK(BM_Generate<BusyRhythm, true>)->Name("Generate/rhythm");

// The silent chip: every envelope at rest.
void Silent(Opl2& chip) { chip.Reset(); }
BENCHMARK(BM_Generate<Silent, false>)->Name("Generate/silent");

// The reference set's nine-channel trace (all channels keyed, then released
// one by one), rendered through the trace player as a whole.
void BM_RenderChord9(benchmark::State& state) {
  const zl::opl::TraceResult t = zl::opl::LoadTrace(ZL_OPL_REFERENCE_DIR "/chord9.trace");
  if (!t.trace) {
    state.SkipWithError(t.error.c_str());
    return;
  }
  double samples = 0;
  for (auto _ : state) {
    const auto out = zl::opl::RenderTrace(*t.trace);
    benchmark::DoNotOptimize(out.data());
    samples += static_cast<double>(out.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  state.counters["x_realtime"] = benchmark::Counter(samples / Opl2::kSampleRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderChord9)->Name("RenderTrace/chord9")->Unit(benchmark::kMillisecond);

}  // namespace

