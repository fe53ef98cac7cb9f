// What the terminal shows, cell by cell, and the bytes that bring the
// terminal from one such screen to the next.
//
// A TermScreen is the emulated display reduced to text: the rows of the text
// page the display shows from its start address, each cell a CP437 glyph with
// its foreground and background colour (from the DAC through the attribute
// palette) and blink. ScreenWriter keeps what it last sent and writes only the
// cells that changed; when whole rows moved up or down (a scroll) it lets the
// terminal move them (a scroll region and line feeds or reverse index) and
// draws only the rows that came in.
//
// Every glyph goes out as the UTF-8 form of its CP437 glyph, control codes
// included, so no byte of the text page can form a terminal sequence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/threaded/help_panel.h"
#include "machine/machine.h"
#include "render/sgr_colour.h"

namespace zl {

inline constexpr int kTermColumns = 80;

struct TermCell {
  uint8_t ch = ' ';
  uint32_t fg = 0;  // 0xRRGGBB
  uint32_t bg = 0;
  bool blink = false;
  friend bool operator==(const TermCell&, const TermCell&) = default;
};

struct TermScreen {
  int rows = 0;
  std::vector<TermCell> cells;  // rows * 80, row-major
  bool cursorShown = false;
  int cursorRow = 0, cursorColumn = 0;  // 0-based, valid when shown

  TermCell& at(int row, int column) { return cells[size_t(row) * kTermColumns + size_t(column)]; }
  const TermCell& at(int row, int column) const { return cells[size_t(row) * kTermColumns + size_t(column)]; }
  bool RowEquals(int row, const TermScreen& other, int otherRow) const;
};

// The display as text, `rows` terminal rows high. Row r shows the text page
// row under the middle of the r-th of `rows` equal bands of the displayed
// scan lines, so a smooth scroll moves the text a row at a time and a
// squeezed character height shows an even sample of the rows on view. Rows
// the display does not reach are blank black.
TermScreen BuildScreen(const TextPage& page, const VgaState& vga, int rows);

// The help panel drawn over the screen, in the standard VGA colours.
void OverlayPanel(const HelpPanel& panel, TermScreen& screen);

// A terminal shorter than the screen shows `rowsOnView` of its rows: the
// first of them (0-based). The rows around the cursor when it shows; else
// those that end with the program's focus row (1-based, 0 for none) when
// it has one; otherwise the top rows while the display is at the top of the
// page, the bottom ones once it has scrolled down.
int FirstRowOnView(const TermScreen& screen, const VgaState& vga, int rowsOnView, int focusRow = 0);
// Marks on a view of some of the screen's rows that more is above (on its
// top row) or below (on its bottom row), at the right end, in black on
// grey.
void MarkHiddenRows(TermScreen& view, bool above, bool below);
// A line of text (code page 437) over a row from its first column, in
// black on grey, cut at the right edge.
void OverlayLine(TermScreen& screen, int row, std::string_view text);
// Rows first .. first + count - 1 of `screen`, the cursor moved with them.
TermScreen RowsOf(const TermScreen& screen, int first, int count);

// The message a terminal too small for the picture shows instead: ASCII,
// wrapped on whole words to the terminal's width and centred both ways. The
// picture is needColumns x shownRows; a terminal of needRows (fewer) shows
// all but a row of it.
struct PlacedLine {
  int row, column;  // 1-based, on the terminal
  std::string text;
};
std::vector<PlacedLine> SmallTerminalMessage(int needColumns, int shownRows, int needRows, int columns, int rows);

// A title made safe for the terminal's title sequence: printable text only
// (no control characters of either set), at most 200 bytes.
std::string TerminalTitle(std::string_view title);

// Colours go out as render/sgr_colour.h writes them (ColourMode, Nearest256).

// How far the rows of `next` moved against `shown`: k > 0 when row i of
// `next` is row i + k of `shown` (content went up), k < 0 when it went down,
// 0 when a scroll would not save drawing. `known[i]` tells whether row i of
// `shown` is on the terminal.
int DetectScroll(const TermScreen& shown, const std::vector<bool>& known, const TermScreen& next);

class ScreenWriter {
 public:
  explicit ScreenWriter(ColourMode mode) : mode_(mode) {}

  // Appends to `out` the bytes that turn the terminal from what it shows into
  // `next` (its top left cell at the origin), and takes `next` as shown.
  void Update(const TermScreen& next, std::string& out);
  // The terminal's contents, pen and cursor are unknown (it was cleared or
  // resized): the next Update draws everything.
  void Invalidate();
  // Where the screen's top left cell goes on the terminal (0-based), so that
  // a larger terminal shows the picture in its middle. Invalidates.
  void SetOrigin(int row, int column);

  // Rows moved by the terminal's own scrolling, for the measurements.
  uint64_t rowsScrolled() const { return rowsScrolled_; }

 private:
  void MoveTo(int row, int column, std::string& out);
  void SetPen(const TermCell& c, std::string& out);
  void ScrollBy(int k, int rows, std::string& out);

  ColourMode mode_;
  TermScreen shown_;
  std::vector<bool> known_;  // per row of shown_
  // Pen: the SGR state the terminal is in; nullopt = unknown or default.
  std::optional<TermCell> pen_;
  // Terminal cursor position, when known.
  int curRow_ = -1, curColumn_ = -1;
  std::optional<bool> cursorVisible_;
  uint64_t rowsScrolled_ = 0;
  int originRow_ = 0, originColumn_ = 0;
};

}  // namespace zl
