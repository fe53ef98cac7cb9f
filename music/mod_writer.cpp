#include "music/mod_writer.h"

#include <stdexcept>

namespace zl::music {

namespace {

// ProTracker's periods for its three octaves at finetune 0.
constexpr std::array<uint16_t, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  //
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  //
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

void PutText(std::vector<uint8_t>& out, const std::string& s, size_t width) {
  if (s.size() > width) throw std::invalid_argument("MOD text longer than " + std::to_string(width) + ": " + s);
  out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), width - s.size(), 0);
}

void PutWord(std::vector<uint8_t>& out, size_t v) {
  if (v > 0xFFFF) throw std::invalid_argument("MOD sample longer than 128 KiB");
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

}  // namespace

uint16_t ModPeriod(int note) {
  if (note < 0 || note >= int(kPeriods.size())) throw std::invalid_argument("MOD note outside three octaves");
  return kPeriods[size_t(note)];
}

std::vector<uint8_t> WriteMod(const ModSong& song) {
  if (song.samples.size() > 31) throw std::invalid_argument("more than 31 MOD samples");
  if (song.orders.empty() || song.orders.size() > 128) throw std::invalid_argument("MOD needs 1 to 128 orders");
  if (song.patterns.empty() || song.patterns.size() > 64) throw std::invalid_argument("MOD needs 1 to 64 patterns");
  std::vector<uint8_t> out;
  PutText(out, song.title, 20);
  for (size_t i = 0; i < 31; ++i) {
    const ModSample empty;
    const ModSample& s = i < song.samples.size() ? song.samples[i] : empty;
    if (s.data.size() % 2 || s.loopStart % 2 || s.loopLength % 2 || s.loopStart + s.loopLength > s.data.size()) {
      throw std::invalid_argument("MOD sample " + std::to_string(i + 1) + ": odd length or loop outside it");
    }
    if (s.volume > 64) throw std::invalid_argument("MOD volume above 64");
    PutText(out, s.name, 22);
    PutWord(out, s.data.size() / 2);
    out.push_back(0);
    out.push_back(s.volume);
    PutWord(out, s.loopLength ? s.loopStart / 2 : 0);
    PutWord(out, s.loopLength ? s.loopLength / 2 : 1);
  }
  out.push_back(uint8_t(song.orders.size()));
  out.push_back(127);
  for (size_t i = 0; i < 128; ++i) {
    const uint8_t p = i < song.orders.size() ? song.orders[i] : 0;
    if (p >= song.patterns.size()) throw std::invalid_argument("MOD order names a missing pattern");
    out.push_back(p);
  }
  out.insert(out.end(), {'M', '.', 'K', '.'});
  for (const ModPattern& pattern : song.patterns) {
    for (const ModRow& row : pattern) {
      for (const ModNote& n : row) {
        if (n.period > 0xFFF || n.sample > 31 || n.effect > 15) throw std::invalid_argument("MOD note field too wide");
        out.push_back(uint8_t((n.sample & 0xF0) | n.period >> 8));
        out.push_back(uint8_t(n.period));
        out.push_back(uint8_t((n.sample & 0x0F) << 4 | n.effect));
        out.push_back(n.parameter);
      }
    }
  }
  for (const ModSample& s : song.samples) {
    for (int8_t v : s.data) out.push_back(uint8_t(v));
  }
  return out;
}

}  // namespace zl::music
