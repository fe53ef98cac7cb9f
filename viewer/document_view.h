// The whole-file display: an art document shown on the emulated VGA as the
// hardware would show it, scrolled and panned over the whole piece.
//
// The look, loaded into the VGA when the view starts (and again when the
// hints are switched):
//  - the font: the document's own (256 glyphs into character map 0; 512
//    into maps 0 and 1, the second 256 chosen by attribute bit 3 through
//    the character map select register), else the font its SAUCE record
//    names, else the viewer's; the cell height is the font's;
//  - the palette: the document's 16 colours into the DAC entries the text
//    colours show through; a 24-bit colour shows as the palette colour
//    nearest to it (the screen has no other);
//  - iCE colours through the blink-enable bit, 8-pixel letter spacing
//    through the 8-dot character clock, the aspect ratio through the front
//    end's 4:3 stretch (ProgramStatus::stretch43). The command line's
//    --ice, --cell-width, --aspect and --font win over the piece; the key S
//    switches the piece's own hints off and on.
//
// The text memory holds a window of the document: 80 columns from the
// panned one, and as many rows as fit (204) from a base row. Scrolling moves
// the display start and the row-scan offset inside the window, scan line by
// scan line as the file display does; when the view nears the window's edge,
// or pans, the window is written again inside a retrace.
//
// Keys: Up and Down scroll smoothly while held, PgUp and PgDn a screen,
// Home and End the top and the bottom, Left and Right pan a column at a time
// while held, Ctrl+Left and Ctrl+Right 80 columns, Tab the SAUCE details,
// S the hints, F back to the file's own page (when it has one), Esc, Space
// and Enter back to the list. The title says which columns are on view.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "art/document.h"
#include "console/console.h"
#include "display/display.h"
#include "machine/machine.h"
#include "viewer/piece_fonts.h"

namespace zl::viewer {

// What the command line asks of every piece shown whole.
struct ViewLook {
  std::optional<int> cellWidth;    // --cell-width 8|9
  bool ice = false;                // --ice
  bool aspect = false;             // --aspect
  std::optional<ExportFont> font;  // --font
};

// The look of one document as the VGA shows it.
struct ShownLook {
  int cellWidth = 9;
  bool ice = false;
  bool stretch = false;
  FontGlyphs font;              // when the document brings none
  const ArtFont* own = nullptr;  // the document's own font
  int cellHeight() const { return own ? own->height() : font.height; }
  friend bool operator==(const ShownLook& a, const ShownLook& b) {
    return a.cellWidth == b.cellWidth && a.ice == b.ice && a.stretch == b.stretch && a.own == b.own &&
           a.font.bytes.data() == b.font.bytes.data();
  }
};

// The look of `doc` with the piece's hints followed (`hints`) or not, the
// command line's choices winning either way.
ShownLook LookOf(const ArtDocument& doc, const ViewLook& asked, bool hints);

// The look of the file display's own page: its cells and its font stay as
// they are (the page's scrolling is in 16-line rows); iCE colours, letter
// spacing and the stretch come from a text record (character or binary
// text) when `hints`, and from the command line.
ShownLook PageLookOf(const std::optional<Sauce>& record, const ViewLook& asked, bool hints);

class DocumentView {
 public:
  // Called for Tab with the first row on view (1-based, of the screen) to
  // show the SAUCE details; it waits for its own key.
  using PanelHook = std::function<void()>;

  DocumentView(Machine& m, Display& display, Console& console) : m_(m), display_(display), console_(console) {}

  enum class End { kLeave, kPage };
  // Shows `doc` under `name` until a key leaves it; F ends with kPage when
  // `hasPage` (the file has its own page to go back to). The VGA state is
  // put back as it was before.
  End Show(const ArtDocument& doc, std::string_view name, const ViewLook& asked, bool hasPage,
           const PanelHook& panel);

  // The view's place, for the tests: the first scan line on view and the
  // first column.
  int64_t position() const { return position_; }
  int column() const { return column_; }
  // Text rows on screen and the largest position.
  int rowsShown() const { return rowsShown_; }
  int64_t bottom() const { return bottom_; }

 private:
  void Apply(const ShownLook& look);
  void Place(bool rewrite);
  void Title();
  void Keys();
  bool Held(uint8_t scan);

  Machine& m_;
  Display& display_;
  Console& console_;
  const ArtDocument* doc_ = nullptr;
  std::string name_;
  bool hints_ = true;
  bool hasPage_ = false;
  int cellHeight_ = 16;
  int rowsShown_ = 25;
  int64_t position_ = 0;  // scan lines from the top of the document
  int64_t bottom_ = 0;
  int column_ = 0;        // the first column on view
  int64_t base_ = -1;     // the document row at the top of the text memory
  int baseColumn_ = -1;   // the column the text memory starts at
  bool twoMaps_ = false;
};

}  // namespace zl::viewer
