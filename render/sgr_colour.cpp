/*
 * Converts between RGB values and terminal palette numbers, and writes colours as SGR parameter
 * text. AppendSgrColour searches a palette only in the two indexed modes; true colour passes
 * through unchanged. Both searches minimise squared RGB distance and keep no state between calls.
 */
#include "render/sgr_colour.h"

#include <algorithm>
#include <array>
#include <climits>

namespace zl {
namespace {

constexpr std::array<Rgb, 16> kBasic = {{
    {0, 0, 0},    {170, 0, 0},   {0, 170, 0},   {170, 85, 0},   {0, 0, 170},   {170, 0, 170},   {0, 170, 170},   {170, 170, 170},
    {85, 85, 85}, {255, 85, 85}, {85, 255, 85}, {255, 255, 85}, {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255},
}};

int Distance(Rgb a, Rgb b) {
  const int dr = int(a.r) - b.r, dg = int(a.g) - b.g, db = int(a.b) - b.b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

Rgb Colour256(int n) {
  n = std::clamp(n, 0, 255);
  if (n < 16) return kBasic[size_t(n)];
  if (n < 232) {
    constexpr std::array<uint8_t, 6> kLevel = {0, 95, 135, 175, 215, 255};
    // The offset's base-6 digits, red highest: 208 gives 192, digits 5, 2, 0, so 255, 135, 0.
    const int i = n - 16;
    return Rgb{kLevel[size_t(i / 36)], kLevel[size_t(i / 6 % 6)], kLevel[size_t(i % 6)]};
  }
  const auto grey = uint8_t(8 + 10 * (n - 232));
  return Rgb{grey, grey, grey};
}

uint8_t Nearest256(uint32_t rgb) {
  static constexpr std::array<int, 6> kLevels = {0, 95, 135, 175, 215, 255};
  const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
  // Cut-offs lie midway between levels; from 115 up the levels are 40 apart, so 154 gives index 2
  // and 155 gives 3.
  auto cubeIndex = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : std::min(5, (v - 35) / 40); };
  const int ri = cubeIndex(r), gi = cubeIndex(g), bi = cubeIndex(b);
  auto dist = [&](int cr, int cg, int cb) { return (r - cr) * (r - cr) + (g - cg) * (g - cg) + (b - cb) * (b - cb); };
  const int cubeDist = dist(kLevels[size_t(ri)], kLevels[size_t(gi)], kLevels[size_t(bi)]);
  // Adding 5 rounds to the nearest step; the clamp holds white at 23, where 252 / 10 would give
  // 25.
  const int grey = std::clamp(((r + g + b) / 3 - 8 + 5) / 10, 0, 23);
  const int gv = 8 + 10 * grey;
  const int greyDist = dist(gv, gv, gv);
  // A tie goes to the cube. For 0x808080 the cube's distance is 147 and the grey's 0, giving 244.
  if (greyDist < cubeDist) return uint8_t(232 + grey);
  return uint8_t(16 + 36 * ri + 6 * gi + bi);
}

uint8_t Nearest16(Rgb rgb) {
  uint8_t best = 0;
  int bestDistance = INT_MAX;
  for (size_t i = 0; i < kBasic.size(); ++i) {
    const int d = Distance(kBasic[i], rgb);
    // The strict comparison keeps the lowest number on a tie.
    if (d < bestDistance) {
      bestDistance = d;
      best = uint8_t(i);
    }
  }
  return best;
}

void AppendSgrColour(std::string& out, ColourMode mode, bool foreground, Rgb rgb) {
  switch (mode) {
    case ColourMode::kTrueColour:
      out += foreground ? "38;2;" : "48;2;";
      out += std::to_string(rgb.r) + ';' + std::to_string(rgb.g) + ';' + std::to_string(rgb.b);
      return;
    case ColourMode::k256:
      out += foreground ? "38;5;" : "48;5;";
      out += std::to_string(Nearest256(uint32_t(rgb.r) << 16 | uint32_t(rgb.g) << 8 | rgb.b));
      return;
    case ColourMode::k16: {
      // Bright foreground 9 becomes 30 + 60 + 1 = 91.
      const int n = Nearest16(rgb);
      out += std::to_string((foreground ? 30 : 40) + (n < 8 ? n : 60 + n - 8));
      return;
    }
  }
}

}  // namespace zl
