// Tundra: the header 18 "TUNDRA24", then a stream drawn at a cursor on an
// 80-column page. Byte 1 moves the cursor (a row and a column, 32-bit
// big-endian numbers); 2, 4 and 6 draw the character that follows them in a
// new foreground, background or both (each colour 4 bytes, 00 R G B); any
// other byte is a character drawn in the current colours. The cursor moves
// on after each character and to the next row after the last column.
#include "art/binary_art.h"

#include <string>

namespace zl::viewer {

namespace {

constexpr std::string_view kMagic = "\x18TUNDRA24";
constexpr int kWidth = kTextColumns;

uint32_t Be32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}
CellColour ColourAt(std::span<const uint8_t> b, size_t at) {
  return CellColour::Direct(Rgb{b[at + 1], b[at + 2], b[at + 3]});
}

}  // namespace

ArtDocument ReadTundra(std::span<const uint8_t> art) {
  if (art.size() < kMagic.size() ||
      std::string_view(reinterpret_cast<const char*>(art.data()), kMagic.size()) != kMagic) {
    throw DocumentError("not a Tundra file: it does not start with 18 \"TUNDRA24\"");
  }
  ArtDocument doc(kWidth);
  // A position can jump anywhere, but rows beyond what the file's bytes
  // could fill are not a piece: the bound keeps a claimed row from sizing
  // the document.
  const int64_t rowBound = std::min<int64_t>(doc.maxRows(), int64_t(art.size()) + 25);
  int64_t row = 0;
  int column = 0;
  CellColour fg = CellColour::Indexed(7), bg = CellColour::Indexed(0);
  auto cut = [](size_t at, const char* what) {
    return DocumentError(std::string("the Tundra ") + what + " at byte " + std::to_string(at) + " is cut off");
  };
  for (size_t i = kMagic.size(); i < art.size();) {
    const uint8_t b = art[i];
    if (b == 1) {
      if (i + 9 > art.size()) throw cut(i, "position");
      const uint32_t newRow = Be32(art, i + 1), newColumn = Be32(art, i + 5);
      if (newColumn >= uint32_t(kWidth) || newRow >= uint64_t(rowBound)) {
        throw DocumentError("the Tundra position at byte " + std::to_string(i) + " (row " + std::to_string(newRow) +
                            ", column " + std::to_string(newColumn) + ") is outside the page");
      }
      row = newRow;
      column = int(newColumn);
      i += 9;
      continue;
    }
    uint8_t ch = b;
    if (b == 2 || b == 4 || b == 6) {
      const size_t size = b == 6 ? 10 : 6;
      if (i + size > art.size()) throw cut(i, "colour command");
      ch = art[i + 1];
      if (b == 2) fg = ColourAt(art, i + 2);
      if (b == 4) bg = ColourAt(art, i + 2);
      if (b == 6) {
        fg = ColourAt(art, i + 2);
        bg = ColourAt(art, i + 6);
      }
      i += size;
    } else {
      ++i;
    }
    if (row >= rowBound) break;
    doc.Set(column, row, ArtCell{ch, fg, bg});
    if (++column == kWidth) {
      column = 0;
      ++row;
    }
  }
  return doc;
}

}  // namespace zl::viewer
