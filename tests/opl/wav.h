// A minimal 16-bit mono PCM WAV reader and writer for the emulator's tests
// and tools (the first channel of a multi-channel file is read).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace zl::opl::test {

struct Wav {
  int rate = 0;
  std::vector<int16_t> samples;
};

inline uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Nothing when the file is missing or not 16-bit PCM.
inline std::optional<Wav> ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4)) return std::nullopt;
  Wav w;
  int channels = 0, bits = 0, format = 0;
  for (size_t p = 12; p + 8 <= d.size();) {
    const uint32_t size = Le32(&d[p + 4]);
    const size_t body = p + 8;
    if (body + size > d.size()) return std::nullopt;
    if (!std::memcmp(&d[p], "fmt ", 4) && size >= 16) {
      format = Le16(&d[body]);
      channels = Le16(&d[body + 2]);
      w.rate = static_cast<int>(Le32(&d[body + 4]));
      bits = Le16(&d[body + 14]);
    } else if (!std::memcmp(&d[p], "data", 4)) {
      if (format != 1 || bits != 16 || channels < 1) return std::nullopt;
      const size_t frames = size / (2 * static_cast<size_t>(channels));
      w.samples.resize(frames);
      for (size_t i = 0; i < frames; ++i)
        w.samples[i] = static_cast<int16_t>(Le16(&d[body + 2 * channels * i]));
      return w;
    }
    p = body + size + (size & 1);
  }
  return std::nullopt;
}

inline bool WriteWav(const std::string& path, const std::vector<int16_t>& s, int rate) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i))); };
  auto u16 = [&](uint16_t v) { out.put(static_cast<char>(v)); out.put(static_cast<char>(v >> 8)); };
  const uint32_t bytes = static_cast<uint32_t>(s.size() * 2);
  out.write("RIFF", 4); u32(36 + bytes); out.write("WAVE", 4);
  out.write("fmt ", 4); u32(16); u16(1); u16(1); u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 2); u16(2); u16(16);
  out.write("data", 4); u32(bytes);
  for (int16_t v : s) u16(static_cast<uint16_t>(v));
  return static_cast<bool>(out);
}

}  // namespace zl::opl::test
