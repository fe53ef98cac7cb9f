// OPL2 register captures: the register writes a game or an emulator logged
// while music played, with the time between them, read into one list of
// writes placed at chip samples (49716 a second) and played on our chip.
//
// Formats read (all numbers little-endian):
//   DRO 0.1   "DBRAWOPL", words 0 and 1, length in ms, data size in bytes,
//             hardware type (a byte; a 32-bit word when the 3 bytes after it
//             are 0), then the data: a register and its value, or a control
//             byte: 00 n wait n + 1 ms, 01 nn wait (16-bit) + 1 ms, 02/03 the
//             low/high chip, 04 r v a write to a register 00-04.
//   DRO 2.0   "DBRAWOPL", words 2 and 0, data size in pairs, length in ms,
//             hardware type, format, compression, the short and long delay
//             codes, the code map's length and the code map; then pairs:
//             short delay code n waits n + 1 ms, long delay code n waits
//             (n + 1) * 256 ms, any other code (bit 7 the high chip) is an
//             index into the code map, which gives the register.
//   IMF       4-byte records: register, value, a 16-bit wait in ticks after
//             the write. Type 1 starts with the 16-bit size of the records
//             and may be followed by a tag (1A, title, composer, remarks,
//             each ended by 0); type 0 has records only. 560 ticks a second,
//             700 for .WLF files.
//   VGM       "Vgm " header: the end, version, chip clocks, GD3 tag, total
//             samples, loop offset and loop samples, data offset (1.50 on);
//             commands 5A (YM3812) and 5B (YM3526) write, 61/62/63/7n wait
//             (44100 samples a second), 66 ends, the other chips' commands
//             are skipped by their published lengths. GD3 gives the tags.
//   VGZ       a VGM compressed with gzip.
//
// Only captures of one OPL2-compatible chip are played. A capture made for
// another chip (OPL3, two OPL2s, an OPN, a PSG ...) is refused with a message
// naming the chip: played on an OPL2 it would sound wrong, not just thin.
//
// Bounds: a VGZ inflates to at most 64 MiB; a capture's delays may add up to
// at most kMaxCaptureHours; sizes in a header never make us read past the
// bytes we have. Whatever the bytes, reading finishes with a capture or a
// one-line reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zl::music {

inline constexpr uint32_t kCaptureRate = 49716;  // chip samples a second
inline constexpr size_t kMaxInflatedBytes = size_t(64) << 20;
// Also the most a capture file may hold before it is read.
inline constexpr size_t kMaxCaptureFileBytes = size_t(64) << 20;
inline constexpr uint64_t kMaxCaptureHours = 24;
inline constexpr uint64_t kMaxCaptureSamples = kMaxCaptureHours * 3600 * kCaptureRate;

enum class CaptureFormat { kDro01, kDro20, kImf0, kImf1, kVgm, kVgz };

// "DRO 0.1", "IMF type 1", ...
const char* CaptureFormatName(CaptureFormat format);

struct CaptureWrite {
  uint64_t sample = 0;  // the write goes in before this chip sample
  uint8_t reg = 0;
  uint8_t value = 0;
  bool operator==(const CaptureWrite&) const = default;
};

struct CaptureTags {
  std::string title;
  std::string author;
  std::string game;     // VGM: the game; IMF: the remarks
  std::string system;
  std::string date;
  std::string notes;
};

struct Capture {
  CaptureFormat format = CaptureFormat::kDro20;
  std::string chip;  // "YM3812 (OPL2)", "YM3526 (OPL)"
  uint32_t sourceRate = 0;  // the format's time unit: 1000, 560, 700, 44100
  std::vector<CaptureWrite> writes;  // in order, samples never decrease
  uint64_t samples = 0;              // the whole length, to the end of the last wait
  // Where a loop begins: the index of the first write played again and its
  // sample (VGM only). Playing once ignores it.
  std::optional<size_t> loopWrite;
  std::optional<uint64_t> loopSample;
  CaptureTags tags;
};

struct CaptureResult {
  std::optional<Capture> capture;
  std::string error;  // one line, when refused
};

// True for the names taken as captures: .DRO, .IMF, .WLF, .VGM, .VGZ (any
// case), except an .IMF that is an Imago Orpheus tracker module (its "IM10"
// signature at byte 60), which is a tracker module's name.
bool IsCaptureName(std::string_view name, std::span<const uint8_t> bytes = {});

// Reads a capture. DRO and VGM/VGZ are known by their signatures; IMF has
// none, so `name` decides that a file is one (.IMF at 560 ticks a second,
// .WLF at 700), unless `imfRate` names the rate.
CaptureResult ReadCapture(std::span<const uint8_t> bytes, std::string_view name,
                          std::optional<uint32_t> imfRate = std::nullopt);

// Inflates gzip data to at most `limit` bytes; false with a one-line reason.
bool InflateGzip(std::span<const uint8_t> gzip, size_t limit, std::vector<uint8_t>& out, std::string& error);

// floor(units * 49716 / rate): a time in the format's units as a chip sample.
constexpr uint64_t UnitsToSamples(uint64_t units, uint32_t rate) {
  return units / rate * kCaptureRate + units % rate * kCaptureRate / rate;
}

}  // namespace zl::music

namespace zl::opl {
class Opl2;
}

namespace zl::music {

// Plays a capture on a chip, a block at a time: each write goes in just
// before its sample, as a trace's writes do. Once played it stops at the
// capture's end; looped, it goes on from the loop point (or the start when
// there is none) for as long as it is asked.
class CapturePlayer {
 public:
  CapturePlayer(const Capture& capture, opl::Opl2& chip, bool loop = false);
  // Writes up to `n` samples to `out`; fewer only at the end of a capture
  // played once. Returns how many.
  size_t Render(int16_t* out, size_t n);
  // Samples played so far (counted on across loops).
  uint64_t position() const { return played_; }

 private:
  const Capture& capture_;
  opl::Opl2& chip_;
  bool loop_;
  size_t next_ = 0;       // the next write
  uint64_t at_ = 0;       // position in the capture's own samples
  uint64_t played_ = 0;
};

}  // namespace zl::music
