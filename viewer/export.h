// viewer --export FILE OUT: a file drawn as the file display draws it, from
// a fresh interpreter on a cleared page, written out without a display.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "machine/machine.h"
#include "render/frame.h"

namespace zl::viewer {

struct DrawnPage {
  TextPage page;
  int rows = 0;  // rows 1 to the last row drawn (at most 205)
};

// Draws the file at host path `file` (a path may also go through an archive
// as through a folder: PACK.ZIP/ART/LOGO.ANS); nullopt (and the reason in `error`)
// when it cannot be read.
std::optional<DrawnPage> DrawForExport(const std::string& file, std::string& error);

// The last row that holds anything drawn: the line count, or a lower row a
// clear or a moved cursor wrote into, at most the page's 205 rows.
int LastDrawnRow(const TextPage& page, int lineCount);

// Rows 1 to `rows` as UTF-8 glyphs, trailing blanks removed, LF line ends.
std::string PageText(const TextPage& page, int rows);

// Rows 1 to `rows` (at least one) rendered with the viewer's font and the
// standard colours, `cellWidth` (8 or 9) pixels a column.
Frame RenderPage(const TextPage& page, int rows, int cellWidth);

using PngWriter = std::function<void(const std::string& path, const Frame& frame)>;

// The whole export: 0 on success, 1 when FILE cannot be read or OUT cannot be
// written (with a message on `err`), 2 for an OUT without a known extension.
int RunExport(const std::string& file, const std::string& out, int cellWidth, std::ostream& err,
              const PngWriter& writePng);

}  // namespace zl::viewer
