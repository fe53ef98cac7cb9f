// One full 720 x 400 frame of a busy screen: every cell a different glyph and
// colour, blink on with blinking cells, the cursor shown.
#include <benchmark/benchmark.h>

#include <memory>

#include "render/frame.h"

namespace {

struct Screen {
  std::unique_ptr<zl::TextPage> page = std::make_unique<zl::TextPage>();
  std::unique_ptr<zl::VgaState> vga = std::make_unique<zl::VgaState>();
  Screen(int cellHeight, int rowScan) {
    for (int i = 0; i < zl::kTextPageCells; ++i) page->SetCell(i, {uint8_t(i * 7), uint8_t(i * 13)});
    for (size_t i = 0; i < vga->font.size(); ++i) vga->font[i] = uint8_t(i * 2654435761u >> 13);
    vga->dac = zl::DefaultPalette();
    vga->setCellHeight(cellHeight);
    vga->setDisplayHeight(400 / cellHeight * cellHeight);
    vga->setDisplayStart(160);
    vga->crtc[zl::VgaState::kPresetRowScan] = uint8_t(rowScan);
    vga->setCursorShape(13, 14);
    vga->setCursorLocation(1000);
  }
};

void RenderFullFrame(benchmark::State& state) {
  const Screen s(int(state.range(0)), 4);
  zl::Frame frame;
  uint64_t t = 0;
  for (auto _ : state) {
    zl::RenderFrame(*s.page, *s.vga, t, {int(state.range(1))}, frame);
    benchmark::DoNotOptimize(frame.rgba.data());
    t += 14'268;  // one frame on
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RenderFullFrame)->ArgNames({"cell", "width"})->Args({16, 9})->Args({14, 9})->Args({16, 8})->Unit(benchmark::kMicrosecond);

}  // namespace
