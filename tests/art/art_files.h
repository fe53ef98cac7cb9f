// Small binary art files made byte by byte, for the readers' tests, the
// export's tests and benches and the fuzz targets' seeds: a SAUCE record,
// fonts and palettes with every glyph and entry different, and a piece in
// each format whose cells follow a pattern.
#pragma once

#include <cstdint>
#include <string_view>
#include <string>
#include <vector>

#include "tests/viewer/fakes.h"

namespace zl::viewer::testing {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void Le16(Bytes& b, int v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
inline void Be32(Bytes& b, uint32_t v) {
  b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// A SAUCE record (and a comment block of `comments` lines before it).
inline Bytes SauceBytes(uint8_t dataType, uint8_t fileType, int tinfo1 = 0, uint8_t flags = 0, int comments = 0) {
  SauceFields f;
  f.title = "Piece";
  f.dataType = dataType;
  f.fileType = fileType;
  f.tinfo1 = uint16_t(tinfo1);
  f.tinfo2 = 0;
  f.flags = flags;
  f.comments.assign(size_t(comments), std::string(64, 'c'));
  const std::string bytes = f.Bytes();
  return Bytes(bytes.begin(), bytes.end());
}

// A font whose glyph g has every line g * 7 + line (so glyphs differ).
inline Bytes FontBytes(int glyphs, int height) {
  Bytes f(size_t(glyphs) * size_t(height));
  for (size_t i = 0; i < f.size(); ++i) f[i] = uint8_t(i / size_t(height) * 7 + i % size_t(height));
  return f;
}

// 16 colours of 6-bit values: 63, 62, 61 for entry 0 down to 18, 17, 16.
inline Bytes PaletteBytes() {
  Bytes p;
  for (int i = 0; i < 48; ++i) p.push_back(uint8_t(63 - i));
  return p;
}

inline Bytes XBinHeader(int width, int height, int fontHeight, uint8_t flags) {
  Bytes b;
  Append(b, "XBIN\x1a");
  Le16(b, width);
  Le16(b, height);
  b.push_back(uint8_t(fontHeight));
  b.push_back(flags);
  return b;
}

// The pattern's cell i: runs of a block glyph among changing ones.
inline uint8_t PatternChar(size_t i) { return i % 5 < 3 ? 0xDB : uint8_t('A' + i % 26); }
inline uint8_t PatternAttr(size_t i) { return uint8_t(i / 7 * 0x13 + 1); }

inline Bytes PatternPairs(size_t cells) {
  Bytes b;
  for (size_t i = 0; i < cells; ++i) b.insert(b.end(), {PatternChar(i), PatternAttr(i)});
  return b;
}

// A BIN of `rows` rows at `width` columns (a record of binary text giving
// the width unless it is 160).
inline Bytes BinFile(int width, int rows) {
  Bytes b = PatternPairs(size_t(width) * size_t(rows));
  if (width != 160) {
    b.push_back(0x1a);
    Append(b, SauceBytes(5, uint8_t(width / 2)));
  }
  return b;
}

// An uncompressed XBin with a palette and a font of `fontHeight` lines.
inline Bytes XBinFile(int width, int rows, int fontHeight) {
  Bytes b = XBinHeader(width, rows, fontHeight, 0x0B);
  Append(b, PaletteBytes());
  Append(b, FontBytes(256, fontHeight));
  Append(b, PatternPairs(size_t(width) * size_t(rows)));
  return b;
}

inline Bytes AdfFile(int rows) {
  Bytes b = {1};
  for (int i = 0; i < 192; ++i) b.push_back(uint8_t(i % 64));
  Append(b, FontBytes(256, 16));
  Append(b, PatternPairs(size_t(80) * size_t(rows)));
  return b;
}

// An IDF at `width` columns: the pattern, with every block run as a run.
inline Bytes IdfFile(int width, int rows) {
  Bytes b;
  Append(b, "\x04" "1.4");
  Le16(b, 0), Le16(b, 0), Le16(b, width - 1), Le16(b, rows - 1);
  const size_t cells = size_t(width) * size_t(rows);
  for (size_t i = 0; i < cells; ++i) {
    if (i % 5 == 0 && i + 3 <= cells && PatternAttr(i) == PatternAttr(i + 2)) {
      b.insert(b.end(), {1, 0, 3, 0, PatternChar(i), PatternAttr(i)});
      i += 2;
      continue;
    }
    b.insert(b.end(), {PatternChar(i), PatternAttr(i)});
  }
  Append(b, FontBytes(256, 16));
  Append(b, PaletteBytes());
  return b;
}

// A Tundra piece of `rows` rows: a colour command every few characters.
inline Bytes TundraFile(int rows) {
  Bytes b;
  Append(b, "\x18TUNDRA24");
  for (size_t i = 0; i < size_t(rows) * 80; ++i) {
    if (i % 9 == 0) {
      b.insert(b.end(), {6, PatternChar(i), 0, uint8_t(i), uint8_t(i * 3), 200, 0, 10, 20, uint8_t(i / 80)});
    } else {
      b.push_back(PatternChar(i));
    }
  }
  return b;
}

}  // namespace zl::viewer::testing
