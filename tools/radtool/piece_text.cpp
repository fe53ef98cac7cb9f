#include "tools/radtool/piece_text.h"

#include <cmath>
#include <cstdio>

#include "frontends/sound/piece.h"
#include "music/capture.h"
#include "music/rad_pass.h"
#include "music/tracker.h"

namespace zl::radtool {

namespace {

void Line(std::string& out, const char* label, const std::string& value) {
  if (!value.empty()) out += std::string(label) + ": " + value + "\n";
}

// Each line of a longer text, indented, as the RAD description is shown.
void Indented(std::string& out, const char* label, const std::string& text) {
  if (text.empty()) return;
  out += std::string(label) + ":\n";
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    out += "  " + text.substr(at, end - at) + "\n";
    at = end + 1;
  }
}

}  // namespace

std::string Duration(double seconds) {
  const auto ms = uint64_t(std::llround(seconds * 1000));
  char b[48];
  std::snprintf(b, sizeof b, "%llu:%02llu.%03llu", static_cast<unsigned long long>(ms / 60000),
                static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000));
  return b;
}

void DescribeRadPass(std::span<const uint8_t> module, std::string& out) {
  const auto pass = FindRadPass(module);
  if (!pass) {
    out += "length: more than an hour without coming back\n";
    return;
  }
  out += "length: " + Duration(pass->ticks / 50.0) + " (" + std::to_string(pass->ticks) +
         " ticks, one pass to the first loop)\n";
  out += "loop: to order position " + std::to_string(pass->loopOrder) + " line " + std::to_string(pass->loopLine) +
         " at " + Duration((pass->loopTick - 1) / 50.0) + "\n";
}

bool DescribePiece(std::string_view name, std::span<const uint8_t> bytes, std::string& out,
                   std::optional<uint32_t> imfRate) {
  out += "size: " + std::to_string(bytes.size()) + " bytes\n";
  const auto kind = sound::PieceKindOf(name, bytes);
  if (kind == sound::PieceKind::kCapture) {
    const music::CaptureResult r = music::ReadCapture(bytes, name, imfRate);
    if (!r.capture) {
      out += "rejected: " + r.error + "\n";
      return false;
    }
    const music::Capture& c = *r.capture;
    out += "accepted\n";
    Line(out, "format", std::string(music::CaptureFormatName(c.format)) + " capture, " +
                            std::to_string(c.sourceRate) + " time units a second");
    Line(out, "chip", c.chip);
    Line(out, "writes", std::to_string(c.writes.size()));
    out += "length: " + Duration(double(c.samples) / music::kCaptureRate) + " (" + std::to_string(c.samples) +
           " chip samples" + (c.loopSample ? ", one pass to the first loop" : ", to its end") + ")\n";
    if (c.loopSample) {
      out += "loop: to write " + std::to_string(*c.loopWrite) + " at " +
             Duration(double(*c.loopSample) / music::kCaptureRate) + "\n";
    } else {
      out += "loop: none\n";
    }
    Line(out, "title", c.tags.title);
    Line(out, "author", c.tags.author);
    Line(out, "game", c.tags.game);
    Line(out, "system", c.tags.system);
    Line(out, "date", c.tags.date);
    Indented(out, "notes", c.tags.notes);
    return true;
  }
  if (kind == sound::PieceKind::kTracker) {
    std::string error;
    const auto m = music::TrackerModule::Open(bytes, error);
    if (!m) {
      out += "rejected: " + error + "\n";
      return false;
    }
    const music::TrackerInfo& t = m->info();
    out += "accepted\n";
    Line(out, "format", t.format + " (tracker module, played by libopenmpt)");
    Line(out, "tracker", t.tracker);
    Line(out, "title", t.title);
    Line(out, "artist", t.artist);
    out += "channels: " + std::to_string(t.channels) + ", orders: " + std::to_string(t.orders) +
           ", patterns: " + std::to_string(t.patterns) + ", instruments: " + std::to_string(t.instruments) +
           ", samples: " + std::to_string(t.samples) + "\n";
    out += "length: " + Duration(t.seconds) + " (one pass to the first loop)\n";
    Indented(out, "message", t.message);
    return true;
  }
  out += "rejected: not music radtool reads (RAD, a tracker module or an OPL2 capture)\n";
  return false;
}

}  // namespace zl::radtool
