#include "music/capture.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "opl/opl2.h"

namespace zl::music {

namespace {

uint16_t Le16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Extension(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const size_t dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string() : Lower(base.substr(dot + 1));
}

CaptureResult Refuse(std::string why) { return {std::nullopt, std::move(why)}; }

Capture NewCapture(CaptureFormat format, uint32_t sourceRate) {
  Capture c;
  c.format = format;
  c.sourceRate = sourceRate;
  return c;
}

// Collects writes on a clock counted in the format's units, converting each
// position to chip samples from the running total, so rounding never piles
// up over a long capture.
class Timeline {
 public:
  explicit Timeline(uint32_t rate) : rate_(rate) {}
  // False once the waits pass the bound.
  bool Wait(uint64_t units) {
    units_ += units;
    return UnitsToSamples(units_, rate_) <= kMaxCaptureSamples;
  }
  void Write(std::vector<CaptureWrite>& out, uint8_t reg, uint8_t value) const {
    out.push_back({UnitsToSamples(units_, rate_), reg, value});
  }
  uint64_t sample() const { return UnitsToSamples(units_, rate_); }

 private:
  uint32_t rate_;
  uint64_t units_ = 0;
};

std::string TooLong() {
  return "the delays add up to more than " + std::to_string(kMaxCaptureHours) + " hours";
}

// --- DRO ----------------------------------------------------------------

const char* DroHardware01(uint8_t type) {
  switch (type) {
    case 0: return nullptr;
    case 1: return "OPL3 (YMF262)";
    case 2: return "dual OPL2";
    default: return "an unknown chip";
  }
}

const char* DroHardware20(uint8_t type) {
  switch (type) {
    case 0: return nullptr;
    case 1: return "dual OPL2";
    case 2: return "OPL3 (YMF262)";
    default: return "an unknown chip";
  }
}

std::string ChipRefusal(const std::string& chip) {
  return "made for " + chip + ", not for one OPL2: not played";
}

// What both DRO headers share: a size at least `header`, and the hardware
// type at byte 20 naming an OPL2 (by the version's numbering).
std::optional<std::string> DroHeaderProblem(std::span<const uint8_t> b, size_t header, const char* version,
                                            const char* (*hardware)(uint8_t)) {
  if (b.size() < header) {
    return std::string("DRO ") + version + " header cut short (" + std::to_string(b.size()) + " bytes)";
  }
  if (const char* other = hardware(b[20])) return ChipRefusal(other);
  return std::nullopt;
}

CaptureResult ReadDro01(std::span<const uint8_t> b) {
  if (auto why = DroHeaderProblem(b, 21, "0.1", DroHardware01)) return Refuse(*why);
  Capture c = NewCapture(CaptureFormat::kDro01, 1000);
  const uint32_t size = Le32(b, 16);
  // Older files have a 1-byte hardware type; newer a 32-bit one whose upper
  // bytes are 0.
  size_t at = 21;
  if (b.size() >= 24 && b[21] == 0 && b[22] == 0 && b[23] == 0) at = 24;
  if (size > b.size() - at) {
    return Refuse("DRO data of " + std::to_string(size) + " bytes claimed, " + std::to_string(b.size() - at) +
                  " present");
  }
  const size_t end = at + size;
  Timeline time(1000);
  auto need = [&](size_t n) { return end - at >= n; };
  while (at < end) {
    const uint8_t code = b[at];
    if (code == 0x00 || code == 0x01) {
      const size_t n = code == 0 ? 1 : 2;
      if (!need(1 + n)) return Refuse("DRO delay cut short at byte " + std::to_string(at));
      const uint32_t ms = (code == 0 ? b[at + 1] : Le16(b, at + 1)) + 1u;
      if (!time.Wait(ms)) return Refuse(TooLong());
      at += 1 + n;
    } else if (code == 0x02 || code == 0x03) {
      // Selecting the low chip changes nothing on a single OPL2; a file that
      // selects the high one was not made for one chip.
      if (code == 0x03) return Refuse("DRO switches to a second chip, which an OPL2 does not have");
      at += 1;
    } else {
      const size_t skip = code == 0x04 ? 1 : 0;
      if (!need(2 + skip)) return Refuse("DRO write cut short at byte " + std::to_string(at));
      time.Write(c.writes, b[at + skip], b[at + skip + 1]);
      at += 2 + skip;
    }
  }
  c.samples = time.sample();
  return {std::move(c), {}};
}

CaptureResult ReadDro20(std::span<const uint8_t> b) {
  if (auto why = DroHeaderProblem(b, 26, "2.0", DroHardware20)) return Refuse(*why);
  Capture c = NewCapture(CaptureFormat::kDro20, 1000);
  const uint32_t pairs = Le32(b, 12);
  if (b[21] != 0) return Refuse("DRO 2.0 data format " + std::to_string(b[21]) + " (only 0, interleaved, is known)");
  if (b[22] != 0) return Refuse("DRO 2.0 compression " + std::to_string(b[22]) + " (only 0, none, is known)");
  const uint8_t shortDelay = b[23];
  const uint8_t longDelay = b[24];
  const uint8_t mapLength = b[25];
  if (mapLength > 128) return Refuse("DRO 2.0 code map of " + std::to_string(mapLength) + " entries (at most 128)");
  if (b.size() < 26u + mapLength) return Refuse("DRO 2.0 code map cut short");
  const std::span<const uint8_t> map = b.subspan(26, mapLength);
  size_t at = 26u + mapLength;
  if (pairs > (b.size() - at) / 2) {
    return Refuse("DRO data of " + std::to_string(pairs) + " pairs claimed, " + std::to_string((b.size() - at) / 2) +
                  " present");
  }
  Timeline time(1000);
  for (uint32_t i = 0; i < pairs; ++i, at += 2) {
    const uint8_t code = b[at];
    const uint8_t value = b[at + 1];
    if (code == shortDelay) {
      if (!time.Wait(uint64_t(value) + 1)) return Refuse(TooLong());
    } else if (code == longDelay) {
      if (!time.Wait((uint64_t(value) + 1) * 256)) return Refuse(TooLong());
    } else if (code & 0x80) {
      return Refuse("DRO writes to a second chip, which an OPL2 does not have");
    } else if (code >= mapLength) {
      return Refuse("DRO code " + std::to_string(code) + " lies outside its code map of " +
                    std::to_string(mapLength) + " entries");
    } else {
      time.Write(c.writes, map[code], value);
    }
  }
  c.samples = time.sample();
  return {std::move(c), {}};
}

// --- IMF ----------------------------------------------------------------

// A 0-ended string of the tag at `at`, at most `limit` bytes; moves `at` on.
std::string TagString(std::span<const uint8_t> b, size_t& at, size_t limit = 255) {
  std::string s;
  while (at < b.size() && b[at] != 0 && s.size() < limit) s += char(b[at++]);
  while (at < b.size() && b[at] != 0) ++at;  // the rest of an overlong string
  if (at < b.size()) ++at;
  return s;
}

CaptureResult ReadImf(std::span<const uint8_t> b, uint32_t rate) {
  Capture c;
  c.sourceRate = rate;
  size_t at = 0;
  size_t end = b.size();
  // Type 1 begins with the size of its records: a multiple of 4 that fits.
  // A type-0 file begins with a record, almost always 00 00 00 00.
  const uint16_t first = b.size() >= 2 ? Le16(b, 0) : 0;
  if (first != 0 && first % 4 == 0 && size_t(first) + 2 <= b.size()) {
    c.format = CaptureFormat::kImf1;
    at = 2;
    end = 2u + first;
  } else {
    c.format = CaptureFormat::kImf0;
    if (b.size() % 4 != 0) {
      return Refuse("IMF of " + std::to_string(b.size()) + " bytes is not whole 4-byte records");
    }
  }
  Timeline time(rate);
  for (; at < end; at += 4) {
    time.Write(c.writes, b[at], b[at + 1]);
    if (!time.Wait(Le16(b, at + 2))) return Refuse(TooLong());
  }
  c.samples = time.sample();
  if (c.format == CaptureFormat::kImf1 && end < b.size() && b[end] == 0x1A) {
    size_t tag = end + 1;
    c.tags.title = TagString(b, tag);
    c.tags.author = TagString(b, tag);
    c.tags.notes = TagString(b, tag);
  }
  return {std::move(c), {}};
}

// --- VGM ----------------------------------------------------------------

struct VgmClock {
  size_t offset;
  const char* chip;
};

// The header's clock fields of chips other than the two we play, by the
// version that added them; a clock that is not 0 means the chip is used.
constexpr std::array<VgmClock, 37> kOtherChips = {{
    {0x0C, "SN76489 (PSG)"}, {0x10, "YM2413 (OPLL)"}, {0x2C, "YM2612 (OPN2)"}, {0x30, "YM2151 (OPM)"},
    {0x38, "Sega PCM"}, {0x40, "RF5C68"}, {0x44, "YM2203 (OPN)"}, {0x48, "YM2608 (OPNA)"},
    {0x4C, "YM2610 (OPNB)"}, {0x58, "Y8950 (MSX-AUDIO)"}, {0x5C, "YMF262 (OPL3)"}, {0x60, "YMF278B (OPL4)"},
    {0x64, "YMF271 (OPX)"}, {0x68, "YMZ280B"}, {0x6C, "RF5C164"}, {0x70, "PWM"}, {0x74, "AY8910"},
    {0x80, "Game Boy DMG"}, {0x84, "NES APU"}, {0x88, "MultiPCM"}, {0x8C, "uPD7759"}, {0x90, "OKIM6258"},
    {0x98, "OKIM6295"}, {0x9C, "K051649"}, {0xA0, "K054539"}, {0xA4, "HuC6280"}, {0xA8, "C140"},
    {0xAC, "K053260"}, {0xB0, "Pokey"}, {0xB4, "QSound"}, {0xB8, "SCSP"}, {0xC0, "WonderSwan"},
    {0xC4, "VSU"}, {0xC8, "SAA1099"}, {0xCC, "ES5503"}, {0xD0, "ES5506"}, {0xD8, "X1-010"},
}};

// Bytes after the command byte of the commands we skip, by the published
// ranges; 0 for a command that has no defined length here.
size_t VgmOperands(uint8_t cmd) {
  if (cmd == 0x4F || cmd == 0x50) return 1;
  if (cmd >= 0x30 && cmd <= 0x3F) return 1;
  if (cmd >= 0x40 && cmd <= 0x4E) return 2;
  if (cmd >= 0x51 && cmd <= 0x5F) return 2;
  if (cmd >= 0xA0 && cmd <= 0xBF) return 2;
  if (cmd >= 0xC0 && cmd <= 0xDF) return 3;
  if (cmd >= 0xE0) return 4;
  switch (cmd) {
    case 0x90: case 0x91: case 0x95: return 4;
    case 0x92: return 5;
    case 0x93: return 10;
    case 0x94: return 1;
    default: return 0;
  }
}

// UTF-16LE to UTF-8, up to a 0 unit; moves `at` on past it.
std::string Utf16String(std::span<const uint8_t> b, size_t& at, size_t end) {
  std::string out;
  while (at + 1 < end) {
    uint32_t u = Le16(b, at);
    at += 2;
    if (u == 0) break;
    if (u >= 0xD800 && u < 0xDC00 && at + 1 < end) {
      const uint32_t low = Le16(b, at);
      if (low >= 0xDC00 && low < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      }
    }
    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;  // a lone surrogate
    if (out.size() > 1024) continue;            // tags are short; more is kept out
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      out += char(0xC0 | u >> 6);
      out += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      out += char(0xE0 | u >> 12);
      out += char(0x80 | (u >> 6 & 0x3F));
      out += char(0x80 | (u & 0x3F));
    } else {
      out += char(0xF0 | u >> 18);
      out += char(0x80 | (u >> 12 & 0x3F));
      out += char(0x80 | (u >> 6 & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

void ReadGd3(std::span<const uint8_t> b, size_t at, CaptureTags& tags) {
  if (at + 12 > b.size() || std::memcmp(b.data() + at, "Gd3 ", 4) != 0) return;
  const uint32_t length = Le32(b, at + 8);
  at += 12;
  const size_t end = length > b.size() - at ? b.size() : at + length;
  std::array<std::string, 11> field;
  for (std::string& f : field) f = Utf16String(b, at, end);
  // English and Japanese names: the English one, or the other when it is empty.
  auto pick = [&](int i) { return field[size_t(i)].empty() ? field[size_t(i + 1)] : field[size_t(i)]; };
  tags.title = pick(0);
  tags.game = pick(2);
  tags.system = pick(4);
  tags.author = pick(6);
  tags.date = field[8];
  tags.notes = field[10];
}

CaptureResult ReadVgm(std::span<const uint8_t> b, CaptureFormat format) {
  if (b.size() < 0x40) return Refuse("VGM header cut short (" + std::to_string(b.size()) + " bytes)");
  Capture c = NewCapture(format, 44100);
  const uint32_t version = Le32(b, 0x08);
  uint64_t dataStart = 0x40;
  if (version >= 0x150 && Le32(b, 0x34) != 0) dataStart = 0x34 + uint64_t(Le32(b, 0x34));
  if (dataStart > b.size()) return Refuse("VGM data offset lies past the end of the file");
  // The end: the header's EOF offset when it fits, else the bytes we have.
  uint64_t end = 0x04 + uint64_t(Le32(b, 0x04));
  if (Le32(b, 0x04) == 0 || end > b.size()) end = b.size();
  // Only the header fields in front of the data are fields at all.
  const size_t header = size_t(std::min<uint64_t>(dataStart, b.size()));
  auto field = [&](size_t off) -> uint32_t { return off + 4 <= header ? Le32(b, off) : 0; };

  for (const VgmClock& other : kOtherChips) {
    if ((field(other.offset) & 0x3FFFFFFF) != 0) return Refuse(ChipRefusal(other.chip));
  }
  const uint32_t opl2 = field(0x50);
  const uint32_t opl = field(0x54);
  if (opl2 && opl) return Refuse(ChipRefusal("a YM3812 and a YM3526 together"));
  const uint32_t clock = opl2 ? opl2 : opl;
  if ((clock & 0x3FFFFFFF) == 0) return Refuse("VGM names no YM3812 or YM3526: nothing for an OPL2 to play");
  if (clock & 0x40000000) return Refuse(ChipRefusal(opl2 ? "dual YM3812" : "dual YM3526"));
  c.chip = opl2 ? "YM3812 (OPL2)" : "YM3526 (OPL)";
  const uint8_t writeCommand = opl2 ? 0x5A : 0x5B;

  std::optional<uint64_t> loopAt;
  if (Le32(b, 0x1C) != 0) {
    loopAt = 0x1C + uint64_t(Le32(b, 0x1C));
    if (*loopAt >= end || *loopAt < dataStart) {
      return Refuse("VGM loop offset " + std::to_string(*loopAt) + " lies outside the data (bytes " +
                    std::to_string(dataStart) + " to " + std::to_string(end) + ")");
    }
  }
  if (Le32(b, 0x14) != 0) ReadGd3(b, 0x14 + size_t(Le32(b, 0x14)), c.tags);

  Timeline time(44100);
  size_t at = size_t(dataStart);
  bool ended = false;
  auto cut = [&](size_t pos) { return Refuse("VGM command cut short at byte " + std::to_string(pos)); };
  while (at < end && !ended) {
    if (loopAt && at == *loopAt) {
      c.loopWrite = c.writes.size();
      c.loopSample = time.sample();
    } else if (loopAt && at > *loopAt && !c.loopWrite) {
      return Refuse("VGM loop offset " + std::to_string(*loopAt) + " falls inside a command");
    }
    const uint8_t cmd = b[at];
    uint64_t wait = 0;
    size_t length = 1;
    if (cmd == writeCommand) {
      if (end - at < 3) return cut(at);
      time.Write(c.writes, b[at + 1], b[at + 2]);
      length = 3;
    } else if (cmd == 0x61) {
      if (end - at < 3) return cut(at);
      wait = Le16(b, at + 1);
      length = 3;
    } else if (cmd == 0x62) {
      wait = 735;
    } else if (cmd == 0x63) {
      wait = 882;
    } else if (cmd >= 0x70 && cmd <= 0x7F) {
      wait = uint64_t(cmd & 15) + 1;
    } else if (cmd >= 0x80 && cmd <= 0x8F) {
      wait = cmd & 15;
    } else if (cmd == 0x66) {
      ended = true;
    } else if (cmd == 0x67) {
      // Data block: 67 66 tt ssssssss data.
      if (end - at < 7) return cut(at);
      const uint64_t size = Le32(b, at + 3) & 0x7FFFFFFF;
      if (size > end - at - 7) return Refuse("VGM data block at byte " + std::to_string(at) + " runs past the end");
      length = 7 + size_t(size);
    } else if (const size_t n = VgmOperands(cmd); n != 0) {
      if (end - at < 1 + n) return cut(at);
      length = 1 + n;
    } else {
      return Refuse("VGM command " + std::to_string(cmd) + " at byte " + std::to_string(at) + " is not known");
    }
    if (wait != 0 && !time.Wait(wait)) return Refuse(TooLong());
    at += length;
  }
  c.samples = time.sample();
  if (loopAt && !c.loopWrite) {
    // The loop starts at the end-of-data command itself: nothing to repeat.
    c.loopWrite = c.writes.size();
    c.loopSample = c.samples;
  }
  return {std::move(c), {}};
}

}  // namespace

const char* CaptureFormatName(CaptureFormat format) {
  switch (format) {
    case CaptureFormat::kDro01: return "DRO 0.1";
    case CaptureFormat::kDro20: return "DRO 2.0";
    case CaptureFormat::kImf0: return "IMF type 0";
    case CaptureFormat::kImf1: return "IMF type 1";
    case CaptureFormat::kVgm: return "VGM";
    case CaptureFormat::kVgz: return "VGZ";
  }
  return "?";
}

bool IsCaptureName(std::string_view name, std::span<const uint8_t> bytes) {
  const std::string ext = Extension(name);
  if (ext == "imf" && bytes.size() >= 64 && std::memcmp(bytes.data() + 60, "IM10", 4) == 0) return false;
  return ext == "dro" || ext == "imf" || ext == "wlf" || ext == "vgm" || ext == "vgz";
}

CaptureResult ReadCapture(std::span<const uint8_t> bytes, std::string_view name, std::optional<uint32_t> imfRate) {
  if (bytes.size() > kMaxCaptureFileBytes) return Refuse("larger than 64 MiB, not a capture");
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "DBRAWOPL", 8) == 0) {
    const uint16_t w1 = Le16(bytes, 8);
    const uint16_t w2 = Le16(bytes, 10);
    CaptureResult r;
    if (w1 == 2 && w2 == 0) {
      r = ReadDro20(bytes);
    } else if (w1 == 0 && w2 == 1) {
      r = ReadDro01(bytes);
    } else {
      return Refuse("DRO version words " + std::to_string(w1) + "." + std::to_string(w2) +
                    " (0.1 and 2.0 are known)");
    }
    if (r.capture) r.capture->chip = "YM3812 (OPL2)";
    return r;
  }
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "Vgm ", 4) == 0) return ReadVgm(bytes, CaptureFormat::kVgm);
  if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
    std::vector<uint8_t> inflated;
    std::string why;
    if (!InflateGzip(bytes, kMaxInflatedBytes, inflated, why)) return Refuse(why);
    if (inflated.size() < 4 || std::memcmp(inflated.data(), "Vgm ", 4) != 0) {
      return Refuse("VGZ holds no VGM (no \"Vgm \" signature)");
    }
    return ReadVgm(inflated, CaptureFormat::kVgz);
  }
  const std::string ext = Extension(name);
  if (ext == "imf" && !IsCaptureName(name, bytes)) return Refuse("an Imago Orpheus tracker module, not an IMF capture");
  if (imfRate || ext == "imf" || ext == "wlf") {
    CaptureResult r = ReadImf(bytes, imfRate ? *imfRate : ext == "wlf" ? 700 : 560);
    if (r.capture) r.capture->chip = "YM3812 (OPL2)";
    return r;
  }
  if (ext == "dro") return Refuse("no DRO signature (DBRAWOPL)");
  if (ext == "vgm" || ext == "vgz") return Refuse("no VGM signature (\"Vgm \") and no gzip data");
  return Refuse("not a capture this program reads (DRO, IMF, WLF, VGM, VGZ)");
}

CapturePlayer::CapturePlayer(const Capture& capture, opl::Opl2& chip, bool loop)
    : capture_(capture), chip_(chip), loop_(loop) {
  chip_.Reset();
}

size_t CapturePlayer::Render(int16_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    const std::vector<CaptureWrite>& w = capture_.writes;
    while (next_ < w.size() && w[next_].sample <= at_) {
      chip_.Write(w[next_].reg, w[next_].value);
      ++next_;
    }
    if (at_ >= capture_.samples) {
      // The end of the capture: over, or back to the loop point. A loop of
      // no length would spin without making a sample; it plays once.
      const uint64_t loopSample = capture_.loopSample.value_or(0);
      if (!loop_ || loopSample >= capture_.samples) break;
      at_ = loopSample;
      next_ = capture_.loopWrite.value_or(0);
      continue;
    }
    uint64_t until = capture_.samples;
    if (next_ < w.size()) until = std::min(until, w[next_].sample);
    const size_t run = size_t(std::min<uint64_t>(n - done, until - at_));
    chip_.Generate(out + done, run);
    done += run;
    at_ += run;
    played_ += run;
  }
  return done;
}

}  // namespace zl::music
