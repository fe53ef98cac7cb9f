#include "tools/radtool/module_text.h"

#include <array>
#include <cstdio>

#include "music/rad_module.h"

namespace zl::radtool {
namespace {

std::string Hex2(unsigned v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

// Description bytes as text: printable ASCII as it is, CR LF and LF as line
// breaks, anything else as \xNN.
std::string DescriptionText(std::span<const uint8_t> bytes) {
  std::string out = "  ";
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t c = bytes[i];
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (c == '\n') {
      out += "\n  ";
    } else if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += "\\x" + Hex2(c);
    }
  }
  return out + "\n";
}

// One operator's fields from its 0x20, 0x40, 0x60, 0x80 and 0xE0 bytes.
std::string OperatorText(uint8_t r20, uint8_t r40, uint8_t r60, uint8_t r80, uint8_t rE0) {
  std::string s = "mult=" + std::to_string(r20 & 0x0F) + " ksl=" + std::to_string(r40 >> 6) +
                  " level=" + std::to_string(r40 & 0x3F) + " attack=" + std::to_string(r60 >> 4) +
                  " decay=" + std::to_string(r60 & 0x0F) + " sustain=" + std::to_string(r80 >> 4) +
                  " release=" + std::to_string(r80 & 0x0F) + " wave=" + std::to_string(rE0 & 0x03);
  if (r20 & 0x80) s += " tremolo";
  if (r20 & 0x40) s += " vibrato";
  if (r20 & 0x20) s += " hold";
  if (r20 & 0x10) s += " ksr";
  return s;
}

std::string EntryText(std::span<const uint8_t> m, size_t at) {
  const uint8_t channel = m[at] & 0x0F;
  const uint8_t note = m[at + 1];
  const uint8_t ie = m[at + 2];
  const int instrument = 16 * (note >> 7) + (ie >> 4);
  std::string s = "ch" + std::to_string(channel) + " " + NoteName(note) + " ";
  if (instrument == 0) {
    s += "..";
  } else {
    s += (instrument < 10 ? "0" : "") + std::to_string(instrument);
  }
  if (ie & 0x0F) {
    const char fx[] = "0123456789ABCDEF";
    s += std::string(" ") + fx[ie & 0x0F] + Hex2(m[at + 3]);
  } else {
    s += " ---";
  }
  if (channel > 8) s += " (no such channel: passed over)";
  return s;
}

}  // namespace

std::string NoteName(uint8_t noteByte) {
  static constexpr std::array<const char*, 12> kNames = {"C#", "D-", "D#", "E-", "F-", "F#",
                                                         "G-", "G#", "A-", "A#", "B-", "C-"};
  const int note = noteByte & 0x0F;
  const int octave = (noteByte >> 4) & 0x07;
  if (note == 0) return "---";
  if (note == 15) return "OFF";
  if (note > 12) return "?" + std::to_string(note) + "/" + std::to_string(octave);
  // Note 12 is the C above the octave's other notes.
  return std::string(kNames[size_t(note - 1)]) + std::to_string(note == 12 ? octave + 1 : octave);
}

bool DescribeModule(std::span<const uint8_t> module, std::string& out) {
  if (module.size() > kRadMaxModuleBytes) {
    out += "size: " + std::to_string(module.size()) + " bytes (only the first 65535 are a module)\n";
    module = module.first(kRadMaxModuleBytes);
  } else {
    out += "size: " + std::to_string(module.size()) + " bytes\n";
  }
  const RadCheck check = CheckRadModule(module);
  if (!check.layout) {
    out += "rejected: " + std::string(RadRejectText(check.reason));
    switch (check.reason) {
      case RadReject::kOrderEntryInvalid:
      case RadReject::kJumpOutside:
      case RadReject::kJumpLoop:
        out += " (order position " + std::to_string(check.where) + ")";
        break;
      default:
        out += " (byte " + std::to_string(check.where) + ")";
    }
    out += "\n";
    return false;
  }
  const RadLayout& l = *check.layout;
  out += "accepted\n";
  out += "flags: 0x" + Hex2(l.flags) + (l.flags & 0x40 ? " (slow-timer flag, ignored)" : "") + "\n";
  out += "speed: " + std::to_string(l.flags & 0x1F) + "\n";
  if (l.flags & 0x80) {
    out += "description:\n" + DescriptionText(module.subspan(l.description, l.descriptionLength));
  } else {
    out += "description: none\n";
  }

  int count = 0;
  for (const auto& slot : l.instrumentSlots) count += slot ? 1 : 0;
  out += "instruments: " + std::to_string(count) + "\n";
  for (size_t n = 0; n < l.instrumentSlots.size(); ++n) {
    if (!l.instrumentSlots[n]) continue;
    const uint8_t* b = module.data() + *l.instrumentSlots[n];
    out += "  instrument " + std::to_string(n + 1) + "\n    raw";
    for (int i = 0; i < 11; ++i) out += " " + Hex2(b[i]);
    out += "\n    modulator " + OperatorText(b[1], b[3], b[5], b[7], b[10]) + "\n";
    out += "    carrier   " + OperatorText(b[0], b[2], b[4], b[6], b[9]) + "\n";
    out += "    feedback=" + std::to_string((b[8] >> 1) & 7) + " connection=" + (b[8] & 1 ? "additive" : "fm") + "\n";
  }

  out += "order list: " + std::to_string(l.orderListLength) + " entries\n ";
  for (size_t p = 0; p < l.orderListLength; ++p) {
    const uint8_t o = module[l.orderListPos + p];
    out += (o & 0x80) ? " >" + std::to_string(o & 0x7F) : " " + std::to_string(o);
  }
  out += "\n";

  out += "patterns:\n";
  for (int p = 0; p < 32; ++p) {
    const auto start = RadPatternPosition(module, l, p);
    if (!start) continue;
    out += "  pattern " + std::to_string(p) + " at byte " + std::to_string(*start) + "\n";
    uint32_t pos = *start;
    int previous = -1;
    bool played = true;
    for (;;) {
      const auto size = RadStoredLineSize(module, pos);
      if (!size) {
        out += "    (line data runs past the end of the module: the pattern ends here)\n";
        break;
      }
      const uint8_t header = module[pos];
      const int number = header & 0x7F;
      // The player waits for each stored line's number to come up; one that
      // is not above the previous one (or is past 63) never does, and holds up
      // every line after it.
      if (played && (number <= previous || number > 63)) played = false;
      std::string text = "    " + std::string(number < 10 ? "0" : "") + std::to_string(number) + ":";
      size_t at = pos + 1;
      while (at < pos + *size) {
        text += (at == pos + 1 ? " " : " | ") + EntryText(module, at);
        at += (module[at + 2] & 0x0F) ? 4 : 3;
      }
      if (!played) text += "  (never reached)";
      out += text + "\n";
      previous = number;
      if (header & 0x80) break;
      pos += *size;
    }
  }
  return true;
}

}  // namespace zl::radtool
