// Arbitrary bytes drawn as a chosen file is drawn: cut into pieces and fed
// through the ANSI interpreter onto the page. The input is drawn twice on
// the same interpreter, as two files viewed one after the other are (the
// sequence state and the saved cursor carry over). Checked on every run:
// the drawing ends, the cursor rules hold and the page stays the page.
//
// Then export's whole-file page: the same bytes drawn onto a document
// (within its bound), written as clean ANSI, and that ANSI drawn again,
// which must show every cell as before; and once more at the width the
// bytes' SAUCE record gives, whose ANSI (ending with a record of that width)
// must read back the same way. Last, the bytes in each text dialect
// (PCBoard, Avatar, UTF-8) and in the one the file is told as, each written
// as UTF-8 for a terminal and read back to the same glyphs and colours.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "fuzz/bytes_file.h"
#include "machine/machine.h"
#include "machine/virtual_host.h"
#include "art/ansi.h"
#include "art/console_ansi.h"
#include "art/document.h"
#include "art/sauce.h"
#include "export/export.h"
#include "viewer/file_display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zl::VirtualHost host;
  zl::Machine m(host);
  zl::Console console(m);
  console.StartConsole();
  zl::viewer::ConsoleAnsi ansiConsole(console);
  zl::viewer::AnsiInterpreter ansi(m.page, ansiConsole);
  for (int view = 0; view < 2; ++view) {
    m.page.Fill(0);
    zl::fuzz::BytesFile file(data, size);
    zl::viewer::ResetForFile(ansi, ansiConsole);
    zl::viewer::DrawText(file, ansi);
    // A piece starts at or above row 206 (or at a restored row, a byte) and
    // its at most 255 bytes move the cursor down one row each at most.
    if (ansi.lineCount() > 255 + 255) std::abort();
    if (ansi.column() > 80) std::abort();
  }

  zl::fuzz::BytesFile file(data, size);
  const zl::viewer::ExportDrawing drawn = zl::viewer::DrawFile(file, true);
  if (drawn.rows > zl::viewer::kFullPageRows || drawn.cells.size() != size_t(drawn.rows) * 80) std::abort();
  const std::string ansiText = zl::viewer::CellsAnsi(drawn.cells, drawn.rows);
  zl::fuzz::BytesFile again(reinterpret_cast<const uint8_t*>(ansiText.data()), ansiText.size());
  const zl::viewer::ExportDrawing redrawn = zl::viewer::DrawFile(again, true);
  auto empty = [](zl::TextCell c) { return (c.ch == 0 || c.ch == 32 || c.ch == 255) && (c.attr & 0xF0) == 0; };
  const size_t cells = std::max(drawn.cells.size(), redrawn.cells.size());
  for (size_t i = 0; i < cells; ++i) {
    const zl::TextCell a = i < drawn.cells.size() ? drawn.cells[i] : zl::TextCell{};
    const zl::TextCell b = i < redrawn.cells.size() ? redrawn.cells[i] : zl::TextCell{};
    if (a != b && !(empty(a) && empty(b))) std::abort();
  }

  zl::fuzz::BytesFile sauced(data, size);
  const auto record = zl::viewer::ReadSauce(sauced);
  const int width = record ? zl::viewer::SauceWidth(*record).value_or(80) : 80;
  sauced.Seek(0);
  const zl::viewer::ExportDrawing wide = zl::viewer::DrawDocument(sauced, true, width);
  const zl::viewer::ArtDocument& doc = wide.document;
  if (doc.width() != width || wide.rows != doc.rows() || doc.rows() > doc.maxRows() ||
      doc.cells().size() > size_t(zl::viewer::kMaxDocumentCells)) {
    std::abort();
  }
  const std::string wideText = zl::viewer::CellsAnsi(doc, wide.rows);
  zl::fuzz::BytesFile wideAgain(reinterpret_cast<const uint8_t*>(wideText.data()), wideText.size());
  const auto wideRecord = zl::viewer::ReadSauce(wideAgain);
  const int againWidth = wideRecord ? zl::viewer::SauceWidth(*wideRecord).value_or(80) : 80;
  if (againWidth != width) std::abort();
  wideAgain.Seek(0);
  const zl::viewer::ExportDrawing wideRedrawn = zl::viewer::DrawDocument(wideAgain, true, againWidth);
  const int64_t rows = std::max(doc.rows(), wideRedrawn.document.rows());
  for (int64_t r = 0; r < rows; ++r) {
    for (int c = 0; c < width; ++c) {
      // 24-bit colours were written as their nearest palette entries.
      const zl::TextCell a = doc.TextOf(doc.At(c, r)), b = wideRedrawn.document.TextOf(wideRedrawn.document.At(c, r));
      if (a != b && !(empty(a) && empty(b))) std::abort();
    }
  }

  // Every dialect on the same bytes, then the dialect the file is told as:
  // the drawing ends within the bounds, and its UTF-8 for a terminal reads
  // back as the same glyphs and colours.
  using zl::viewer::TextDialect;
  using zl::viewer::TextEncoding;
  using zl::viewer::TextKind;
  const zl::viewer::Sauce* sauce = record ? &*record : nullptr;
  zl::fuzz::BytesFile probe(data, size);
  const TextKind told = zl::viewer::KindOfFile(probe, "FUZZ.ANS", sauce);
  for (const TextKind kind : {TextKind{TextDialect::kPcBoard, TextEncoding::kCp437},
                              TextKind{TextDialect::kAvatar, TextEncoding::kCp437},
                              TextKind{TextDialect::kAnsi, TextEncoding::kUtf8},
                              TextKind{TextDialect::kPcBoard, TextEncoding::kUtf8}, told}) {
    zl::fuzz::BytesFile input(data, size);
    const zl::viewer::ExportDrawing drawn = zl::viewer::DrawDocument(input, true, width, kind);
    const zl::viewer::ArtDocument& d = drawn.document;
    if (d.width() != width || d.rows() > d.maxRows()) std::abort();
    if (width == zl::viewer::kMaxDocumentWidth || d.rows() > zl::viewer::ArtDocument(width + 1).maxRows()) continue;
    const std::string text = zl::viewer::CellsUtf8Ansi(d, d.rows(), zl::ColourMode::kTrueColour);
    // One column wider: a row's line end comes where the interpreter would
    // have wrapped.
    zl::fuzz::BytesFile textFile(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const zl::viewer::ExportDrawing back =
        zl::viewer::DrawDocument(textFile, true, width + 1, TextKind{TextDialect::kAnsi, TextEncoding::kUtf8});
    if (back.document.rows() != d.rows()) std::abort();
    auto rgb = [](const zl::viewer::ArtDocument& doc, zl::viewer::CellColour c, bool background) {
      if (c.direct()) return c.rgb();
      return doc.palette[background ? c.index() & 7 : c.index()];
    };
    for (int64_t r = 0; r < d.rows(); ++r) {
      for (int c = 0; c < width; ++c) {
        const zl::viewer::ArtCell a = d.At(c, r), b = back.document.At(c, r);
        const uint16_t glyph = a.glyph % 256 == 0 ? uint16_t(' ') : uint16_t(a.glyph % 256);
        if (b.glyph != glyph || !(rgb(d, a.fg, false) == rgb(back.document, b.fg, false)) ||
            !(rgb(d, a.bg, true) == rgb(back.document, b.bg, true))) {
          std::abort();
        }
      }
    }
  }
  return 0;
}
