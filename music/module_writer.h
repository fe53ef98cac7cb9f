// Builds the bytes of a RAD v1.0 module from a structured description: the
// tune compiler's back end, and the way tests and tools make modules without
// hand-counting offsets.
//
// Layout written (all positions 16-bit offsets from the first byte):
//   0   16  "RAD by REALiTY!!"
//   16   1  version 0x10
//   17   1  flags: bit 7 description follows, bit 6 slow timer, bits 4-0 speed
//   18   ?  description bytes, then 0           (only with flags bit 7)
//        ?  instrument records: number (1-31), 11 register bytes; then 0
//        1  order list length L (1-255)
//        L  order entries: 0-31 pattern, 0x80 | p jump to order position p
//       64  pattern table: 32 little-endian offsets, 0 = no stored lines
//        ?  pattern data, patterns in ascending number, then `trailing`
//
// Pattern data: stored lines in ascending line number, each a header byte
// (bits 6-0 line, bit 7 last stored line of the pattern) and its entries:
//   channel byte   bits 3-0 channel, bit 7 last entry of the line
//   note byte      bit 7 instrument bit 4, bits 6-4 octave, bits 3-0 note
//   inst/effect    bits 7-4 instrument bits 3-0, bits 3-0 effect
//   parameter      only when the effect is not 0
// A line without entries is not stored; a pattern without stored lines gets
// table entry 0.
//
// WriteModule checks every field against the width it is stored in and throws
// std::invalid_argument naming the offending part; it never truncates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zl::rad {

inline constexpr int kMaxInstrument = 31;
inline constexpr int kPatternCount = 32;
inline constexpr int kLinesPerPattern = 64;
inline constexpr int kMaxModuleBytes = 65535;

// Note values of the note byte's low four bits.
inline constexpr uint8_t kNoNote = 0;
inline constexpr uint8_t kKeyOff = 15;

// The 11 register bytes of an instrument, in module order:
//   0 carrier 0x20     1 modulator 0x20   2 carrier 0x40    3 modulator 0x40
//   4 carrier 0x60     5 modulator 0x60   6 carrier 0x80    7 modulator 0x80
//   8 channel 0xC0     9 carrier 0xE0    10 modulator 0xE0
using InstrumentBytes = std::array<uint8_t, 11>;

struct InstrumentRecord {
  int number = 1;  // 1..31; a later record with the same number wins in the player
  InstrumentBytes bytes{};
};

// One entry of a line. `note` is the raw low nibble (0 none, 1..12 C# to C,
// 13/14 start nothing, 15 key off); all fields are range-checked, not masked.
struct Entry {
  int channel = 0;     // 0..15 (the player plays 0..8)
  int note = kNoNote;  // 0..15
  int octave = 0;      // 0..7
  int instrument = 0;  // 0..31, 0 = keep the channel's instrument
  int effect = 0;      // 0..15
  int parameter = 0;   // 0..255, written only when effect != 0
};

struct Line {
  int number = 0;  // 0..63
  std::vector<Entry> entries;  // written in this order
};

struct Pattern {
  std::vector<Line> lines;  // any order; written ascending, numbers unique
};

struct Module {
  std::optional<std::string> description;  // bytes, no 0 byte inside
  int speed = 6;                           // 0..31
  bool slowTimer = false;                  // flags bit 6 (the player ignores it)
  std::vector<InstrumentRecord> instruments;
  std::vector<uint8_t> orders;             // raw order bytes, see OrderJump
  std::array<Pattern, kPatternCount> patterns;
  std::vector<uint8_t> trailing;           // appended after the pattern data
};

// The order-list byte for a jump marker to order position `position` (0..127).
inline uint8_t OrderJump(int position) {
  if (position < 0 || position > 127) throw std::invalid_argument("order jump target must be 0..127");
  return uint8_t(0x80 | position);
}

// Where the parts landed, for callers that patch a module afterwards (tests of
// malformed modules) or point at its parts.
struct Layout {
  size_t instrumentList = 0;  // first instrument record (or the list's 0 byte)
  size_t orderLength = 0;     // the byte L
  size_t orderList = 0;       // first order entry
  size_t patternTable = 0;    // the 64-byte table
  std::array<size_t, kPatternCount> patternData{};  // 0 = no stored lines
  size_t trailing = 0;        // first byte of `trailing`
};

// The encoded module. Throws std::invalid_argument on a field out of range, a
// duplicate line number, an empty or too long order list, or a result longer
// than 65535 bytes.
std::vector<uint8_t> WriteModule(const Module& module, Layout* layout = nullptr);

// Bytes of one encoded pattern (the data the table points at); empty when the
// pattern has no stored lines.
std::vector<uint8_t> EncodePattern(const Pattern& pattern);

}  // namespace zl::rad
