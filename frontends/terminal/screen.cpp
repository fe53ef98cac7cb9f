#include "frontends/terminal/screen.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "machine/cp437.h"

namespace zl {

namespace {

// The UTF-8 form of each CP437 glyph, made once.
std::string_view Cp437Utf8(uint8_t byte) {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int i = 0; i < 256; ++i) AppendUtf8(t[size_t(i)], Cp437ToUnicode(uint8_t(i)));
    return t;
  }();
  return table[byte];
}

// 6-bit DAC component to 8 bits, spreading 63 to 255.
uint32_t Expand6(uint8_t v) {
  v &= 63;
  return uint32_t(v << 2 | v >> 4);
}

uint32_t DacRgb(const DacEntry& e) { return Expand6(e.r) << 16 | Expand6(e.g) << 8 | Expand6(e.b); }

void AppendNumber(std::string& out, unsigned v) { out += std::to_string(v); }

void AppendColour(std::string& out, ColourMode mode, bool foreground, uint32_t rgb) {
  AppendSgrColour(out, mode, foreground, Rgb{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
}

uint64_t RowHash(const TermScreen& s, int row) {
  uint64_t h = 1469598103934665603ull;
  for (int c = 0; c < kTermColumns; ++c) {
    const TermCell& t = s.at(row, c);
    for (uint64_t v : {uint64_t(t.ch), uint64_t(t.fg), uint64_t(t.bg), uint64_t(t.blink)}) {
      h ^= v;
      h *= 1099511628211ull;
    }
  }
  return h;
}

}  // namespace

bool TermScreen::RowEquals(int row, const TermScreen& other, int otherRow) const {
  return std::equal(cells.begin() + row * kTermColumns, cells.begin() + (row + 1) * kTermColumns,
                    other.cells.begin() + otherRow * kTermColumns);
}

void OverlayPanel(const HelpPanel& panel, TermScreen& screen) {
  const auto& dac = DefaultPalette();
  auto rgb = [&dac](int colour) { return DacRgb(dac[kTextColourMap[size_t(colour & 15)] & 0x3F]); };
  for (int r = 0; r < panel.height; ++r) {
    const int row = panel.top + r;
    if (row < 0 || row >= screen.rows) continue;
    for (int c = 0; c < panel.width; ++c) {
      const int column = panel.left + c;
      if (column < 0 || column >= kTermColumns) continue;
      const TextCell cell = panel.at(r, c);
      screen.at(row, column) = TermCell{cell.ch, rgb(cell.attr & 15), rgb(cell.attr >> 4 & 7), false};
    }
  }
  screen.cursorShown = false;
}

int FirstRowOnView(const TermScreen& screen, const VgaState& vga, int rowsOnView, int focusRow) {
  const int spare = std::max(0, screen.rows - rowsOnView);
  if (screen.cursorShown) return std::clamp(screen.cursorRow - rowsOnView + 1, 0, spare);
  if (focusRow > 0) return std::clamp(focusRow - rowsOnView, 0, spare);
  return vga.displayStart() == 0 && vga.rowScanOffset() == 0 ? 0 : spare;
}

namespace {
void PutGrey(TermScreen& screen, int row, int column, std::string_view text) {
  const auto& dac = DefaultPalette();
  const uint32_t black = DacRgb(dac[kTextColourMap[0] & 0x3F]), grey = DacRgb(dac[kTextColourMap[7] & 0x3F]);
  for (size_t i = 0; i < text.size() && column + int(i) < kTermColumns; ++i) {
    if (column + int(i) >= 0) screen.at(row, column + int(i)) = TermCell{uint8_t(text[i]), black, grey, false};
  }
}
}  // namespace

void MarkHiddenRows(TermScreen& view, bool above, bool below) {
  // Arrows 24 and 25 of the character set.
  static constexpr std::string_view kAbove = "\x18 more ", kBelow = "\x19 more ";
  if (view.rows <= 0) return;
  if (above) PutGrey(view, 0, kTermColumns - int(kAbove.size()), kAbove);
  if (below) PutGrey(view, view.rows - 1, kTermColumns - int(kBelow.size()), kBelow);
}

void OverlayLine(TermScreen& screen, int row, std::string_view text) {
  if (row < 0 || row >= screen.rows) return;
  PutGrey(screen, row, 0, text);
}

TermScreen RowsOf(const TermScreen& screen, int first, int count) {
  TermScreen out;
  out.rows = count;
  out.cells.assign(screen.cells.begin() + ptrdiff_t(first) * kTermColumns,
                   screen.cells.begin() + ptrdiff_t(first + count) * kTermColumns);
  out.cursorShown = screen.cursorShown && screen.cursorRow >= first && screen.cursorRow < first + count;
  out.cursorRow = screen.cursorRow - first;
  out.cursorColumn = screen.cursorColumn;
  return out;
}

std::vector<PlacedLine> SmallTerminalMessage(int needColumns, int shownRows, int needRows, int columns, int rows) {
  // The sizes stay whole: "80 x 28" is one word.
  auto size = [](int c, int r) { return std::to_string(c) + "\x01x\x01" + std::to_string(r); };
  std::string text = "This program needs a terminal of at least " + size(needColumns, shownRows) + " characters";
  if (needRows < shownRows) {
    const int hidden = shownRows - needRows;
    text += " (" + size(needColumns, needRows) + " shows all but " +
            (hidden == 1 ? std::string("one row") : std::to_string(hidden) + " rows") + ")";
  }
  text += "; this one is " + size(columns, rows) + ". Please make it larger.";
  const size_t width = size_t(std::max(columns, 1));
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    // A word longer than the whole width is cut (a terminal a few columns wide).
    while (word.size() > width) {
      if (!line.empty()) lines.push_back(std::exchange(line, {}));
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (line.empty()) {
      line = word;
    } else if (line.size() + 1 + word.size() <= width) {
      line += ' ' + word;
    } else {
      lines.push_back(std::exchange(line, word));
    }
  }
  if (!line.empty()) lines.push_back(line);
  std::vector<PlacedLine> out;
  const int height = std::max(rows, 1);
  const int top = std::max(0, (height - int(lines.size())) / 2);
  for (size_t i = 0; i < lines.size() && top + int(i) < height; ++i) {
    std::string& l = lines[i];
    std::replace(l.begin(), l.end(), '\x01', ' ');
    out.push_back({top + int(i) + 1, std::max(0, (int(width) - int(l.size())) / 2) + 1, l});
  }
  return out;
}

std::string TerminalTitle(std::string_view title) {
  std::string out;
  while (!title.empty() && out.size() < 200) {
    size_t used = 1;
    const std::optional<char32_t> cp = DecodeUtf8(title, used);
    const std::string_view bytes = title.substr(0, std::max<size_t>(used, 1));
    title.remove_prefix(std::max<size_t>(used, 1));
    if (!cp || *cp < 0x20 || (*cp >= 0x7F && *cp < 0xA0)) {
      out += '?';
    } else {
      out += bytes;
    }
  }
  return out;
}

TermScreen BuildScreen(const TextPage& page, const VgaState& vga, int rows) {
  TermScreen s;
  s.rows = rows;
  s.cells.assign(size_t(rows) * kTermColumns, TermCell{});
  const int height = vga.displayHeight();
  const int cell = vga.cellHeight();
  if (rows <= 0 || height <= 0 || cell <= 0) return s;

  std::array<uint32_t, 16> colour{};
  for (size_t i = 0; i < 16; ++i) colour[i] = DacRgb(vga.dac[vga.attrPalette[i] & 0x3F]);
  const bool blinkMode = vga.blinkEnabled();

  // Text rows the display shows (a partly shown last row counts), at most
  // what the terminal gives us.
  const int shownRows = std::min(rows, (height + cell - 1) / cell);
  std::vector<int> pageRow(static_cast<size_t>(shownRows));
  for (int r = 0; r < shownRows; ++r) {
    const int line = vga.rowScanOffset() + (2 * r + 1) * height / (2 * shownRows);
    pageRow[size_t(r)] = line / cell;
  }
  const int64_t start = vga.displayStart();
  const int64_t stride = std::max(1, vga.rowCells());
  for (int r = 0; r < shownRows; ++r) {
    const int64_t base = start + int64_t(pageRow[size_t(r)]) * stride;
    for (int c = 0; c < kTermColumns; ++c) {
      const TextCell t = page.Cell(base + c);
      TermCell& out = s.at(r, c);
      out.fg = colour[t.attr & 15];
      out.bg = colour[blinkMode ? (t.attr >> 4 & 7) : (t.attr >> 4)];
      out.blink = blinkMode && (t.attr & 0x80) != 0;
      out.ch = t.ch;
      // Blank glyphs, and glyphs drawn in their own background, show only
      // the background: one form for all of them keeps the output small.
      if (t.ch == 0 || t.ch == 32 || t.ch == 255 || out.fg == out.bg) {
        out.ch = ' ';
        out.fg = 0;
        out.blink = false;
      }
    }
  }

  if (!vga.cursorOff() && vga.cursorFirstLine() <= vga.cursorLastLine() && vga.cursorFirstLine() < cell) {
    const int64_t rel = int64_t(vga.cursorLocation()) - start;
    if (rel >= 0) {
      const int wantRow = int(rel / stride);
      for (int r = 0; r < shownRows; ++r) {
        if (pageRow[size_t(r)] == wantRow && rel % stride < kTermColumns) {
          s.cursorShown = true;
          s.cursorRow = r;
          s.cursorColumn = int(rel % stride);
          break;
        }
      }
    }
  }
  return s;
}

int DetectScroll(const TermScreen& shown, const std::vector<bool>& known, const TermScreen& next) {
  const int n = next.rows;
  if (shown.rows != n || n < 2 || known.size() != size_t(n)) return 0;
  std::vector<uint64_t> hs(static_cast<size_t>(n)), hn(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    hs[size_t(i)] = RowHash(shown, i);
    hn[size_t(i)] = RowHash(next, i);
  }
  // Rows that would have to be drawn if the terminal's rows moved by k.
  auto cost = [&](int k) {
    int redraw = 0;
    for (int i = 0; i < n; ++i) {
      const int j = i + k;
      const bool same = j >= 0 && j < n && known[size_t(j)] && hn[size_t(i)] == hs[size_t(j)] &&
                        next.RowEquals(i, shown, j);
      redraw += same ? 0 : 1;
    }
    return redraw;
  };
  int best = cost(0), bestK = 0;
  if (best == 0) return 0;
  for (int d = 1; d < n; ++d) {
    for (int k : {d, -d}) {
      const int c = cost(k);
      if (c < best) {
        best = c;
        bestK = k;
      }
    }
  }
  return bestK;
}

void ScreenWriter::Invalidate() {
  shown_ = TermScreen{};
  known_.clear();
  pen_.reset();
  curRow_ = curColumn_ = -1;
  cursorVisible_.reset();
}

void ScreenWriter::SetOrigin(int row, int column) {
  originRow_ = std::max(0, row);
  originColumn_ = std::max(0, column);
  Invalidate();
}

void ScreenWriter::MoveTo(int row, int column, std::string& out) {
  if (row == curRow_ && column == curColumn_) return;
  out += "\x1b[";
  AppendNumber(out, unsigned(originRow_ + row + 1));
  if (originColumn_ + column != 0) {
    out += ';';
    AppendNumber(out, unsigned(originColumn_ + column + 1));
  }
  out += 'H';
  curRow_ = row;
  curColumn_ = column;
}

void ScreenWriter::SetPen(const TermCell& c, std::string& out) {
  // A space shows only its background; its foreground and blink can stay.
  const bool space = c.ch == ' ';
  std::string sgr;
  auto add = [&](auto&& f) {
    if (!sgr.empty()) sgr += ';';
    f();
  };
  if (!pen_) {
    sgr = "0";
    if (c.blink && !space) sgr += ";5";
    add([&] { AppendColour(sgr, mode_, true, c.fg); });
    add([&] { AppendColour(sgr, mode_, false, c.bg); });
    pen_ = c;
    if (space) pen_->blink = false;
  } else {
    if (!space && pen_->blink != c.blink) add([&] { sgr += c.blink ? "5" : "25"; });
    if (!space && pen_->fg != c.fg) add([&] { AppendColour(sgr, mode_, true, c.fg); });
    if (pen_->bg != c.bg) add([&] { AppendColour(sgr, mode_, false, c.bg); });
    if (!space) {
      pen_->fg = c.fg;
      pen_->blink = c.blink;
    }
    pen_->bg = c.bg;
  }
  if (!sgr.empty()) {
    out += "\x1b[";
    out += sgr;
    out += 'm';
  }
}

void ScreenWriter::ScrollBy(int k, int rows, std::string& out) {
  // Lines scrolled in take the current background in most terminals: reset
  // the pen first, and draw those lines afresh afterwards.
  const unsigned top = unsigned(originRow_ + 1), bottom = unsigned(originRow_ + rows);
  out += "\x1b[0m\x1b[";
  AppendNumber(out, top);
  out += ';';
  AppendNumber(out, bottom);
  out += 'r';
  // A line feed on the region's bottom line scrolls it up; a reverse index
  // on its top line scrolls it down.
  out += "\x1b[";
  AppendNumber(out, k > 0 ? bottom : top);
  out += 'H';
  if (k > 0) {
    out.append(size_t(k), '\n');
  } else {
    for (int i = 0; i < -k; ++i) out += "\x1bM";
  }
  out += "\x1b[r";
  pen_.reset();
  curRow_ = curColumn_ = -1;

  TermScreen moved = shown_;
  std::vector<bool> known(size_t(rows), false);
  for (int i = 0; i < rows; ++i) {
    const int j = i + k;
    if (j < 0 || j >= rows) continue;
    std::copy(shown_.cells.begin() + j * kTermColumns, shown_.cells.begin() + (j + 1) * kTermColumns,
              moved.cells.begin() + i * kTermColumns);
    known[size_t(i)] = known_[size_t(j)];
  }
  shown_ = std::move(moved);
  known_ = std::move(known);
  rowsScrolled_ += uint64_t(k > 0 ? k : -k);
}

void ScreenWriter::Update(const TermScreen& next, std::string& out) {
  if (shown_.rows != next.rows || known_.size() != size_t(next.rows)) {
    shown_ = next;
    known_.assign(size_t(next.rows), false);
  }
  bool changes = false;
  for (int r = 0; r < next.rows && !changes; ++r) changes = !known_[size_t(r)] || !next.RowEquals(r, shown_, r);

  if (changes) {
    if (cursorVisible_.value_or(true)) {
      out += "\x1b[?25l";
      cursorVisible_ = false;
    }
    if (const int k = DetectScroll(shown_, known_, next); k != 0) ScrollBy(k, next.rows, out);

    for (int r = 0; r < next.rows; ++r) {
      const bool whole = !known_[size_t(r)];
      if (!whole && next.RowEquals(r, shown_, r)) continue;
      for (int c = 0; c < kTermColumns; ++c) {
        const TermCell& want = next.at(r, c);
        if (!whole && shown_.at(r, c) == want) continue;
        // A short gap of unchanged cells costs less written over than
        // jumped over with a cursor move.
        if (curRow_ == r && curColumn_ >= 0 && c > curColumn_ && c - curColumn_ <= 3) {
          for (int g = curColumn_; g < c; ++g) {
            SetPen(next.at(r, g), out);
            out += Cp437Utf8(next.at(r, g).ch);
          }
          curColumn_ = c;
        }
        MoveTo(r, c, out);
        SetPen(want, out);
        out += Cp437Utf8(want.ch);
        shown_.at(r, c) = want;
        // Autowrap is off: in the last column the cursor stays put.
        curColumn_ = c + 1 < kTermColumns ? c + 1 : -1;
        if (curColumn_ < 0) curRow_ = -1;
      }
      known_[size_t(r)] = true;
    }
  }

  if (next.cursorShown) {
    if (changes || !shown_.cursorShown || shown_.cursorRow != next.cursorRow ||
        shown_.cursorColumn != next.cursorColumn || cursorVisible_ != true) {
      MoveTo(next.cursorRow, next.cursorColumn, out);
      if (cursorVisible_ != true) out += "\x1b[?25h";
      cursorVisible_ = true;
    }
  } else if (cursorVisible_ != false) {
    out += "\x1b[?25l";
    cursorVisible_ = false;
  }
  shown_.cursorShown = next.cursorShown;
  shown_.cursorRow = next.cursorRow;
  shown_.cursorColumn = next.cursorColumn;
}

}  // namespace zl
