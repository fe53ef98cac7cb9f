// Drawing an ANSI art file onto a grid of 80 x N text cells, the way the file
// shows on an 80-column colour text screen.
//
// Input: code page 437 bytes. Handled:
//   CR, LF                      column 1 / next row (colours stay)
//   ESC[r;cH, ESC[r;cf          cursor position (1-based, missing or 0 = 1)
//   ESC[nA B C D                cursor up, down, forward, back (n missing = 1)
//   ESC[nJ                      0: cursor to end, 1: start to cursor,
//                               2: whole grid and cursor home
//   ESC[nK                      0: cursor to end of row, 1: row start to
//                               cursor, 2: whole row
//   ESC[...m                    0 reset (grey on black), 1 bright, 5 blink,
//                               7 reverse, 30-37 foreground, 40-47 background
//   ESC[s, ESC[u                save and restore the cursor
//   ESC[?7h                     line wrap on (always on: accepted and ignored)
//   any other byte but TAB      drawn as a character; after column 80 the
//                               cursor wraps to column 1 of the next row
// A SAUCE record (with its comment block) and everything from the first
// end-of-file byte 26 on are not drawn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zl::datac {

inline constexpr int kColumns = 80;
inline constexpr int kSauceSize = 128;

struct Cell {
  uint8_t ch = 32;
  uint8_t attr = 0;
  // Whether the file put anything in this cell (a character or a clear).
  bool drawn = false;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// 80 x rows cells, row-major; cell (column c, row r), 1-based, is at
// (r - 1) * 80 + (c - 1).
class Canvas {
 public:
  explicit Canvas(int rows) : rows_(rows), cells_(std::size_t(rows) * kColumns) {}

  int rows() const { return rows_; }
  Cell& at(int column, int row) { return cells_[Index(column, row)]; }
  const Cell& at(int column, int row) const { return cells_[Index(column, row)]; }
  const std::vector<Cell>& cells() const { return cells_; }

 private:
  static std::size_t Index(int column, int row) { return std::size_t(row - 1) * kColumns + std::size_t(column - 1); }
  int rows_;
  std::vector<Cell> cells_;
};

// An ANSI file cut into the part that is drawn and its SAUCE record.
struct AnsiSource {
  std::vector<uint8_t> art;                              // up to the first byte 26
  std::optional<std::array<uint8_t, kSauceSize>> sauce;  // the record, if the file ends with one
};

// Splits off a trailing SAUCE record (the last 128 bytes, starting "SAUCE00")
// and its comment block, then cuts the rest at the first end-of-file byte 26.
AnsiSource SplitAnsiFile(std::span<const uint8_t> file);

// Draws `art` onto a grid of `rows` rows. Throws DataError (naming `fileName`
// and the line and column of the offending byte) for a character drawn
// outside the grid, an unknown or unfinished escape sequence, or a TAB.
Canvas DrawAnsi(std::span<const uint8_t> art, int rows, const std::string& fileName);

}  // namespace zl::datac
