// Arbitrary text as a register-write trace: refused with the line it fails
// on, or accepted with ticks, and sample positions, that never decrease and
// stay within the bound;
// an accepted trace renders (its first 20 ms and a little past its end are
// enough to play every write) into exactly the samples asked for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "opl/opl2.h"
#include "opl/trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zl::opl::TraceResult parsed = zl::opl::ParseTrace(text);
  if (!parsed.trace) {
    if (parsed.error.rfind("line ", 0) != 0) std::abort();
    return 0;
  }
  uint32_t tick = 0;
  uint64_t sample = 0;
  for (const auto& w : parsed.trace->writes) {
    if (w.tick > zl::opl::kMaxTraceTick || zl::opl::WriteSample(w) < sample) std::abort();
    if (!w.sample) {
      if (w.tick < tick) std::abort();
      tick = w.tick;
    }
    sample = zl::opl::WriteSample(w);
  }
  const uint64_t samples = std::min<uint64_t>(zl::opl::TraceSamples(*parsed.trace), 1000) + 10;
  zl::opl::Opl2 chip;
  uint64_t got = 0;
  zl::opl::RenderTrace(*parsed.trace, samples, chip, [&](const int16_t*, size_t n) { got += n; });
  if (got != samples) std::abort();
  return 0;
}
