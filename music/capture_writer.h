// Writes OPL2 captures in each format read by ReadCapture, from a list of
// writes placed in the format's own time units: how the tests, the fuzz
// seeds and the benchmarks make captures without keeping binary files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zl::music {

struct TimedWrite {
  uint64_t at = 0;  // in the format's units (ms for DRO, ticks for IMF, 1/44100 s for VGM)
  uint8_t reg = 0;
  uint8_t value = 0;
};

// `writes` in order of `at`; `end` (at or after the last write) is where the
// capture's last wait ends. Waits too long for one delay code are split.
std::vector<uint8_t> WriteDro01(const std::vector<TimedWrite>& writes, uint64_t end);
std::vector<uint8_t> WriteDro20(const std::vector<TimedWrite>& writes, uint64_t end);
// Type 0, or type 1 with an optional tag (title, composer, remarks).
std::vector<uint8_t> WriteImf(const std::vector<TimedWrite>& writes, uint64_t end, int type,
                              const std::vector<std::string>& tag = {});

struct VgmOptions {
  bool ym3526 = false;                // the YM3526 instead of the YM3812
  std::optional<size_t> loopWrite;    // the loop starts before this write
  std::string title;                  // a GD3 tag when not empty
  std::string author;
};
std::vector<uint8_t> WriteVgm(const std::vector<TimedWrite>& writes, uint64_t end, const VgmOptions& options = {});
// gzip's framing around `bytes` (a VGZ from a VGM).
std::vector<uint8_t> Gzip(const std::vector<uint8_t>& bytes);

}  // namespace zl::music
