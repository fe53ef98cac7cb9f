#include "tools/datac/packed.h"

#include <algorithm>

#include "tools/datac/error.h"

namespace zl::datac {

namespace {

constexpr uint8_t kNextRow = 24, kSpaces = 25, kRun = 26, kBlink = 27, kIgnored = 28;
constexpr int kMaxRun = 256;

bool IsBlank(uint8_t ch) { return ch == 0 || ch == 32 || ch == 255; }

struct Target {
  uint8_t ch;
  uint8_t attr;
};

// Appends the codes that write `cells` in order, starting from attribute
// `attr` (updated). Attribute fields are set only when a cell needs a value
// other than the current one, and each field costs one code whatever the
// others do, so this lazy choice is the cheapest; with loose blanks a blank
// keeps the current foreground. Runs of equal cells are then as long as the
// codes allow.
void EncodeCells(const std::vector<Cell>& cells, bool looseBlanks, uint8_t& attr, std::vector<uint8_t>& out) {
  auto wanted = [&](const Cell& c, uint8_t current) {
    if (looseBlanks && IsBlank(c.ch)) return uint8_t((c.attr & 0xF0) | (current & 0x0F));
    return c.attr;
  };
  std::size_t i = 0;
  while (i < cells.size()) {
    const uint8_t target = wanted(cells[i], attr);
    if ((target & 0x0F) != (attr & 0x0F)) out.push_back(target & 0x0F);
    if ((target & 0x70) != (attr & 0x70)) out.push_back(uint8_t(16 + (target >> 4 & 7)));
    if ((target & 0x80) != (attr & 0x80)) out.push_back(kBlink);
    attr = target;
    const uint8_t ch = cells[i].ch;
    std::size_t j = i + 1;
    while (j < cells.size() && j - i < kMaxRun && cells[j].ch == ch && wanted(cells[j], attr) == attr) ++j;
    const std::size_t n = j - i;
    if (ch == 32 && n >= 2) {
      out.insert(out.end(), {kSpaces, uint8_t(n - 1)});
    } else if (ch >= 32 && n <= 3) {
      out.insert(out.end(), n, ch);
    } else {
      out.insert(out.end(), {kRun, uint8_t(n - 1), ch});
    }
    i = j;
  }
}

}  // namespace

void DecodePacked(const std::vector<uint8_t>& stream, std::vector<Cell>& page) {
  uint8_t attr = 0;
  std::size_t rowStart = 0, pos = 0;
  auto store = [&](uint8_t ch) {
    if (pos < page.size()) page[pos] = Cell{ch, attr, page[pos].drawn};
    ++pos;
  };
  for (std::size_t i = 0; i < stream.size();) {
    const uint8_t b = stream[i++];
    if (b >= 32) {
      store(b);
    } else if (b <= 15) {
      attr = uint8_t((attr & 0xF0) | b);
    } else if (b <= 23) {
      attr = uint8_t((attr & 0x8F) | (b - 16) << 4);
    } else if (b == kNextRow) {
      rowStart += kColumns;
      pos = rowStart;
    } else if (b == kSpaces) {
      if (i >= stream.size()) return;
      const int n = stream[i++] + 1;
      for (int k = 0; k < n; ++k) store(32);
    } else if (b == kRun) {
      if (i + 1 >= stream.size()) return;
      const int n = stream[i++] + 1;
      const uint8_t ch = stream[i++];
      for (int k = 0; k < n; ++k) store(ch);
    } else if (b == kBlink) {
      attr ^= 0x80;
    }
  }
}

std::vector<uint8_t> EncodePacked(const Canvas& canvas, const PackOptions& options, const std::string& fileName) {
  const int lastRow = options.lastRow == 0 ? canvas.rows() : options.lastRow;
  auto drawn = [&](int c, int r) {
    const Cell& cell = canvas.at(c, r);
    return cell.drawn && r >= options.firstRow && r <= lastRow && c >= options.firstColumn &&
           c <= options.lastColumn && !(options.transparent && cell.ch == *options.transparent);
  };

  // Each row is written from column 1 up to its last drawn cell. A row that
  // ends in column 80 leaves the output position at the start of the next
  // row, so consecutive rows joined that way form one stream of cells and a
  // run may cross from one into the next.
  struct Group {
    int firstRow;
    std::vector<Cell> cells;
  };
  std::vector<Group> groups;
  std::vector<int> lastDrawn(std::size_t(canvas.rows()) + 1, 0);
  bool previousFull = false;
  for (int r = 1; r <= canvas.rows(); ++r) {
    int last = 0;
    for (int c = kColumns; c >= 1 && last == 0; --c) {
      if (drawn(c, r)) last = c;
    }
    lastDrawn[std::size_t(r)] = last;
    if (last == 0) {
      previousFull = false;
      continue;
    }
    if (!previousFull) groups.push_back(Group{r, {}});
    for (int c = 1; c <= last; ++c) {
      if (drawn(c, r)) {
        groups.back().cells.push_back(canvas.at(c, r));
      } else if (options.strict) {
        throw DataError(fileName, 0, 0,
                        "cell at column " + std::to_string(c) + ", row " + std::to_string(r) +
                            " is not drawn but lies before drawn cells of its row; a packed screen can leave "
                            "only the end of a row untouched");
      } else {
        groups.back().cells.push_back(options.gapFill);
      }
    }
    previousFull = last == kColumns;
  }

  // Code 24 steps from the row start of the last code 24 (not from the
  // output position), so reaching a group takes as many codes as rows lie
  // between its first row and the previous group's first row.
  std::vector<uint8_t> out;
  uint8_t attr = 0;
  int rowStart = 1;
  for (const Group& g : groups) {
    out.insert(out.end(), std::size_t(g.firstRow - rowStart), kNextRow);
    rowStart = g.firstRow;
    EncodeCells(g.cells, options.looseBlanks, attr, out);
  }

  // Check the stream against the picture over two different backgrounds:
  // drawn cells must come out as drawn, the rest must not be touched.
  for (uint8_t under : {uint8_t{0x00}, uint8_t{0xFF}}) {
    std::vector<Cell> page(std::size_t(canvas.rows()) * kColumns + kMaxRun, Cell{under, under, false});
    DecodePacked(out, page);
    for (int r = 1; r <= canvas.rows(); ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        const Cell& got = page[std::size_t(r - 1) * kColumns + std::size_t(c - 1)];
        const bool gap = !drawn(c, r) && c < lastDrawn[std::size_t(r)];
        const Cell& want = gap ? options.gapFill : canvas.at(c, r);
        bool ok;
        if (!gap && !drawn(c, r)) {
          ok = got.ch == under && got.attr == under;
        } else if (options.looseBlanks && IsBlank(want.ch)) {
          ok = got.ch == want.ch && (got.attr & 0xF0) == (want.attr & 0xF0);
        } else {
          ok = got.ch == want.ch && got.attr == want.attr;
        }
        if (!ok) {
          throw std::logic_error("packed encoding does not decode to the picture at column " + std::to_string(c) +
                                 ", row " + std::to_string(r));
        }
      }
    }
    for (std::size_t k = std::size_t(canvas.rows()) * kColumns; k < page.size(); ++k) {
      if (page[k].ch != under || page[k].attr != under) throw std::logic_error("packed encoding writes past the picture");
    }
  }

  if (options.size) {
    if (out.size() > *options.size) {
      throw DataError(fileName, 0, 0,
                      "the packed screen takes " + std::to_string(out.size()) + " bytes, more than the " +
                          std::to_string(*options.size) + " bytes asked for");
    }
    out.resize(*options.size, options.padWithColour ? uint8_t(attr & 0x0F) : kIgnored);
  }
  return out;
}

}  // namespace zl::datac
