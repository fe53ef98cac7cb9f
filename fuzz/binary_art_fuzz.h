// The check every binary art reader's fuzz target makes: arbitrary bytes
// read as a file named `name` either give a one-line reason or a document
// within the bounds, and that document written as XBin reads back to the
// same cells (24-bit colours as their nearest palette entries), font and
// palette.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "art/binary_art.h"

namespace zl::viewer::fuzz {

inline int FuzzBinaryArt(const uint8_t* data, size_t size, const char* name) {
  std::optional<ArtDocument> doc;
  try {
    doc = ReadBinaryArt(std::span<const uint8_t>(data, size), name);
  } catch (const DocumentError& e) {
    const std::string reason = e.what();
    if (reason.empty() || reason.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  if (!doc) std::abort();  // the name makes every input binary art
  if (doc->width() < 1 || doc->width() > kMaxDocumentWidth || doc->rows() > doc->maxRows()) std::abort();
  if (doc->cells().size() != size_t(doc->rows()) * size_t(doc->width())) std::abort();
  if (!doc->font) doc->font = ArtFont(std::vector<uint8_t>(256 * 16, 0x18), 16);
  const int64_t rows = std::min<int64_t>(doc->rows(), 65535);
  const ArtDocument back = ReadXBin(WriteXBin(*doc, rows));
  if (back.width() != doc->width() || back.rows() != rows) std::abort();
  if (!(*back.font == *doc->font) || back.palette != doc->palette || back.iceColours != doc->iceColours) std::abort();
  const bool chars512 = doc->font->glyphCount() == 512;
  for (int64_t r = 0; r < rows; ++r) {
    for (int c = 0; c < doc->width(); ++c) {
      const ArtCell a = doc->At(c, r), b = back.At(c, r);
      auto index = [&](CellColour k) { return k.direct() ? NearestIndex(doc->palette, k.rgb()) : k.index(); };
      // A 256-glyph font shows glyph % 256; in the 512 mode the foreground has 8 colours.
      const uint16_t glyph = chars512 ? a.glyph : uint16_t(a.glyph & 255);
      const uint8_t fg = chars512 ? uint8_t(index(a.fg) & 7) : index(a.fg);
      if (b.glyph != glyph || b.fg != CellColour::Indexed(fg) || b.bg != CellColour::Indexed(index(a.bg))) std::abort();
    }
  }
  return 0;
}

}  // namespace zl::viewer::fuzz
