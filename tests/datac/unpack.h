// A packed-screen decoder for the tests.
#pragma once

#include <cstdint>
#include <vector>

namespace zl::datac {

// The decoder as the programs run it, written here apart from the one in
// datac: attribute 0 at the start, code 24 steps from the row start, runs and
// literals move the output position on without wrapping.
struct Page {
  static constexpr int kRows = 30;
  std::vector<uint8_t> bytes;
  explicit Page(uint8_t fill) : bytes(kRows * 160, fill) {}
  uint8_t Ch(int c, int r) const { return bytes[std::size_t((r - 1) * 160 + (c - 1) * 2)]; }
  uint8_t Attr(int c, int r) const { return bytes[std::size_t((r - 1) * 160 + (c - 1) * 2 + 1)]; }

  void Unpack(const std::vector<uint8_t>& s) {
    uint8_t attr = 0;
    std::size_t row = 0, out = 0, i = 0;
    auto put = [&](uint8_t ch) {
      if (out + 1 < bytes.size()) {
        bytes[out] = ch;
        bytes[out + 1] = attr;
      }
      out += 2;
    };
    while (i < s.size()) {
      const uint8_t b = s[i++];
      if (b >= 32) {
        put(b);
      } else if (b < 16) {
        attr = uint8_t((attr & 0xF0) | b);
      } else if (b < 24) {
        attr = uint8_t((attr & 0x8F) | ((b - 16) << 4));
      } else if (b == 24) {
        row += 160;
        out = row;
      } else if (b == 25 && i < s.size()) {
        for (int n = s[i++]; n >= 0; --n) put(32);
      } else if (b == 26 && i + 1 < s.size()) {
        const int n = s[i++];
        const uint8_t ch = s[i++];
        for (int k = 0; k <= n; ++k) put(ch);
      } else if (b == 27) {
        attr ^= 0x80;
      }
    }
  }
};

}  // namespace zl::datac
