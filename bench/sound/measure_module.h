// The module the sound measurements play: nine channels, each a held note
// (instant attack, sustained, no modulator) started on line 0 and never
// released, so the output is loud and steady until the player is silenced
// and the moment it goes silent is sharp. Pattern 0 loops with a note change
// every 8 lines on channel 0, so the sequencer keeps working every tick.
#pragma once

#include <vector>

#include "music/module_writer.h"

namespace zl::sound::bench {

inline std::vector<uint8_t> MeasureModule() {
  rad::Module m;
  m.speed = 3;
  m.description = "sound measurement: nine held notes";
  // Carrier full level, modulator silent, attack 15, sustain level 0.
  m.instruments.push_back({1, {0x21, 0x21, 0x06, 0x3F, 0xF0, 0xF0, 0x0F, 0x0F, 0x00, 0x00, 0x00}});
  m.orders = {0};
  rad::Line first{0, {}};
  const int notes[9] = {1, 5, 8, 10, 1, 5, 8, 10, 12};
  for (int c = 0; c < 9; ++c) {
    first.entries.push_back({.channel = c, .note = notes[c], .octave = 3 + c / 4, .instrument = 1});
  }
  m.patterns[0].lines.push_back(first);
  for (int l = 8; l < 64; l += 8) {
    m.patterns[0].lines.push_back({l, {{.channel = 0, .note = 1 + (l / 8) % 12, .octave = 3, .instrument = 1}}});
  }
  return rad::WriteModule(m);
}

}  // namespace zl::sound::bench
