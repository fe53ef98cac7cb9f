// Register-write traces: parsing and rendering through the chip.
//
// A trace is text, one write per line: `T RR VV`, a decimal tick, then the
// register and the value as two hex digits each; ticks never decrease. Tick 0
// holds the start-up writes, tick k (k >= 1) the writes of the k-th 50 Hz
// player tick.
//
// A write may instead be placed at a chip sample: `@S RR VV` goes in just
// before sample S (how captures, timed finer than a tick, are traced).
// Positions, in samples, never decrease either way.
//
// Schedule (in chip samples at 49716 Hz, chip freshly reset): the writes of
// ticks 0 and 1 go in before sample 0, those of tick k before sample
// floor((k - 1) * 49716 / 50), in trace order with no sample between writes
// of one tick. A render whose last tick is L has floor(L * 49716 / 50)
// samples: it ends where tick L + 1 would begin.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opl/opl2.h"

namespace zl::opl {

struct TraceWrite {
  TraceWrite() = default;
  constexpr TraceWrite(uint32_t t, uint8_t r, uint8_t v, std::optional<uint64_t> s = std::nullopt)
      : tick(t), reg(r), value(v), sample(s) {}
  uint32_t tick = 0;
  uint8_t reg = 0;
  uint8_t value = 0;
  std::optional<uint64_t> sample;  // an `@S` line's sample; then tick is 0
  bool operator==(const TraceWrite&) const = default;
};

struct Trace {
  std::vector<TraceWrite> writes;
  uint32_t last_tick() const { return writes.empty() ? 0 : writes.back().tick; }
};

// Ticks beyond one hour at 50 Hz are refused, and so are renders longer than
// an hour: an hour of samples is 360 MB already.
constexpr uint32_t kMaxTraceTick = 50 * 60 * 60;
constexpr double kMaxRenderSeconds = 3600.0;

// A parsed trace, or the reason it was refused ("line N: ...").
struct TraceResult {
  std::optional<Trace> trace;
  std::string error;
};

TraceResult ParseTrace(std::string_view text);
// Reads and parses a file; a file that cannot be read gives the system's reason.
TraceResult LoadTrace(const std::string& path);

// The first sample that the writes of `tick` affect.
constexpr uint64_t TickSample(uint32_t tick) {
  return tick <= 1 ? 0 : (uint64_t{tick} - 1) * Opl2::kSampleRate / 50;
}

// The sample a write goes in before.
constexpr uint64_t WriteSample(const TraceWrite& w) { return w.sample ? *w.sample : TickSample(w.tick); }

// The trace's own length: floor(L * 49716 / 50) samples for last tick L, or
// the last `@S` write's sample when that is later.
inline uint64_t TraceSamples(const Trace& trace) {
  const uint64_t ticks = uint64_t{trace.last_tick()} * Opl2::kSampleRate / 50;
  return trace.writes.empty() ? ticks : std::max(ticks, WriteSample(trace.writes.back()));
}

// floor(seconds * 49716), or nothing when `seconds` is not a finite number
// from 0 to kMaxRenderSeconds.
std::optional<uint64_t> SecondsToSamples(double seconds);

// Renders `samples` samples of the trace on `chip` (reset first; its DAC
// setting is kept), handing them to `sink` in blocks as they are made.
void RenderTrace(const Trace& trace, uint64_t samples, Opl2& chip,
                 const std::function<void(const int16_t*, size_t)>& sink);

// The whole render in memory: the trace's own length, or `seconds` of it
// (cut short or continued past the last write). Throws std::invalid_argument
// when `seconds` is given and SecondsToSamples refuses it.
std::vector<int16_t> RenderTrace(const Trace& trace, std::optional<double> seconds = std::nullopt);

}  // namespace zl::opl
