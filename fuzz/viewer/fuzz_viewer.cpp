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
// must read back the same way.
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
      const auto a = doc.At(c, r).ToText(), b = wideRedrawn.document.At(c, r).ToText();
      if (!a || !b || (*a != *b && !(empty(*a) && empty(*b)))) std::abort();
    }
  }
  return 0;
}
