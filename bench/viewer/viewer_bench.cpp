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
#include "display/display.h"
#include "viewer/document_view.h"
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

// --- The whole-file display -------------------------------------------------

// A 1,300-row piece of colour runs and blocks, as tall packs hold.
std::string TallPiece() {
  std::string s;
  for (int r = 0; r < 1300; ++r) {
    for (int c = 0; c < 80; c += 8) s += "\x1b[" + std::to_string(30 + (r + c) % 8) + ";4" + std::to_string(c % 8) + "m\xdb\xb2\xb1\xb0 row";
    s += "\r\n";
  }
  return s;
}

// A host whose keyboard types the given keys, one each time the program
// waits for one, then ends the run.
class TypingHost : public zl::VirtualHost {
 public:
  explicit TypingHost(std::vector<zl::KeyWord> keys) : keys_(std::move(keys)) {}
  void Attach(zl::Machine& m) { m_ = &m; }
  void WaitForKey() override {
    if (next_ == keys_.size()) throw zl::ProgramExit{0, "typed"};
    m_->keyboard.Push(keys_[next_++]);
  }

 private:
  zl::Machine* m_ = nullptr;
  std::vector<zl::KeyWord> keys_;
  size_t next_ = 0;
};

// A console for an interpreter to draw with, on a machine of its own.
struct DrawingConsole {
  zl::VirtualHost host;
  zl::Machine m{host};
  zl::Console console{m};
  zl::viewer::ConsoleAnsi ansi{console};
  DrawingConsole() { console.StartConsole(); }
};

// `bytes` read into a document through the whole-file interpreter, in
// `kind`'s dialect: in pieces (plain ANSI), else a byte at a time.
void WholeFileDraw(benchmark::State& state, const std::string& bytes, zl::viewer::TextKind kind) {
  DrawingConsole c;
  for (auto _ : state) {
    BytesFile file(bytes);
    zl::viewer::ArtDocument doc(80);
    zl::viewer::DrawWholeFile(file, doc, c.ansi, kind);
    benchmark::DoNotOptimize(doc.cells().data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The piece read into a document through the whole-file interpreter.
void BM_WholeFileDraw1300Rows(benchmark::State& state) { WholeFileDraw(state, TallPiece(), {}); }

// Shows `doc` in the whole-file display on a machine whose keyboard types
// `keys`, until they are used up; the first scan line on view then.
int64_t ShowTyped(const zl::viewer::ArtDocument& doc, std::vector<zl::KeyWord> keys) {
  TypingHost host(std::move(keys));
  zl::Machine m(host);
  host.Attach(m);
  zl::Console console(m);
  zl::Display display(m);
  zl::viewer::DocumentView view(m, display, console);
  try {
    view.Show(doc, "tall", {}, false, {});
  } catch (const zl::ProgramExit&) {
  }
  benchmark::DoNotOptimize(m.page.bytes().data());
  return view.position();
}

// From the file to its first frame on the VGA: read whole, the look
// loaded, the text memory's window written, the view started.
void BM_WholeFileFirstFrame1300Rows(benchmark::State& state) {
  const std::string bytes = TallPiece();
  DrawingConsole c;
  for (auto _ : state) {
    BytesFile file(bytes);
    zl::viewer::ArtDocument doc(80);
    zl::viewer::DrawWholeFile(file, doc, c.ansi);
    ShowTyped(doc, {});
  }
}

// Paging from the top to the bottom a screen at a time, 25 frames a screen:
// the frames a second the display can scroll at.
void BM_WholeFilePageToTheEnd(benchmark::State& state) {
  const std::string bytes = TallPiece();
  DrawingConsole c;
  BytesFile file(bytes);
  zl::viewer::ArtDocument doc(80);
  zl::viewer::DrawWholeFile(file, doc, c.ansi);
  const int pages = int(doc.rows() / 25);
  int64_t frames = 0;
  for (auto _ : state) frames += ShowTyped(doc, std::vector<zl::KeyWord>(size_t(pages), zl::KeyWord{0, 0x51})) / 16;
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

// --- 24-bit colour --------------------------------------------------------

// About 1 MB of 24-bit colour art: every cell its own foreground and
// background, rows of 80 cells.
std::string TrueColourMegabyte() {
  std::string s;
  for (int i = 0; s.size() < (size_t(1) << 20); ++i) {
    s += "\x1b[38;2;" + std::to_string(i % 256) + ";" + std::to_string(i * 7 % 256) + ";" +
         std::to_string(i * 13 % 256) + ";48;2;" + std::to_string(i * 3 % 256) + ";0;" + std::to_string(i % 97) +
         "m\xdb";
    if (i % 80 == 79) s += "\r\n";
  }
  return s;
}

void BM_TrueColourMegabyteDocument(benchmark::State& state) { WholeFileDraw(state, TrueColourMegabyte(), {}); }
void BM_TrueColourMegabyteDocumentByteAtATime(benchmark::State& state) {
  WholeFileDraw(state, TrueColourMegabyte(), {zl::viewer::TextDialect::kAnsi, zl::viewer::TextEncoding::kUtf8});
}
// The same bytes through the page's interpreter (which knows no 24-bit
// colour), fed whole: cells past the page's end are dropped, so this is
// the interpreter's own speed.
void BM_TrueColourMegabytePageInterpreter(benchmark::State& state) {
  const std::string bytes = TrueColourMegabyte();
  DrawingConsole c;
  zl::viewer::AnsiInterpreter ansi(c.m.page, c.ansi);
  for (auto _ : state) {
    zl::viewer::ResetForFile(ansi, c.ansi);
    ansi.Write(bytes);
    benchmark::DoNotOptimize(c.m.page.bytes().data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

BENCHMARK(BM_TrueColourMegabyteDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrueColourMegabyteDocumentByteAtATime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrueColourMegabytePageInterpreter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeFileDraw1300Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeFileFirstFrame1300Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeFilePageToTheEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawColourStudy);
BENCHMARK(BM_DrawIntro);
BENCHMARK(BM_DrawTallPiece);
BENCHMARK(BM_DrawPlainText);
BENCHMARK(BM_DrawEscapesOnly);

}  // namespace
