// Reading the structure of a RAD v1.0 module: the check that decides whether
// the player accepts it, and the bounds-checked walk over stored pattern
// lines. The player and radtool share these, so "why was it rejected" and
// "what does the player read" cannot drift apart.
//
// Module layout (positions are 16-bit offsets from the first byte):
//   0   16  signature; only "RAD " (bytes 0-3) is compared
//   16   1  version 0x10
//   17   1  flags: bit 7 description follows, bits 4-0 initial speed
//   18   ?  description, ended by a 0 byte (only with flags bit 7)
//        ?  instrument records: number, 11 register bytes; a 0 byte ends them
//        1  order list length L
//        L  order entries: 0-31 pattern, bit 7 set: jump to position bits 6-0
//       64  pattern table: 32 little-endian positions, 0 = no stored lines
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zl {

inline constexpr size_t kRadMaxModuleBytes = 65535;

enum class RadReject {
  kNone,
  kTooShort,                 // shorter than the 18-byte header
  kSignature,                // bytes 0-3 are not "RAD "
  kVersion,                  // byte 16 is not 0x10
  kDescriptionUnterminated,  // no 0 byte ends the description
  kInstrumentsTruncated,     // an instrument record or the list's end is missing
  kOrderLengthMissing,       // the module ends before the order list length
  kOrderListEmpty,           // order list length 0
  kOrderListTruncated,       // the order list runs past the end
  kPatternTableTruncated,    // the 64-byte pattern table runs past the end
  kOrderEntryInvalid,        // an order entry of 32 to 127
  kJumpOutside,              // a jump marker to a position at or past the list's end
  kJumpLoop,                 // a chain of jump markers that never reaches a pattern
};

// A plain-language reason, e.g. "order list length is 0".
const char* RadRejectText(RadReject reason);

struct RadLayout {
  uint8_t flags = 0;
  size_t description = 0;         // first description byte (when flags bit 7)
  size_t descriptionLength = 0;   // bytes before its 0 byte
  size_t instrumentList = 0;      // first instrument record
  // Slot n - 1: position of instrument n's 11 register bytes, or empty.
  std::array<std::optional<uint16_t>, 31> instrumentSlots{};
  uint16_t orderListLength = 0;
  uint16_t orderListPos = 0;
  uint16_t patternTablePos = 0;
};

struct RadCheck {
  std::optional<RadLayout> layout;     // set when the module is accepted
  RadReject reason = RadReject::kNone;
  size_t where = 0;                    // the byte position (or order index) the reason points at
};

// Checks a module the way RadInitModule does. Only the first 65535 bytes are
// looked at. Instrument records numbered above 31 name no slot and are
// passed over; a repeated number: the later record wins.
RadCheck CheckRadModule(std::span<const uint8_t> module);

// The size of the stored pattern line at `pos` (its header and its entries up
// to the one with the last-entry bit), or nothing when it runs past the end of
// `module`. Entries are 3 bytes, 4 when their effect is not 0.
std::optional<uint32_t> RadStoredLineSize(std::span<const uint8_t> module, uint32_t pos);

// The position of pattern `pattern` (0..31) from the table, or nothing for 0.
std::optional<uint16_t> RadPatternPosition(std::span<const uint8_t> module, const RadLayout& layout, int pattern);

}  // namespace zl
