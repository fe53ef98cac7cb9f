#include "opl/trace.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zl::opl {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Up to three fields separated by spaces or tabs; more are counted.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

std::string Quote(std::string_view s) {
  constexpr size_t kShown = 20;
  std::string q = "'";
  for (char c : s.substr(0, kShown)) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
      q += buf;
    } else {
      q += c;
    }
  }
  if (s.size() > kShown) q += "...";
  return q + "'";
}

}  // namespace

TraceResult ParseTrace(std::string_view text) {
  Trace trace;
  size_t pos = 0;
  int line_no = 0;
  uint32_t prev_tick = 0;
  int prev_line = 0, prev_tick_line = 0;
  auto fail = [&](const std::string& why) {
    return TraceResult{std::nullopt, "line " + std::to_string(line_no) + ": " + why};
  };
  while (pos < text.size()) {
    ++line_no;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const auto fields = SplitFields(line);
    if (fields.empty()) return fail("empty line (expected 'T RR VV')");
    if (fields.size() != 3)
      return fail("expected 'T RR VV' (tick, register, value), found " +
                  std::to_string(fields.size()) + " field" + (fields.size() == 1 ? "" : "s"));

    std::string_view t = fields[0];
    const bool bySample = !t.empty() && t[0] == '@';
    if (bySample) t.remove_prefix(1);
    const uint64_t limit = bySample ? kMaxTraceTick * uint64_t{Opl2::kSampleRate} / 50 : kMaxTraceTick;
    uint64_t tick = 0;
    if (t.empty()) return fail("position " + Quote(fields[0]) + " is not a decimal number");
    for (char c : t) {
      if (c < '0' || c > '9') return fail((bySample ? "sample " : "tick ") + Quote(t) + " is not a decimal number");
      tick = tick * 10 + static_cast<uint64_t>(c - '0');
      if (tick > limit)
        return fail((bySample ? "sample " : "tick ") + Quote(t) + " is beyond the last allowed " +
                    (bySample ? "sample " : "tick ") + std::to_string(limit) + " (one hour)");
    }
    uint8_t bytes[2];
    for (int k = 0; k < 2; ++k) {
      const std::string_view f = fields[1 + k];
      const char* what = k == 0 ? "register " : "value ";
      if (f.size() != 2 || HexDigit(f[0]) < 0 || HexDigit(f[1]) < 0)
        return fail(std::string(what) + Quote(f) + " is not two hex digits (00 to FF)");
      bytes[k] = static_cast<uint8_t>(HexDigit(f[0]) * 16 + HexDigit(f[1]));
    }
    TraceWrite w(bySample ? 0 : static_cast<uint32_t>(tick), bytes[0], bytes[1]);
    if (bySample) w.sample = tick;
    // Ticks never go back, also across writes placed at samples between them.
    if (!trace.writes.empty() && !bySample && tick < prev_tick)
      return fail("tick " + std::to_string(tick) + " is before tick " + std::to_string(prev_tick) +
                  " of line " + std::to_string(prev_tick_line) + " (ticks must not decrease)");
    if (!trace.writes.empty() && WriteSample(w) < WriteSample(trace.writes.back()))
      return fail("sample " + std::to_string(WriteSample(w)) + " is before sample " +
                  std::to_string(WriteSample(trace.writes.back())) + " of line " + std::to_string(prev_line) +
                  " (positions must not decrease)");
    if (!bySample) {
      prev_tick = static_cast<uint32_t>(tick);
      prev_tick_line = line_no;
    }
    prev_line = line_no;
    trace.writes.push_back(w);
  }
  return TraceResult{std::move(trace), {}};
}

TraceResult LoadTrace(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return TraceResult{std::nullopt, path + ": " + std::strerror(errno)};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return TraceResult{std::nullopt, path + ": read error"};
  TraceResult r = ParseTrace(text.str());
  if (!r.trace) r.error = path + ": " + r.error;
  return r;
}

std::optional<uint64_t> SecondsToSamples(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxRenderSeconds) return std::nullopt;
  // The epsilon keeps decimal inputs such as 3.22 s on the sample they name.
  return static_cast<uint64_t>(std::floor(seconds * Opl2::kSampleRate + 1e-6));
}

void RenderTrace(const Trace& trace, uint64_t samples, Opl2& chip,
                 const std::function<void(const int16_t*, size_t)>& sink) {
  constexpr size_t kBlock = 4096;
  int16_t buffer[kBlock];
  chip.Reset();
  uint64_t done = 0;
  auto render_to = [&](uint64_t target) {
    while (done < target) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, target - done));
      chip.Generate(buffer, n);
      sink(buffer, n);
      done += n;
    }
  };
  for (const TraceWrite& w : trace.writes) {
    const uint64_t at = WriteSample(w);
    if (at >= samples) break;  // past the end of the render
    render_to(at);
    chip.Write(w.reg, w.value);
  }
  render_to(samples);
}

std::vector<int16_t> RenderTrace(const Trace& trace, std::optional<double> seconds) {
  uint64_t samples = TraceSamples(trace);
  if (seconds) {
    const auto n = SecondsToSamples(*seconds);
    if (!n)
      throw std::invalid_argument("seconds must be a number from 0 to " +
                                  std::to_string(static_cast<int>(kMaxRenderSeconds)));
    samples = *n;
  }
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(samples));
  Opl2 chip;
  RenderTrace(trace, samples, chip,
              [&out](const int16_t* p, size_t n) { out.insert(out.end(), p, p + n); });
  return out;
}

}  // namespace zl::opl
