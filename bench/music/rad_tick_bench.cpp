// RadTick throughput on a busy module: all nine channels carry a note with an
// instrument and a running effect on every line, so line ticks make the most
// writes (key off, 11 instrument writes, 2 note writes, volume) and the ticks
// between lines run slides on every channel.
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/machine.h"
#include "machine/virtual_host.h"
#include "music/module_writer.h"
#include "music/rad_player.h"

namespace {

// Stands in for the chip: takes each write and keeps a sum so the work is not
// optimised away.
class SumSink final : public zl::OplSink {
 public:
  void OplWrite(uint8_t reg, uint8_t value) override { sum += uint32_t(reg) * 257u + value; }
  uint32_t sum = 0;
};

std::vector<uint8_t> BusyModule(int speed) {
  zl::rad::Module m;
  m.speed = speed;
  for (int i = 1; i <= 9; ++i) {
    zl::rad::InstrumentBytes b{};
    for (int k = 0; k < 11; ++k) b[size_t(k)] = uint8_t(i * 16 + k);
    m.instruments.push_back({i, b});
  }
  // Effects that keep working on the ticks between lines.
  const int effects[] = {1, 2, 3, 5, 10, 1, 2, 3, 10};
  const int params[] = {3, 2, 8, 0x05, 0x3C, 7, 5, 16, 4};
  for (int p = 0; p < 4; ++p) {
    for (int line = 0; line < 64; ++line) {
      zl::rad::Line l{line, {}};
      for (int ch = 0; ch < 9; ++ch) {
        l.entries.push_back({ch, 1 + (line * 5 + ch * 3 + p) % 12, 1 + (ch + line) % 6, 1 + ch,
                             effects[ch], params[ch]});
      }
      m.patterns[size_t(p)].lines.push_back(std::move(l));
    }
    m.orders.push_back(uint8_t(p));
  }
  return zl::rad::WriteModule(m);
}

void RunTicks(benchmark::State& state, int speed) {
  zl::VirtualHost host;
  zl::Machine machine(host);
  SumSink sink;
  machine.opl.Attach(&sink);
  zl::RadPlayer player(machine);
  const std::vector<uint8_t> module = BusyModule(speed);
  if (player.RadInitModule(module) != 0) {
    state.SkipWithError("module rejected");
    return;
  }
  for (auto _ : state) {
    player.RadTick();
  }
  benchmark::DoNotOptimize(sink.sum);
  state.SetItemsProcessed(state.iterations());
  state.counters["ticks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Speed 1: every tick reads a full line of nine entries (the heaviest tick).
void BM_RadTickEveryTickALine(benchmark::State& state) { RunTicks(state, 1); }
// Speed 6: one line tick, then five ticks of slides on nine channels.
void BM_RadTickSpeed6(benchmark::State& state) { RunTicks(state, 6); }

BENCHMARK(BM_RadTickEveryTickALine);
BENCHMARK(BM_RadTickSpeed6);

}  // namespace
