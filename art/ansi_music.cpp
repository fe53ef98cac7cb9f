#include "art/ansi_music.h"

#include <cctype>
#include <algorithm>
#include <cmath>

namespace zl::viewer {
namespace {

// Semitones above C of the letters A to G.
constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};
constexpr int kMaxDots = 8;

}  // namespace

std::vector<Machine::SpeakerTone> SpeakerTones(const std::vector<MusicTone>& tones) {
  constexpr double kToneClockHz = 1193182.0;
  std::vector<Machine::SpeakerTone> out;
  out.reserve(tones.size());
  for (const MusicTone& t : tones) {
    const uint16_t divisor = t.hz > 0 ? uint16_t(std::clamp(std::lround(kToneClockHz / t.hz), 1L, 65535L)) : 0;
    out.push_back({divisor, t.us});
  }
  return out;
}

double PlayNoteHz(int note) { return 440.0 * std::pow(2.0, (note - 46) / 12.0); }

uint32_t PlayParser::LengthUs(int length, int dots) const {
  // A whole note is four quarter notes of 60 / tempo seconds.
  double us = 240e6 / (double(tempo_) * length);
  for (int i = 0; i < dots; ++i) us *= 1.5;
  return uint32_t(us);
}

void PlayParser::Note(int note, int length, int dots, std::vector<MusicTone>& out) {
  if (notes_ >= kMaxMusicNotes) return;
  ++notes_;
  const uint32_t us = LengthUs(length, dots);
  if (note == 0) {
    out.push_back({0, us});
    return;
  }
  const uint32_t sounding = uint32_t(uint64_t(us) * uint64_t(style_) / 8);
  out.push_back({PlayNoteHz(note), sounding});
  if (sounding < us) out.push_back({0, us - sounding});
}

std::vector<MusicTone> PlayParser::Parse(std::string_view text) {
  std::vector<MusicTone> out;
  size_t i = 0;
  const auto peek = [&]() -> char { return i < text.size() ? char(std::toupper(uint8_t(text[i]))) : '\0'; };
  // A number of up to 5 digits (more are skipped), or -1 when none follows.
  const auto number = [&]() {
    if (!std::isdigit(uint8_t(peek()))) return -1;
    int value = 0, digits = 0;
    while (std::isdigit(uint8_t(peek()))) {
      if (digits++ < 5) value = value * 10 + (peek() - '0');
      ++i;
    }
    return value;
  };
  const auto dots = [&]() {
    int n = 0;
    while (peek() == '.') {
      ++i;
      if (n < kMaxDots) ++n;
    }
    return n;
  };
  while (i < text.size() && notes_ < kMaxMusicNotes) {
    const char c = peek();
    ++i;
    if (c >= 'A' && c <= 'G') {
      int note = octave_ * 12 + kSemitone[c - 'A'] + 1;
      if (peek() == '#' || peek() == '+') {
        ++note;
        ++i;
      } else if (peek() == '-') {
        --note;
        ++i;
      }
      const int n = number();
      const int length = n >= 1 && n <= 64 ? n : length_;
      // A sharp B in octave 6 or a flat C in octave 0 falls outside the
      // seven octaves: it is the nearest note within them.
      Note(std::clamp(note, 1, 84), length, dots(), out);
    } else if (c == 'N') {
      const int n = number();
      const int d = dots();
      if (n >= 0 && n <= 84) Note(n, length_, d, out);
    } else if (c == 'O') {
      const int n = number();
      if (n >= 0 && n <= 6) octave_ = n;
    } else if (c == '>') {
      if (octave_ < 6) ++octave_;
    } else if (c == '<') {
      if (octave_ > 0) --octave_;
    } else if (c == 'L') {
      const int n = number();
      if (n >= 1 && n <= 64) length_ = n;
    } else if (c == 'P') {
      const int n = number();
      const int d = dots();
      Note(0, n >= 1 && n <= 64 ? n : length_, d, out);
    } else if (c == 'T') {
      const int n = number();
      if (n >= 32 && n <= 255) tempo_ = n;
    } else if (c == 'M') {
      const char s = peek();
      if (s == 'N' || s == 'L' || s == 'S' || s == 'F' || s == 'B') ++i;
      if (s == 'N') style_ = 7;
      if (s == 'L') style_ = 8;
      if (s == 'S') style_ = 6;
    }
  }
  return out;
}

}  // namespace zl::viewer
