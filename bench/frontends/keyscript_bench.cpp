// Key-script parsing: tokens a second with every token on one line and with
// one token a line. Parsing is linear in the script's length, so the two
// figures are of the same size; a per-token search to the line's end would
// make the one-line case fall with the line's length.
#include <benchmark/benchmark.h>

#include <string>

#include "frontends/common/keyscript.h"

namespace {

std::string Script(int64_t tokens, bool oneLine) {
  std::string s;
  for (int64_t i = 0; i < tokens; ++i) {
    s += i % 2 ? "{Down}" : "{wait 10}";
    if (!oneLine) s += '\n';
  }
  return s;
}

void Parse(benchmark::State& state, bool oneLine) {
  const int64_t tokens = state.range(0);
  const std::string text = Script(tokens, oneLine);
  for (auto _ : state) {
    zl::KeyScript script = zl::ParseKeyScript(text);
    benchmark::DoNotOptimize(script.items.data());
  }
  state.SetItemsProcessed(state.iterations() * tokens);
}

void BM_KeyScriptOneLine(benchmark::State& state) { Parse(state, true); }
void BM_KeyScriptOneTokenALine(benchmark::State& state) { Parse(state, false); }

BENCHMARK(BM_KeyScriptOneLine)->Arg(10'000)->Arg(800'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyScriptOneTokenALine)->Arg(10'000)->Arg(800'000)->Unit(benchmark::kMillisecond);

}  // namespace
