// What the interactive front ends show around the program's picture: the
// help panel that F1 opens (drawn by the front end over the picture, never
// into the program's text memory), the title beside the program's name, and
// the first start's hint.
#pragma once

#include <string>
#include <vector>

#include "machine/machine.h"
#include "render/frame.h"

namespace zl {

// Which front end shows the panel: the break key and the full-screen key
// differ, and the web page has keys and controls of its own.
enum class DeskKind { kWindow, kTerminal, kWeb };

// The panel as text cells over a screen of 80 columns and `rows` rows
// (0-based position of its top left cell), in the standard VGA colours.
struct HelpPanel {
  int top = 0, left = 0, width = 0, height = 0;
  std::vector<TextCell> cells;  // height rows of width cells
  TextCell at(int row, int column) const { return cells[size_t(row) * size_t(width) + size_t(column)]; }
};

// The keys of the screen in use (from the program) and the front end's own.
HelpPanel BuildHelpPanel(const std::string& program, const std::vector<KeyHelp>& programKeys, DeskKind kind,
                         int rows);

// The panel alone on a blank screen in the standard text mode, rendered.
void RenderHelpPanel(const HelpPanel& panel, int cellWidth, Frame& out);
// The panel's cells of `panelFrame` (from RenderHelpPanel) copied over the
// same place of `picture`, a frame of the same width.
void OverlayHelpPanel(const HelpPanel& panel, const Frame& panelFrame, int cellWidth, Frame& picture);

// The panel's lines as plain text, one a line ("keys  what they do"), for a
// screen reader.
std::string HelpPanelText(const HelpPanel& panel);

// "viewer", "viewer - A_VERY_LONG_NAME.ANS", the folder listed after the
// name ("viewer - A.ANS in /home/u/pack", or "viewer - /home/u/pack" with
// no name), and the hint at the end: "viewer - A.ANS in /home/u/pack - F1:
// keys". A long folder keeps its end, the part that tells folders apart.
std::string DeskTitle(const std::string& program, const ProgramStatus& status, const std::string& hint);

// The hint the window's and the terminal's titles end with for the whole run.
inline constexpr char kHint[] = "F1: keys";
// What the first start adds to it, for this long.
inline constexpr int kHintSeconds = 6;

// True the first time a program is started by this user: a marker file in
// $XDG_STATE_HOME/zlpack (or ~/.local/state/zlpack) remembers it. Where no
// marker can be kept, every start counts as the first.
bool FirstStart(const std::string& program);

// The mouse wheel: a notch is three rows, as the key held for the frames
// that many rows take in the viewer's smooth scroll (8 scan lines a frame,
// 16 a row), and as that many key presses where a key moves a row.
inline constexpr int kWheelRows = 3;
inline constexpr int kWheelFrames = kWheelRows * 16 / 8;

// Two presses of the left button on the same cell within this time are a
// double click.
inline constexpr int kDoubleClickMs = 400;

}  // namespace zl
