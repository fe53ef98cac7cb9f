// Bytes a second through the file display onto the page: a file read,
// cut into pieces and drawn by the interpreter, as a chosen file is.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "console/console.h"
#include "machine/machine.h"
#include "machine/virtual_host.h"
#include "art/ansi.h"
#include "art/console_ansi.h"
#include "viewer/file_display.h"

namespace {

class BytesFile : public zl::viewer::ReadFile {
 public:
  explicit BytesFile(const std::string& bytes) : bytes_(bytes) {}
  int64_t Size() override { return int64_t(bytes_.size()); }
  bool Seek(int64_t offset) override {
    position_ = size_t(offset);
    return true;
  }
  int64_t Read(uint8_t* buffer, size_t count) override {
    const size_t n = std::min(count, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return int64_t(n);
  }
  size_t position() const { return position_; }

 private:
  const std::string& bytes_;
  size_t position_ = 0;
};

std::string Demo(const char* name) {
  std::ifstream in(std::string(ZL_DEMO_DIR) + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Draw(benchmark::State& state, const std::string& bytes) {
  zl::VirtualHost host;
  zl::Machine m(host);
  zl::Console console(m);
  console.StartConsole();
  zl::viewer::ConsoleAnsi ansiConsole(console);
  zl::viewer::AnsiInterpreter ansi(m.page, ansiConsole);
  int64_t drawn = 0;
  for (auto _ : state) {
    m.page.Fill(0);
    BytesFile file(bytes);
    zl::viewer::ResetForFile(ansi, ansiConsole);
    zl::viewer::DrawText(file, ansi);
    // Bytes read up to the end of the text or the page limit.
    drawn += int64_t(file.position());
    benchmark::DoNotOptimize(m.page.bytes().data());
  }
  state.SetBytesProcessed(drawn);
}

void BM_DrawColourStudy(benchmark::State& state) { Draw(state, Demo("MUSIC/PLASMA.ANS")); }
void BM_DrawIntro(benchmark::State& state) { Draw(state, Demo("ZLINTRO.ANS")); }
void BM_DrawTallPiece(benchmark::State& state) { Draw(state, Demo("NIGHTFAL.ANS")); }
void BM_DrawPlainText(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "the quick brown fox jumps over the lazy dog, line " + std::to_string(i) + "\r\n";
  Draw(state, text);
}
void BM_DrawEscapesOnly(benchmark::State& state) {
  std::string esc;
  for (int i = 0; i < 20000; ++i) esc += "\x1b[1;3" + std::to_string(i % 8) + "m";
  Draw(state, esc);
}

BENCHMARK(BM_DrawColourStudy);
BENCHMARK(BM_DrawIntro);
BENCHMARK(BM_DrawTallPiece);
BENCHMARK(BM_DrawPlainText);
BENCHMARK(BM_DrawEscapesOnly);

}  // namespace
