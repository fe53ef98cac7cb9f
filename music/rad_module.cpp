#include "music/rad_module.h"

namespace zl {
namespace {

constexpr size_t kHeaderSize = 18;
constexpr size_t kInstrumentBytes = 11;
constexpr size_t kPatternTableBytes = 64;

RadCheck Reject(RadReject reason, size_t where) { return RadCheck{std::nullopt, reason, where}; }

}  // namespace

const char* RadRejectText(RadReject reason) {
  switch (reason) {
    case RadReject::kNone: return "accepted";
    case RadReject::kTooShort: return "shorter than the 18-byte header";
    case RadReject::kSignature: return "the signature does not begin with \"RAD \"";
    case RadReject::kVersion: return "the version byte is not 0x10 (version 1.0)";
    case RadReject::kDescriptionUnterminated: return "the description has no 0 byte before the end of the module";
    case RadReject::kInstrumentsTruncated: return "the instrument list runs past the end of the module";
    case RadReject::kOrderLengthMissing: return "the module ends before the order list length";
    case RadReject::kOrderListEmpty: return "the order list length is 0";
    case RadReject::kOrderListTruncated: return "the order list runs past the end of the module";
    case RadReject::kPatternTableTruncated: return "the pattern table runs past the end of the module";
    case RadReject::kOrderEntryInvalid: return "an order entry is neither a pattern 0..31 nor a jump marker";
    case RadReject::kJumpOutside: return "a jump marker points at or past the end of the order list";
    case RadReject::kJumpLoop: return "a chain of jump markers never reaches a pattern";
  }
  return "rejected";
}

RadCheck CheckRadModule(std::span<const uint8_t> bytes) {
  if (bytes.size() > kRadMaxModuleBytes) bytes = bytes.first(kRadMaxModuleBytes);
  const size_t size = bytes.size();
  // Only "RAD " and the version are compared; bytes 4-15 may differ.
  if (size >= 4 && (bytes[0] != 'R' || bytes[1] != 'A' || bytes[2] != 'D' || bytes[3] != ' ')) {
    return Reject(RadReject::kSignature, 0);
  }
  if (size > 16 && bytes[16] != 0x10) return Reject(RadReject::kVersion, 16);
  if (size < kHeaderSize) return Reject(size < 4 ? RadReject::kSignature : RadReject::kTooShort, size);

  RadLayout layout;
  layout.flags = bytes[17];
  size_t pos = kHeaderSize;
  if (layout.flags & 0x80) {
    layout.description = pos;
    while (pos < size && bytes[pos] != 0) ++pos;
    if (pos >= size) return Reject(RadReject::kDescriptionUnterminated, layout.description);
    layout.descriptionLength = pos - layout.description;
    ++pos;
  }

  layout.instrumentList = pos;
  for (;;) {
    if (pos >= size) return Reject(RadReject::kInstrumentsTruncated, pos);
    const uint8_t number = bytes[pos];
    if (number == 0) {
      ++pos;
      break;
    }
    if (pos + 1 + kInstrumentBytes > size) return Reject(RadReject::kInstrumentsTruncated, pos);
    if (number <= layout.instrumentSlots.size()) layout.instrumentSlots[number - 1] = uint16_t(pos + 1);
    pos += 1 + kInstrumentBytes;
  }

  if (pos >= size) return Reject(RadReject::kOrderLengthMissing, pos);
  const size_t length = bytes[pos];
  const size_t orders = pos + 1;
  const size_t table = orders + length;
  if (length == 0) return Reject(RadReject::kOrderListEmpty, pos);
  if (table > size) return Reject(RadReject::kOrderListTruncated, orders);
  if (table + kPatternTableBytes > size) return Reject(RadReject::kPatternTableTruncated, table);
  // Every order position must lead to a pattern: playing then never loops on
  // markers or reads outside the list.
  for (size_t p = 0; p < length; ++p) {
    size_t at = p;
    size_t hops = 0;
    while (bytes[orders + at] & 0x80) {
      at = bytes[orders + at] & 0x7F;
      if (at >= length) return Reject(RadReject::kJumpOutside, p);
      if (++hops > length) return Reject(RadReject::kJumpLoop, p);
    }
    if (bytes[orders + at] >= 32) return Reject(RadReject::kOrderEntryInvalid, at);
  }
  layout.orderListLength = uint16_t(length);
  layout.orderListPos = uint16_t(orders);
  layout.patternTablePos = uint16_t(table);
  return RadCheck{layout, RadReject::kNone, 0};
}

std::optional<uint32_t> RadStoredLineSize(std::span<const uint8_t> module, uint32_t pos) {
  const uint64_t size = module.size();
  if (pos >= size) return std::nullopt;
  uint64_t at = uint64_t(pos) + 1;
  for (;;) {
    if (at + 3 > size) return std::nullopt;
    const uint64_t entry = (module[at + 2] & 0x0F) ? 4 : 3;
    if (at + entry > size) return std::nullopt;
    const bool last = (module[at] & 0x80) != 0;
    at += entry;
    if (last) return uint32_t(at - pos);
  }
}

std::optional<uint16_t> RadPatternPosition(std::span<const uint8_t> module, const RadLayout& layout, int pattern) {
  const size_t slot = size_t(layout.patternTablePos) + 2 * size_t(pattern);
  if (pattern < 0 || pattern >= 32 || slot + 1 >= module.size()) return std::nullopt;
  const uint16_t at = uint16_t(module[slot] | module[slot + 1] << 8);
  if (at == 0) return std::nullopt;
  return at;
}

}  // namespace zl
