// Packed screens: a byte stream of colour codes, row skips, runs and literal
// characters that the programs decode straight into text memory.
//
//   code     operands  effect
//   0-15               foreground := code (attribute bits 0-3)
//   16-23              background := code - 16 (bits 4-6)
//   24                 row start += 1 row; output position := row start
//   25       n         n + 1 spaces in the current attribute
//   26       n, c      n + 1 copies of byte c (any byte) in the current attribute
//   27                 toggle blink (bit 7)
//   28-31              ignored
//   32-255             one cell: this character in the current attribute
//
// The decoder starts each stream with attribute 0 at row 1, column 1; the
// output position runs on past column 80 into the next row by itself, and
// cells the stream does not reach keep what they held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/datac/ansi.h"

namespace zl::datac {

struct PackOptions {
  int firstRow = 1, lastRow = 0;         // rows to encode; lastRow 0 = the last row
  int firstColumn = 1, lastColumn = 80;  // columns to encode
  // Cells with this character are treated as never drawn.
  std::optional<uint8_t> transparent;
  // What an undrawn cell before the last drawn cell of its row is written as
  // (the stream cannot skip it); with `strict` such a cell is an error.
  Cell gapFill{32, 0, true};
  bool strict = false;
  // Blank characters (0, 32, 255) may take any foreground colour.
  bool looseBlanks = false;
  // Exact length of the output; the stream is padded to it.
  std::optional<std::size_t> size;
  // Pad with a repeat of the current foreground code instead of code 28.
  bool padWithColour = false;
};

// Encodes the drawn cells of `canvas`: rows without drawn cells and the
// undrawn cells after the last drawn cell of each row are left untouched,
// everything else is written exactly (the size is the smallest this code set
// allows). Throws DataError naming `fileName` when `strict` finds a gap or
// the stream does not fit `size`.
std::vector<uint8_t> EncodePacked(const Canvas& canvas, const PackOptions& options, const std::string& fileName);

// What decoding a stream does to an 80-column page of `rows` rows (cells the
// stream does not reach keep the values of `page`); cells past the page are
// dropped. Used to check every encoding before it is written out.
void DecodePacked(const std::vector<uint8_t>& stream, std::vector<Cell>& page);

}  // namespace zl::datac
