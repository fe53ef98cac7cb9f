// Rendering the other music: an OPL2 capture played on the chip against the
// register-write trace of the very same writes (the chip's work is the same;
// the difference is the capture player's own), and a tracker module through
// libopenmpt. Items are samples (frames for the tracker module).
//
// The writes: the demo tune demo/MUSIC/ORBIT.RAD run by the player for one
// minute, each tick's writes at its 50 Hz tick as a trace, and at the same
// sample as a VGM capture (882 samples of 44.1 kHz a tick). The module:
// demo/TRACKS/NIGHTRUN.MOD at 48 kHz stereo.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/virtual_host.h"
#include "music/capture.h"
#include "music/capture_writer.h"
#include "music/rad_player.h"
#include "music/tracker.h"
#include "opl/opl2.h"
#include "opl/trace.h"

namespace {

constexpr uint32_t kTicks = 50 * 60;

std::vector<uint8_t> ReadDemo(const char* rel) {
  std::ifstream in(std::string(ZL_SOURCE_ROOT) + "/demo/" + rel, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TraceSink final : public zl::OplSink {
 public:
  void OplWrite(uint8_t reg, uint8_t value) override { trace.writes.push_back({tick, reg, value}); }
  zl::opl::Trace trace;
  uint32_t tick = 0;
};

const zl::opl::Trace& DemoTrace() {
  static const zl::opl::Trace trace = [] {
    zl::VirtualHost host;
    zl::Machine m(host);
    TraceSink sink;
    m.opl.Attach(&sink);
    zl::RadPlayer player(m);
    player.RadInitModule(ReadDemo("MUSIC/ORBIT.RAD"));
    for (sink.tick = 1; sink.tick <= kTicks; ++sink.tick) player.RadTick();
    m.opl.Attach(nullptr);
    return sink.trace;
  }();
  return trace;
}

const zl::music::Capture& DemoCapture() {
  static const zl::music::Capture capture = [] {
    std::vector<zl::music::TimedWrite> writes;
    for (const auto& w : DemoTrace().writes) writes.push_back({(std::max<uint32_t>(w.tick, 1) - 1) * 882ull, w.reg, w.value});
    const auto bytes = zl::music::WriteVgm(writes, uint64_t(kTicks) * 882);
    return *zl::music::ReadCapture(bytes, "orbit.vgm").capture;
  }();
  return capture;
}

void BM_TraceRender(benchmark::State& state) {
  const auto& trace = DemoTrace();
  const uint64_t samples = uint64_t(kTicks) * zl::opl::Opl2::kSampleRate / 50;
  zl::opl::Opl2 chip;
  int64_t sum = 0;
  for (auto _ : state) {
    zl::opl::RenderTrace(trace, samples, chip, [&](const int16_t* p, size_t n) { sum += p[n - 1]; });
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(samples));
}
BENCHMARK(BM_TraceRender)->Unit(benchmark::kMillisecond);

void BM_CaptureRender(benchmark::State& state) {
  const auto& capture = DemoCapture();
  std::vector<int16_t> block(4096);
  int64_t sum = 0;
  for (auto _ : state) {
    zl::opl::Opl2 chip;
    zl::music::CapturePlayer player(capture, chip);
    while (const size_t n = player.Render(block.data(), block.size())) sum += block[n - 1];
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(capture.samples));
}
BENCHMARK(BM_CaptureRender)->Unit(benchmark::kMillisecond);

void BM_TrackerRender(benchmark::State& state) {
  const auto bytes = ReadDemo("TRACKS/NIGHTRUN.MOD");
  std::vector<int16_t> block(2 * 4096);
  int64_t frames = 0;
  for (auto _ : state) {
    std::string error;
    auto module = zl::music::TrackerModule::Open(bytes, error);
    if (!module) {
      state.SkipWithError(error.c_str());
      return;
    }
    while (const size_t n = module->Render(48000, block.data(), 4096)) frames += int64_t(n);
  }
  state.SetItemsProcessed(frames);
}
BENCHMARK(BM_TrackerRender)->Unit(benchmark::kMillisecond);

}  // namespace
