// The OPL2 emulator on a busy 60-second trace: all nine channels keyed
// (FM with feedback, some additive, vibrato and tremolo, every waveform),
// and every 50 Hz tick three channels keyed off and three keyed on again
// with a new pitch, so envelopes attack, decay and release all the time.
//
// In process: RenderTrace over the parsed trace. Whole process: `radtool
// render --trace TRACE --seconds 60 -o OUT.wav`, as a listener would run it;
// with --compare, another radtool (an older build) too. Each is timed once a
// round, turn about, and the best of --rounds kept.
//
//   chip_bench [--rounds N] [--keep TRACE] [--compare RADTOOL] [--summary FILE]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/bench_run.h"
#include "opl/opl2.h"
#include "opl/trace.h"

namespace {

using zl::bench::Clock;
using zl::bench::Format;
using zl::bench::Seconds;
using zl::opl::Opl2;

class TraceText {
 public:
  void Write(uint32_t tick, int reg, int value) {
    char line[16];
    std::snprintf(line, sizeof line, "%u %02X %02X\n", tick, unsigned(reg & 0xFF), unsigned(value & 0xFF));
    text_ += line;
    regs_[size_t(reg & 0xFF)] = uint8_t(value);
  }
  uint8_t reg(int r) const { return regs_[size_t(r)]; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  uint8_t regs_[256] = {};
};

std::string BusyTrace(uint32_t lastTick) {
  TraceText t;
  for (int r = 0x20; r <= 0xF5; ++r) t.Write(0, r, 0);
  t.Write(0, 0x01, 0x20);
  t.Write(0, 0x08, 0x00);
  t.Write(0, 0xBD, 0x00);
  t.Write(1, 0xBD, 0xC0);  // deep tremolo and vibrato
  for (int ch = 0; ch < 9; ++ch) {
    const bool fm = ch % 3 != 2;
    const int vibAm = (ch % 2 ? 0x40 : 0) | (ch % 4 == 0 ? 0x80 : 0);
    const int mod = Opl2::kOperatorOffset[size_t(Opl2::ModulatorOf(ch))];
    const int car = Opl2::kOperatorOffset[size_t(Opl2::CarrierOf(ch))];
    const int modRegs[5] = {0x21 | vibAm, 0x10 + ch, 0xF2, 0x34, ch & 3};
    const int carRegs[5] = {0x01 | vibAm, 0x04, 0xC3, 0x45, (ch + 1) & 3};
    const int bases[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};
    for (int i = 0; i < 5; ++i) t.Write(1, bases[i] + mod, modRegs[i]);
    for (int i = 0; i < 5; ++i) t.Write(1, bases[i] + car, carRegs[i]);
    t.Write(1, 0xC0 + ch, (ch % 8) << 1 | (fm ? 0 : 1));
    t.Write(1, 0xA0 + ch, 0x44 + 23 * ch);
    t.Write(1, 0xB0 + ch, 0x20 | (ch % 6 + 1) << 2 | 2);
  }
  for (uint32_t tick = 2; tick <= lastTick; ++tick) {
    const int n = int(tick) - 1;
    for (int k = 0; k < 3; ++k) {
      const int on = (3 * (n - 1) + k) % 9, off = (3 * n + k) % 9;
      t.Write(tick, 0xA0 + on, 0x40 + 37 * (n + k));
      t.Write(tick, 0xB0 + on, 0x20 | (on % 6 + 1) << 2 | 1);
      t.Write(tick, 0xB0 + off, t.reg(0xB0 + off) & ~0x20);
    }
  }
  return t.text();
}

}  // namespace

int main(int argc, char** argv) {
  const zl::bench::Summary summary(argc, argv);
  int rounds = 10;
  std::string keep, other;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--keep") keep = argv[i + 1];
    else if (a == "--compare") other = argv[i + 1];
  }
  constexpr uint32_t kLastTick = 3000;  // 60 seconds at 50 ticks a second
  const std::string text = BusyTrace(kLastTick);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zl-chip-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path trace = keep.empty() ? dir / "busy60.trace" : std::filesystem::path(keep);
  std::ofstream(trace, std::ios::binary) << text;

  const zl::opl::TraceResult parsed = zl::opl::ParseTrace(text);
  if (!parsed.trace) {
    std::fprintf(stderr, "chip_bench: %s\n", parsed.error.c_str());
    return 1;
  }
  const double samples = double(zl::opl::TraceSamples(*parsed.trace));
  double inProcess = 1e100;
  double whole = 1e100, otherWhole = 1e100;
  int failures = 0;
  const std::string wav = (dir / "busy60.wav").string();
  auto render = [&](const std::string& radtool, double& best) {
    const auto start = Clock::now();
    failures += zl::bench::RunProgram({radtool, "render", "--trace", trace.string(), "--seconds", "60", "-o", wav}, true)
                    .code != 0;
    best = std::min(best, Seconds(start));
  };
  // Turn about, so that a change in the machine's load touches each alike.
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    const auto out = zl::opl::RenderTrace(*parsed.trace);
    inProcess = std::min(inProcess, Seconds(start));
    if (out.size() != size_t(samples)) return 1;
    render(ZL_RADTOOL, whole);
    if (!other.empty()) render(other, otherWhole);
  }
  std::printf("busy 60-second trace (%zu writes, %.0f samples at %d Hz), best of %d:\n", parsed.trace->writes.size(),
              samples, Opl2::kSampleRate, rounds);
  auto line = [&](const char* what, double s) {
    std::printf("  %-36s %8.1f ms  %6.1f M samples/s  %6.0fx real time\n", what, s * 1e3, samples / s / 1e6,
                samples / s / Opl2::kSampleRate);
  };
  line("in process (RenderTrace):", inProcess);
  line("whole process (radtool render):", whole);
  auto add = [&](const std::string& what, double s) {
    summary.Add(what, Format("%.1f M samples/s, %.0fx real time", samples / s / 1e6, samples / s / Opl2::kSampleRate),
                "the busy 60-second trace");
  };
  add("chip, in process", inProcess);
  add("chip, whole process (radtool render)", whole);
  if (!other.empty()) {
    line(("whole process (" + other + "):").c_str(), otherWhole);
    std::printf("  this radtool is %.2fx as fast as the other, whole process\n", otherWhole / whole);
  }
  if (failures) std::printf("  SOME RENDERS FAILED\n");
  std::filesystem::remove_all(dir);
  return failures ? 1 : 0;
}
