// opl_render_trace TRACE OUT.wav [SECONDS]: renders a register-write trace
// with the emulator, for checking renders by ear or with other tools.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "opl/trace.h"
#include "tests/opl/wav.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: opl_render_trace TRACE OUT.wav [SECONDS]\n");
    return 2;
  }
  const zl::opl::TraceResult r = zl::opl::LoadTrace(argv[1]);
  if (!r.trace) {
    std::fprintf(stderr, "%s\n", r.error.c_str());
    return 1;
  }
  std::optional<double> seconds;
  if (argc == 4) {
    char* end = nullptr;
    seconds = std::strtod(argv[3], &end);
    if (*end || !zl::opl::SecondsToSamples(*seconds)) {
      std::fprintf(stderr, "SECONDS must be a number from 0 to 3600\n");
      return 2;
    }
  }
  const auto samples = zl::opl::RenderTrace(*r.trace, seconds);
  if (!zl::opl::test::WriteWav(argv[2], samples, zl::opl::Opl2::kSampleRate)) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}
