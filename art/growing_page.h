// A text page that grows downwards as it is written: the same 80-cell rows
// and cell numbering as the text memory ((row - 1) * 80 + (column - 1)),
// without its 16384-cell end, up to a bound on the rows. Export draws whole
// files onto it; the viewer itself only ever draws into the text memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "machine/machine.h"

namespace zl::viewer {

class GrowingPage {
 public:
  explicit GrowingPage(int64_t maxRows) : maxCells_(maxRows * kTextColumns) {}

  // Writes outside rows 1 to maxRows have no effect; reads outside what was
  // written give 0, as unwritten text memory does.
  void SetCell(int64_t cell, TextCell c) {
    if (cell < 0 || cell >= maxCells_) return;
    if (size_t(cell) >= cells_.size()) Grow(cell);
    cells_[size_t(cell)] = c;
  }
  TextCell Cell(int64_t cell) const {
    return cell >= 0 && size_t(cell) < cells_.size() ? cells_[size_t(cell)] : TextCell{};
  }
  TextCell At(int column, int64_t row) const { return Cell((row - 1) * kTextColumns + (column - 1)); }

  int64_t maxRows() const { return maxCells_ / kTextColumns; }
  // Rows that hold written cells, whole rows (the last one padded with 0).
  int64_t rows() const { return int64_t(cells_.size()) / kTextColumns; }
  const std::vector<TextCell>& cells() const { return cells_; }
  // Hands the cells over, leaving the page empty.
  std::vector<TextCell> TakeCells() { return std::move(cells_); }

 private:
  void Grow(int64_t cell) {
    const size_t rowsNeeded = size_t(cell / kTextColumns + 1);
    // Doubling keeps a tall page's growth linear overall.
    if (rowsNeeded * kTextColumns > cells_.capacity())
      cells_.reserve(std::max(rowsNeeded * kTextColumns, cells_.capacity() * 2));
    cells_.resize(rowsNeeded * kTextColumns);
  }

  int64_t maxCells_;
  std::vector<TextCell> cells_;
};

}  // namespace zl::viewer
