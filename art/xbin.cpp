// XBin: an 11-byte header ("XBIN" 1A, width and height as 16-bit numbers,
// the font height, the flags), then as the flags say a 16-colour palette
// (48 bytes of 6-bit values), a font (256 or 512 glyphs of the font
// height), and the cells: character/attribute pairs, or with compression
// runs of 1 to 64 cells, each led by a byte whose top two bits give the
// kind and whose low six the count less one:
//   00  the pairs themselves          01  one character, then attributes
//   10  one attribute, then characters  11  one pair, repeated
// The writer starts a new run at every row, as the format asks; the reader
// also takes runs that go on into the next row.
#include "art/binary_art.h"

#include <algorithm>
#include <array>

namespace zl::viewer {

using binary_art_detail::CellOf;
using binary_art_detail::Narrow6;
using binary_art_detail::Widen6;

namespace {

constexpr size_t kHeaderBytes = 11;
constexpr size_t kPaletteBytes = 48;
constexpr int kMaxRun = 64;

enum Flag : uint8_t { kPalette = 1, kFont = 2, kCompress = 4, kNonBlink = 8, kChars512 = 16 };

uint16_t Le16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// The compressed cells: runs over width x height cells in reading order.
void Decompress(ArtDocument& doc, std::span<const uint8_t> data, int64_t cells, bool chars512) {
  const int width = doc.width();
  int64_t cell = 0;
  size_t i = 0;
  auto need = [&](size_t bytes) {
    if (i + bytes > data.size()) {
      throw DocumentError("the compressed cells end at row " + std::to_string(cell / width + 1) + " of " +
                          std::to_string(cells / width));
    }
  };
  while (cell < cells) {
    need(1);
    const int kind = data[i] >> 6, count = (data[i] & 63) + 1;
    ++i;
    if (cell + count > cells) {
      throw DocumentError("a compressed run of " + std::to_string(count) + " cells at byte " +
                          std::to_string(kHeaderBytes + i - 1) + " runs past the end of the image");
    }
    switch (kind) {
      case 0: need(size_t(count) * 2); break;
      case 1: case 2: need(1 + size_t(count)); break;
      default: need(2); break;
    }
    for (int k = 0; k < count; ++k, ++cell) {
      uint8_t ch, attr;
      switch (kind) {
        case 0: ch = data[i + 2 * size_t(k)]; attr = data[i + 2 * size_t(k) + 1]; break;
        case 1: ch = data[i]; attr = data[i + 1 + size_t(k)]; break;
        case 2: attr = data[i]; ch = data[i + 1 + size_t(k)]; break;
        default: ch = data[i]; attr = data[i + 1]; break;
      }
      doc.Set(int(cell % width), cell / width, CellOf(ch, attr, chars512));
    }
    i += kind == 0 ? size_t(count) * 2 : kind == 3 ? 2 : 1 + size_t(count);
  }
}

}  // namespace

ArtDocument ReadXBin(std::span<const uint8_t> art) {
  if (art.size() < kHeaderBytes || std::string_view(reinterpret_cast<const char*>(art.data()), 5) != "XBIN\x1a") {
    throw DocumentError("not an XBin file: it does not start with \"XBIN\" 1A and an 11-byte header");
  }
  const int width = Le16(art, 5), height = Le16(art, 7), fontHeight = art[9], flags = art[10];
  CheckDocumentSize(width, height);
  if (fontHeight < 1 || fontHeight > kMaxFontHeight) {
    throw DocumentError("the font height " + std::to_string(fontHeight) + " is outside 1 to " +
                        std::to_string(kMaxFontHeight) + " lines");
  }
  const bool chars512 = (flags & kChars512) != 0;
  if (chars512 && !(flags & kFont)) throw DocumentError("the 512-character mode has no font in the file");
  ArtDocument doc(width, height);
  size_t at = kHeaderBytes;
  if (flags & kPalette) {
    if (art.size() < at + kPaletteBytes) throw DocumentError("the palette is cut off at byte " + std::to_string(art.size()));
    for (size_t i = 0; i < 16; ++i) {
      doc.palette[i] = Rgb{Widen6(art[at + i * 3]), Widen6(art[at + i * 3 + 1]), Widen6(art[at + i * 3 + 2])};
    }
    at += kPaletteBytes;
  }
  if (flags & kFont) {
    const int glyphs = chars512 ? 512 : 256;
    const size_t bytes = size_t(glyphs) * size_t(fontHeight);
    if (art.size() < at + bytes) {
      throw DocumentError("the " + std::to_string(glyphs) + "-character font needs " + std::to_string(bytes) +
                          " bytes; the file has " + std::to_string(art.size() - at) + " after the header");
    }
    doc.font = ArtFont(art.subspan(at, bytes), fontHeight, glyphs);
    at += bytes;
  }
  doc.iceColours = (flags & kNonBlink) != 0;
  const int64_t cells = int64_t(width) * height;
  const auto data = art.subspan(at);
  if (flags & kCompress) {
    Decompress(doc, data, cells, chars512);
  } else {
    if (int64_t(data.size()) < cells * 2) {
      throw DocumentError("the header claims " + std::to_string(width) + " x " + std::to_string(height) +
                          " cells; the file holds " + std::to_string(data.size() / 2));
    }
    for (int64_t c = 0; c < cells; ++c) {
      doc.Set(int(c % width), c / width, CellOf(data[size_t(c) * 2], data[size_t(c) * 2 + 1], chars512));
    }
  }
  doc.SetRows(height);
  return doc;
}

namespace {

struct Pair {
  uint8_t ch, attr;
  friend bool operator==(const Pair&, const Pair&) = default;
};

// One row's cells as runs.
void CompressRow(std::span<const Pair> row, std::vector<uint8_t>& out) {
  const size_t n = row.size();
  auto runOf = [&](size_t from, auto same) {
    size_t k = from + 1;
    while (k < n && k - from < kMaxRun && same(row[from], row[k])) ++k;
    return k - from;
  };
  auto sameBoth = [](Pair a, Pair b) { return a == b; };
  auto sameChar = [](Pair a, Pair b) { return a.ch == b.ch; };
  auto sameAttr = [](Pair a, Pair b) { return a.attr == b.attr; };
  // Whether a run of identical pairs starts at k: better as a run of its own.
  auto pairRunAt = [&](size_t k) { return k + 1 < n && row[k] == row[k + 1]; };
  for (size_t i = 0; i < n;) {
    if (const size_t both = runOf(i, sameBoth); both >= 2) {
      out.push_back(uint8_t(0xC0 | (both - 1)));
      out.push_back(row[i].ch);
      out.push_back(row[i].attr);
      i += both;
      continue;
    }
    const size_t chars = runOf(i, sameChar), attrs = runOf(i, sameAttr);
    if (std::max(chars, attrs) >= 3) {
      const bool byChar = chars >= attrs;
      size_t count = 1;
      while (count < (byChar ? chars : attrs) && !pairRunAt(i + count)) ++count;
      out.push_back(uint8_t((byChar ? 0x40 : 0x80) | (count - 1)));
      out.push_back(byChar ? row[i].ch : row[i].attr);
      for (size_t k = i; k < i + count; ++k) out.push_back(byChar ? row[k].attr : row[k].ch);
      i += count;
      continue;
    }
    // Plain pairs up to where a run of any kind is worth starting.
    size_t count = 1;
    while (i + count < n && count < kMaxRun && !pairRunAt(i + count) && runOf(i + count, sameChar) < 3 &&
           runOf(i + count, sameAttr) < 3) {
      ++count;
    }
    out.push_back(uint8_t(count - 1));
    for (size_t k = i; k < i + count; ++k) {
      out.push_back(row[k].ch);
      out.push_back(row[k].attr);
    }
    i += count;
  }
}

}  // namespace

std::vector<uint8_t> WriteXBin(const ArtDocument& doc, int64_t rows) {
  if (!doc.font) throw DocumentError("an XBin is written with a font, and the piece has none");
  const ArtFont& font = *doc.font;
  const bool chars512 = font.glyphCount() == 512;
  const int width = doc.width();
  rows = std::clamp<int64_t>(rows, 0, 65535);
  std::vector<uint8_t> out = {'X', 'B', 'I', 'N', 0x1a, uint8_t(width), uint8_t(width >> 8), uint8_t(rows),
                              uint8_t(rows >> 8), uint8_t(font.height()),
                              uint8_t(kPalette | kFont | (doc.iceColours ? kNonBlink : 0) | (chars512 ? kChars512 : 0))};
  for (const Rgb& c : doc.palette) out.insert(out.end(), {Narrow6(c.r), Narrow6(c.g), Narrow6(c.b)});
  out.insert(out.end(), font.bytes().begin(), font.bytes().end());

  auto index = [&doc](CellColour c) { return c.direct() ? NearestIndex(doc.palette, c.rgb()) : c.index(); };
  std::vector<uint8_t> raw, packed;
  raw.reserve(size_t(rows) * size_t(width) * 2);
  std::vector<Pair> row(static_cast<size_t>(width));
  for (int64_t r = 0; r < rows; ++r) {
    for (int x = 0; x < width; ++x) {
      const ArtCell c = doc.At(x, r);
      const uint8_t fg = index(c.fg), bg = index(c.bg);
      const uint8_t attr = chars512 ? uint8_t((fg & 7) | (c.glyph >= 256 ? 8 : 0) | bg << 4) : uint8_t(fg | bg << 4);
      row[size_t(x)] = Pair{uint8_t(c.glyph), attr};
      raw.push_back(uint8_t(c.glyph));
      raw.push_back(attr);
    }
    CompressRow(row, packed);
  }
  if (packed.size() < raw.size()) {
    out[10] |= kCompress;
    out.insert(out.end(), packed.begin(), packed.end());
  } else {
    out.insert(out.end(), raw.begin(), raw.end());
  }
  return out;
}

}  // namespace zl::viewer
