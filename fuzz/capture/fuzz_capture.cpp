// Arbitrary bytes as an OPL2 capture: refused with a one-line reason, or
// read into writes whose samples never decrease and stay within the
// capture's bounded length; an accepted capture plays (its first samples,
// once and looped) into exactly what it was asked for, or up to its end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "music/capture.h"
#include "opl/opl2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the name, which decides whether headerless bytes
  // are an IMF (and its rate).
  static const char* const kNames[] = {"a.imf", "a.wlf", "a.dro", "a.vgm"};
  const char* name = kNames[data[0] % 4];
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  const zl::music::CaptureResult r = zl::music::ReadCapture(bytes, name);
  if (!r.capture) {
    if (r.error.empty() || r.error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  const zl::music::Capture& c = *r.capture;
  if (c.samples > zl::music::kMaxCaptureSamples) std::abort();
  uint64_t at = 0;
  for (const auto& w : c.writes) {
    if (w.sample < at || w.sample > c.samples) std::abort();
    at = w.sample;
  }
  if (c.loopWrite && (*c.loopWrite > c.writes.size() || !c.loopSample || *c.loopSample > c.samples)) std::abort();
  for (bool loop : {false, true}) {
    zl::opl::Opl2 chip;
    zl::music::CapturePlayer player(c, chip, loop);
    std::vector<int16_t> out(3000);
    const size_t got = player.Render(out.data(), out.size());
    const size_t expect = loop && c.samples > c.loopSample.value_or(0) ? out.size()
                                                                        : size_t(std::min<uint64_t>(out.size(), c.samples));
    if (got != expect) std::abort();
  }
  return 0;
}
