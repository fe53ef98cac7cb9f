// The SAUCE details panel the viewer shows on Tab: the record's fields and
// comment lines (or "no SAUCE record") in a framed box drawn on the text
// page over the rows on view, and the cells it covered, to be put back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "art/dialects.h"
#include "art/sauce.h"

namespace zl::viewer {

// One line of the panel: a label ("title") and its value, as CP437 bytes; a
// line without a label is text of its own (a comment line, a notice).
struct PanelLine {
  std::string label;
  std::string value;
  friend bool operator==(const PanelLine&, const PanelLine&) = default;
};

// The lines for a file's record; `record` empty: the file has none (or, for
// `notAFile`, the entry is a folder or a drive).
std::vector<PanelLine> SauceLines(const std::optional<Sauce>& record, bool notAFile = false);

// The panel's line of how a whole file's text was read: "read as" and the
// dialect and encoding ("ANSI, UTF-8", "PCBoard, CP437").
PanelLine ReadAsLine(TextKind kind);

// The cells under a panel, to be put back exactly.
struct CoveredCells {
  int64_t first = 0;  // page cell of the top left corner
  int width = 0, height = 0;
  std::vector<TextCell> cells;
};

// Draws the panel with `heading` centred in its top edge over the 25 rows on
// view from page row `firstRow` (1-based), in the middle of them; lines
// that do not fit end in a count of the lines left out. Returns what it
// covered.
CoveredCells DrawPanel(TextPage& page, int firstRow, const std::string& heading, const std::vector<PanelLine>& lines);
void RestoreCells(TextPage& page, const CoveredCells& covered);

}  // namespace zl::viewer
