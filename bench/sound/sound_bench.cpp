// Cost of the sound path, against the time it has: one device callback of
// 512 frames at 48 kHz must be filled well within its 10.7 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "bench/sound/measure_module.h"
#include "frontends/sound/offline.h"
#include "frontends/sound/resampler.h"
#include "music/rad_player.h"

namespace zl::sound {
namespace {

// A playing module through the engine, as the audio callback drives it (the
// fixed 50 Hz schedule here; the device's follows the PIT, at the same rate).
struct Playing {
  OfflineHost host;
  Machine m{host};
  OfflineRenderer out;
  RadPlayer player{m};
  std::vector<uint8_t> bytes = bench::MeasureModule();
  explicit Playing(uint32_t rate) : out(m, rate) {
    player.RadInstall(1);
    player.RadInitModule(bytes);
  }
};

void BM_DeviceCallback(benchmark::State& state) {
  const auto frames = size_t(state.range(0));
  Playing p(48000);
  std::vector<int16_t> buf(frames);
  for (auto _ : state) {
    p.out.Render(buf.data(), frames);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations() * frames));
  // Share of real time the callback uses: its cost over the buffer's length.
  state.counters["buffer_ms"] = 1000.0 * double(frames) / 48000;
  state.counters["realtime_x"] =
      benchmark::Counter(double(frames) / 48000, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DeviceCallback)->Arg(512)->Arg(256);

void BM_Resampler(benchmark::State& state) {
  Resampler r(kChipRate, uint32_t(state.range(0)));
  uint64_t n = 0;
  auto sine = [&n](float* d, size_t count) {
    for (size_t i = 0; i < count; ++i, ++n) d[i] = float(8000.0 * std::sin(double(n) * 0.05));
  };
  std::vector<float> out(512);
  for (auto _ : state) {
    r.Pull(out.data(), out.size(), sine);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations() * out.size()));
}
BENCHMARK(BM_Resampler)->Arg(48000)->Arg(44100)->Arg(22050);

void BM_RenderOneSecond(benchmark::State& state) {
  std::vector<int16_t> buf(kChipRate);
  for (auto _ : state) {
    Playing p(kChipRate);
    p.out.Render(buf.data(), buf.size());
    benchmark::DoNotOptimize(buf.data());
  }
  state.counters["realtime_x"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zl::sound

