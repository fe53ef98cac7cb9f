// Writes four-channel tracker modules in the "M.K." MOD layout, so tests and
// benchmarks make their tracker modules themselves.
//
// Layout (numbers big-endian, lengths in 16-bit words):
//   0    20  title
//   20  930  31 sample records: name 22, length 2, finetune 1, volume 1
//            (0-64), loop start 2, loop length 2 (1 word: no loop)
//   950   1  song length (orders used), 1 restart byte (127)
//   952 128  order table
//   1080  4  "M.K."
//   1084     patterns: 64 rows of 4 channels of 4 bytes: sample bits 7-4 and
//            period bits 11-8, period bits 7-0, sample bits 3-0 and the
//            effect, the effect's parameter
//            then each sample's 8-bit signed data
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zl::music {

struct ModSample {
  std::string name;          // up to 22 characters
  std::vector<int8_t> data;  // an even number of bytes
  uint8_t volume = 64;
  size_t loopStart = 0;      // bytes, even
  size_t loopLength = 0;     // bytes, even; 0 plays once
};

struct ModNote {
  uint16_t period = 0;  // 0: no note
  uint8_t sample = 0;   // 1-31, 0: none
  uint8_t effect = 0;
  uint8_t parameter = 0;
};

using ModRow = std::array<ModNote, 4>;
using ModPattern = std::array<ModRow, 64>;

struct ModSong {
  std::string title;
  std::vector<ModSample> samples;  // up to 31
  std::vector<uint8_t> orders;     // 1-128 pattern numbers
  std::vector<ModPattern> patterns;
};

// The Amiga period of note `n` (0 = the lowest C, to 35, three octaves up)
// at finetune 0; the sample plays at 3546895 / period bytes a second.
uint16_t ModPeriod(int note);
inline constexpr double kModPeriodClock = 3546895.0;

// Throws std::invalid_argument for what the layout cannot hold.
std::vector<uint8_t> WriteMod(const ModSong& song);

}  // namespace zl::music
