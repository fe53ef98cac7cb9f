#include "export/export.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "console/console.h"
#include "display/display.h"
#include "machine/cp437.h"
#include "machine/virtual_host.h"
#include "render/text_rows.h"
#include "files/archive.h"
#include "art/binary_art.h"
#include "art/console_ansi.h"
#include "export/animation.h"
#include "viewer/file_display.h"

namespace zl::viewer {
namespace {

constexpr int kPageRows = (kTextPageCells + kTextColumns - 1) / kTextColumns;  // 205

std::string Lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}

std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(path.substr(dot));
}

bool IsBlankGlyph(uint8_t ch) { return ch == 0 || ch == 32 || ch == 255; }

TextCell CellAt(std::span<const TextCell> cells, int64_t index) {
  return index >= 0 && size_t(index) < cells.size() ? cells[size_t(index)] : TextCell{};
}

// Text cells a row at a time for the .txt and .ans writers: 80-column
// cells, or a document at its width with its glyphs as bytes and its 24-bit
// colours as their nearest palette entries. Row(r) fills and returns a
// buffer of width() cells.
class SpanCells {
 public:
  explicit SpanCells(std::span<const TextCell> cells) : cells_(cells) {}
  int width() const { return kTextColumns; }
  const TextCell* Row(int64_t row) {
    for (int c = 0; c < kTextColumns; ++c) row_[size_t(c)] = CellAt(cells_, row * kTextColumns + c);
    return row_.data();
  }

 private:
  std::span<const TextCell> cells_;
  std::array<TextCell, kTextColumns> row_{};
};

class DocumentCells {
 public:
  explicit DocumentCells(const ArtDocument& doc) : doc_(doc), row_(size_t(doc.width())) {}
  int width() const { return doc_.width(); }
  const TextCell* Row(int64_t row) {
    if (row >= doc_.rows()) {
      std::fill(row_.begin(), row_.end(), TextCell{});
      return row_.data();
    }
    const auto cells = doc_.Row(row);
    if (!doc_.usesDirectColour()) {
      for (size_t c = 0; c < cells.size(); ++c)
        row_[c] = TextCell{uint8_t(cells[c].glyph), uint8_t(cells[c].fg.index() | cells[c].bg.index() << 4)};
      return row_.data();
    }
    for (size_t c = 0; c < cells.size(); ++c) row_[c] = doc_.TextOf(cells[c]);
    return row_.data();
  }

 private:
  const ArtDocument& doc_;
  std::vector<TextCell> row_;
};

}  // namespace

ExportMachine::ExportMachine() { console.StartConsole(); }

std::optional<ExportFormat> FormatOfName(std::string_view name) {
  if (name == "png") return ExportFormat::kPng;
  if (name == "txt") return ExportFormat::kTxt;
  if (name == "ans") return ExportFormat::kAns;
  if (name == "bin") return ExportFormat::kBin;
  if (name == "xb") return ExportFormat::kXb;
  if (name == "webp") return ExportFormat::kWebp;
  if (name == "gif") return ExportFormat::kGif;
  return std::nullopt;
}

std::optional<ExportFormat> FormatOfPath(const std::string& path) {
  const std::string ext = Extension(path);
  return ext.empty() ? std::nullopt : FormatOfName(std::string_view(ext).substr(1));
}

std::string_view ExtensionOf(ExportFormat format) {
  switch (format) {
    case ExportFormat::kBin: return ".bin";
    case ExportFormat::kTxt: return ".txt";
    case ExportFormat::kAns: return ".ans";
    case ExportFormat::kPng: return ".png";
    case ExportFormat::kXb: return ".xb";
    case ExportFormat::kWebp: return ".webp";
    case ExportFormat::kGif: return ".gif";
  }
  return {};
}

PictureStyle ResolveStyle(const ExportOptions& options, const Sauce* sauce) {
  PictureStyle style;
  // The record's hints count only for text art (character and binary text).
  if (options.sauce && sauce && (sauce->dataType == 1 || sauce->dataType == 5)) {
    style.ice = sauce->iceColours();
    if (sauce->letterSpacing() == LetterSpacing::kEight) style.cellWidth = 8;
    if (sauce->letterSpacing() == LetterSpacing::kNine) style.cellWidth = 9;
    style.aspect = sauce->aspectRatio() == AspectRatio::kStretch;
    style.font = FontOfSauceName(sauce->fontName);
  }
  if (options.cellWidth) style.cellWidth = *options.cellWidth;
  if (options.ice) style.ice = true;
  if (options.aspect) style.aspect = true;
  if (options.font) style.font = *options.font;
  return style;
}

ExportDrawing DrawDocument(ReadFile& file, bool full, int width, TextKind kind) {
  ExportMachine x;
  ConsoleAnsi ansiConsole(x.console);
  ExportDrawing out;
  if (!full) {
    AnsiInterpreter ansi(x.m.page, ansiConsole);
    x.m.page.Fill(0);
    ResetForFile(ansi, ansiConsole);
    DrawText(file, ansi);
    out.rows = LastDrawnRow(x.m.page, ansi.lineCount());
    out.document.SetRows(out.rows);
    for (int64_t i = 0; i < out.rows * kTextColumns; ++i) out.document.SetCell(i, x.m.page.Cell(i));
    out.memory = x.m.page;
    return out;
  }
  out.document = ArtDocument(width, kFullPageRows);
  out.cut = !DrawWholeFile(file, out.document, ansiConsole, kind);
  out.rows = out.document.rows();
  return out;
}

ExportDrawing DrawFile(ReadFile& file, bool full) {
  ExportDrawing out = DrawDocument(file, full);
  if (out.memory) {
    out.cells.resize(size_t(out.rows) * kTextColumns);
    for (size_t i = 0; i < out.cells.size(); ++i) out.cells[i] = out.memory->Cell(int64_t(i));
    return out;
  }
  out.cells.reserve(out.document.cells().size());
  for (const ArtCell& c : out.document.cells()) out.cells.push_back(out.document.TextOf(c));
  return out;
}

std::unique_ptr<ReadFile> OpenExportFile(FileSystem& fs, const std::string& path, std::string& error) {
  // A real file of the name wins; otherwise the path may go through an
  // archive as through a folder.
  if (auto file = OpenRegularFile(path, &error)) return file;
  std::string notice;
  if (auto file = fs.Open(path, &notice)) return file;
  // The file system takes ".." only up to a drive's root; the host path
  // from the root goes anywhere.
  if (notice.empty() && !path.empty() && path[0] != '/') {
    if (auto file = fs.Open(HostAbsolute(path), &notice)) return file;
  }
  if (!notice.empty()) error = notice;
  return nullptr;
}

std::unique_ptr<ReadFile> OpenExportInput(FileSystem& fs, const std::string& path, std::string& error) {
  std::unique_ptr<ReadFile> file = OpenExportFile(fs, path, error);
  if (!file) return nullptr;
  const std::string name = std::filesystem::path(path).filename().string();
  // An archive is never drawn as a picture of its bytes: it is refused, with
  // the reason it cannot be browsed when it has one.
  const auto format = IsArtOrMusicName(name) ? std::nullopt : Archive::Recognise(*file);
  if (format) {
    std::shared_ptr<ReadFile> bytes = std::move(file);
    const auto archive = Archive::Open(bytes);
    error = "a " + *format + " archive, not art";
    if (!archive) {
      error += ": cannot be read as an archive";
    } else if (!archive->refusal().empty()) {
      error += ": " + archive->refusal();
    } else {
      error += ": export its entries by their paths (" + path + "/NAME) or with -o DIR";
    }
    return nullptr;
  }
  if (!file->Seek(0)) {
    error = std::strerror(errno);
    return nullptr;
  }
  return file;
}

std::string HostAbsolute(const std::string& path) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

namespace {

template <class Cells>
std::string TextOfCells(Cells cells, int64_t rows) {
  std::string text;
  const int width = cells.width();
  for (int64_t r = 0; r < rows; ++r) {
    const TextCell* row = cells.Row(r);
    int end = width;
    while (end > 0 && IsBlankGlyph(row[end - 1].ch)) --end;
    for (int c = 0; c < end; ++c) AppendUtf8(text, Cp437ToUnicode(row[c].ch));
    text.push_back('\n');
  }
  return text;
}

// PC colour numbers to ANSI colour numbers (the same table both ways).
constexpr std::array<char, 8> kAnsiColour = {'0', '4', '2', '6', '1', '5', '3', '7'};

// The SGR sequence that takes the attribute from `from` (when known) to
// `to`: only the codes that change, or a reset first when the intensity or
// blink has to go (SGR has no code here that clears them alone).
void AppendSgr(std::string& out, std::optional<uint8_t> from, uint8_t to) {
  std::string codes;
  auto add = [&codes](std::string code) {
    if (!codes.empty()) codes += ';';
    codes += code;
  };
  uint8_t base;
  if (!from || ((*from & 0x08) && !(to & 0x08)) || ((*from & 0x80) && !(to & 0x80))) {
    add("0");
    base = 0x07;
  } else {
    base = *from;
  }
  if ((to & 0x08) && !(base & 0x08)) add("1");
  if ((to & 0x80) && !(base & 0x80)) add("5");
  if ((to & 0x07) != (base & 0x07)) add(std::string{'3', kAnsiColour[to & 7]});
  if ((to & 0x70) != (base & 0x70)) add(std::string{'4', kAnsiColour[to >> 4 & 7]});
  out += "\x1b[" + codes + "m";
}

template <class Cells>
std::string AnsiOfCells(Cells cells, int64_t rows) {
  // A cell that shows nothing: a blank glyph on a black background without
  // bit 7 (which is a bright background in iCE colours).
  auto empty = [](TextCell c) { return IsBlankGlyph(c.ch) && (c.attr & 0xF0) == 0; };
  std::string out;
  // The attribute the reading interpreter holds: 7 on 0 at the start. A CR
  // LF that begins a piece in the reader (an empty row) goes through the
  // interpreter and sets the background to black, so after one the next
  // change is written in full.
  std::optional<uint8_t> current = 0x07;
  const int width = cells.width();
  // The reader takes at most 255 bytes between a space, an "m" and a line
  // end; where a run of other bytes would grow past that (a row wider than
  // 80 columns can hold one), an SGR that changes nothing (the foreground
  // it already has) ends it.
  constexpr size_t kLongestRun = 240;
  size_t runStart = 0;
  auto noChange = [&current] { return std::string("\x1b[3") + kAnsiColour[*current & 7] + "m"; };
  for (int64_t r = 0; r < rows; ++r) {
    const TextCell* row = cells.Row(r);
    int end = width;
    while (end > 0 && empty(row[end - 1])) --end;
    for (int c = 0; c < end; ++c) {
      const TextCell cell = row[c];
      if (empty(cell)) {
        // Any foreground will do for a blank on black.
        if (!current || (*current & 0xF0) != 0) {
          const uint8_t to = current ? uint8_t(*current & 0x0F) : 0x07;
          AppendSgr(out, current, to);
          current = to;
        }
        out.push_back(' ');
        runStart = out.size();
        continue;
      }
      if (!current || cell.attr != *current) {
        AppendSgr(out, current, cell.attr);
        current = cell.attr;
        runStart = out.size();
      } else if (out.size() - runStart >= kLongestRun) {
        out += noChange();
        runStart = out.size();
      }
      out.push_back(char(cell.ch));
      if (cell.ch == 'm') runStart = out.size();
    }
    if (end < width) {
      out += "\r\n";
      runStart = out.size();
      if (end == 0) current.reset();
    } else if (const char last = out.back(); last != ' ' && last != 'm') {
      // A row that fills the width has no line end: the run ends here.
      out += noChange();
      runStart = out.size();
    }
  }
  return out;
}

// A SAUCE record for a file written from a document: the art's size and
// the types given, the document's own record's text fields and flags when
// it has one. For character data (an .ans) TInfo1 and TInfo2 give the width
// and rows; for XBin, which says its own size, they are 0.
std::string SauceFor(const ArtDocument& doc, int64_t rows, size_t artSize, uint8_t dataType, uint8_t fileType) {
  std::array<uint8_t, kSauceRecordSize> r{};
  if (doc.sauce) {
    r = doc.sauce->raw;
  } else {
    std::memcpy(r.data(), "SAUCE00", 7);
    std::memset(r.data() + 7, ' ', 83);  // title, author, group, date
  }
  auto le = [&r](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) r[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  le(90, uint32_t(std::min<size_t>(artSize, UINT32_MAX)), 4);
  r[94] = dataType;
  r[95] = fileType;
  const bool character = dataType == 1;
  le(96, character ? uint32_t(doc.width()) : 0, 2);
  le(98, character ? uint32_t(std::min<int64_t>(rows, 65535)) : 0, 2);
  r[104] = 0;  // no comment block follows
  return std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

}  // namespace

std::string CellsText(std::span<const TextCell> cells, int64_t rows) { return TextOfCells(SpanCells(cells), rows); }
std::string CellsText(const ArtDocument& doc, int64_t rows) { return TextOfCells(DocumentCells(doc), rows); }

std::string CellsAnsi(std::span<const TextCell> cells, int64_t rows) { return AnsiOfCells(SpanCells(cells), rows); }
std::string CellsAnsi(const ArtDocument& doc, int64_t rows) {
  std::string out = AnsiOfCells(DocumentCells(doc), rows);
  if (doc.width() != kTextColumns) {
    const size_t artSize = out.size();
    out += '\x1a';
    out += SauceFor(doc, rows, artSize, 1, 1);  // character data, ANSI
  }
  return out;
}

// --- Pictures ---------------------------------------------------------------

namespace {

// The display state a picture is drawn from: the mode's state with the
// chosen font loaded, the standard colours, and blink off for iCE colours.
struct PictureState {
  VirtualHost host{{1, "viewer: the export waited for a key"}};
  Machine m{host};
  std::array<Rgb, 16> colours{};

  explicit PictureState(const PictureStyle& style) {
    Display display(m);
    const FontGlyphs font = GlyphsOf(style.font);
    display.LoadFont(font.bytes.data(), uint8_t(font.height));
    display.SetDacEntry(2, 0, 42, 0);
    display.SetDacEntry(4, 42, 0, 0);
    display.SetDacEntry(5, 42, 0, 42);
    if (style.ice) m.vga.attrModeControl = uint8_t(m.vga.attrModeControl & ~0x08);
    colours = TextColours(m.vga);
  }
  const VgaState& vga() const { return m.vga; }
};

}  // namespace

VgaState PictureVga(const PictureStyle& style) { return PictureState(style).vga(); }

namespace {

// The scan lines of the drawn rows as palette indices, one text row
// rendered at a time as the lines are asked for in order.
class LineSource {
 public:
  LineSource(std::span<const TextCell> cells, int64_t rows, const VgaState& vga, int cellWidth,
             const std::array<uint8_t, 16>& toPalette)
      : cells_(cells), rows_(rows), vga_(vga), cellWidth_(cellWidth), toPalette_(toPalette),
        lineHeight_(vga.cellHeight()), width_(kTextColumns * cellWidth),
        buffer_(size_t(width_) * size_t(lineHeight_)) {}

  int width() const { return width_; }
  int64_t lines() const { return rows_ * lineHeight_; }

  const uint8_t* Line(int64_t y) {
    const int64_t row = y / lineHeight_;
    if (row != renderedRow_) {
      std::array<TextCell, kTextColumns> cells;
      for (int c = 0; c < kTextColumns; ++c) cells[size_t(c)] = CellAt(cells_, row * kTextColumns + c);
      RenderTextRow(cells, vga_, cellWidth_, true, buffer_.data(), size_t(width_), toPalette_);
      renderedRow_ = row;
    }
    return buffer_.data() + size_t(y % lineHeight_) * size_t(width_);
  }

 private:
  std::span<const TextCell> cells_;
  int64_t rows_;
  const VgaState& vga_;
  int cellWidth_;
  std::array<uint8_t, 16> toPalette_;
  int lineHeight_;
  int width_;
  std::vector<uint8_t> buffer_;
  int64_t renderedRow_ = -1;
};

// The scan lines of a document's rows as picture pixels: indices into the
// picture's palette (`toPalette` numbers the document's palette entries),
// or R, G, B bytes with `rgb`. One row is rendered at a time, as the lines
// are asked for in order. The ninth column of a 9-pixel cell repeats the
// eighth for the line-graphics glyphs 192 to 223, as the VGA does.
class DocumentLines {
 public:
  DocumentLines(const ArtDocument& doc, int64_t rows, const PictureStyle& style,
                const std::array<uint8_t, 16>& toPalette, bool rgb)
      : doc_(doc), font_(*doc.font), rows_(rows), cellWidth_(style.cellWidth == 8 ? 8 : 9), ice_(style.ice),
        rgb_(rgb), toPalette_(toPalette), lineHeight_(font_.height()), width_(doc.width() * cellWidth_),
        stride_(size_t(width_) * (rgb ? 3 : 1)), buffer_(stride_ * size_t(lineHeight_)) {}

  int width() const { return width_; }
  int64_t lines() const { return rows_ * lineHeight_; }
  int pixelBytes() const { return rgb_ ? 3 : 1; }

  const uint8_t* Line(int64_t y) {
    const int64_t row = y / lineHeight_;
    if (row != renderedRow_) {
      Render(row);
      renderedRow_ = row;
    }
    return buffer_.data() + size_t(y % lineHeight_) * stride_;
  }

 private:
  // With iCE colours the background index is shown as it is; without, its
  // bit 3 is the blink bit (shown in its visible phase).
  uint8_t ShownBackground(uint8_t index) const { return ice_ ? index : uint8_t(index & 7); }
  Rgb ColourOf(CellColour c, bool background) const {
    if (c.direct()) return c.rgb();
    return doc_.palette[background ? ShownBackground(c.index()) : c.index()];
  }

  void Render(int64_t row) {
    const bool nine = cellWidth_ == 9;
    for (int x = 0; x < doc_.width(); ++x) {
      const ArtCell c = doc_.At(x, row);
      const bool lineGraph = nine && (c.glyph & 255) >= 192 && (c.glyph & 255) <= 223;
      uint8_t* cell = buffer_.data() + size_t(x) * size_t(cellWidth_) * size_t(pixelBytes());
      if (!rgb_) {
        const uint8_t fg = toPalette_[c.fg.index()], bg = toPalette_[ShownBackground(c.bg.index())];
        for (int scan = 0; scan < lineHeight_; ++scan) {
          const uint8_t bits = font_.Line(c.glyph, scan);
          uint8_t* p = cell + size_t(scan) * stride_;
          GlyphPixels(bits, fg, bg, p);
          if (nine) p[8] = (lineGraph && (bits & 1)) ? fg : bg;
        }
        continue;
      }
      const Rgb fg = ColourOf(c.fg, false), bg = ColourOf(c.bg, true);
      for (int scan = 0; scan < lineHeight_; ++scan) {
        const uint8_t bits = font_.Line(c.glyph, scan);
        uint8_t* p = cell + size_t(scan) * stride_;
        for (int k = 0; k < cellWidth_; ++k, p += 3) {
          const bool on = k < 8 ? (bits >> (7 - k) & 1) != 0 : lineGraph && (bits & 1);
          const Rgb& v = on ? fg : bg;
          p[0] = v.r;
          p[1] = v.g;
          p[2] = v.b;
        }
      }
    }
  }

  const ArtDocument& doc_;
  const ArtFont& font_;
  int64_t rows_;
  int cellWidth_;
  bool ice_;
  bool rgb_;
  std::array<uint8_t, 16> toPalette_;
  int lineHeight_;
  int width_;
  size_t stride_;
  std::vector<uint8_t> buffer_;
  int64_t renderedRow_ = -1;
};

// The palette entries a document's rows show (all its colours are
// indices): every background as shown, and a foreground wherever its glyph
// has a set pixel.
std::array<bool, 16> ColoursUsed(const ArtDocument& doc, int64_t rows, bool ice) {
  const ArtFont& font = *doc.font;
  std::vector<bool> inked(size_t(font.glyphCount()));
  for (int g = 0; g < font.glyphCount(); ++g)
    for (int line = 0; line < font.height() && !inked[size_t(g)]; ++line) inked[size_t(g)] = font.Line(uint32_t(g), line) != 0;
  std::array<bool, 16> used{};
  for (int64_t r = 0; r < rows; ++r) {
    if (r >= doc.rows()) {
      used[0] = true;  // unwritten rows are black
      continue;
    }
    for (const ArtCell& c : doc.Row(r)) {
      used[ice ? c.bg.index() : c.bg.index() & 7] = true;
      if (inked[c.glyph % size_t(font.glyphCount())]) used[c.fg.index()] = true;
    }
  }
  return used;
}

// The height of the picture after the 4:3 stretch: the window's rule, a
// 400-line screen shown three quarters as high as it is wide.
int64_t StretchedLines(int64_t lines, int width, bool aspect) {
  if (!aspect) return lines;
  const int64_t num = int64_t(width) * 3, den = 1600;
  return std::max<int64_t>(1, (lines * num + den / 2) / den);
}

// Reduces the picture to `thumbWidth` pixels wide (RGB); `colourOf(line, x)`
// is the colour of pixel x of a source line.
template <class ColourOf>
void WriteThumbnail(std::FILE* file, const std::string& path, DocumentLines& source, const ColourOf& colourOf,
                    int64_t stretched, int thumbWidth, const PngCompression& compression) {
  const int64_t w0 = source.width(), h0 = source.lines();
  const int64_t tw = std::min<int64_t>(thumbWidth, w0);
  const int64_t th = std::max<int64_t>(1, (stretched * tw + w0 / 2) / w0);
  // Box filter by exact areas: source pixel x covers [x * tw, (x + 1) * tw)
  // and output column j covers [j * w0, (j + 1) * w0) on the same axis; the
  // same for lines with th and `stretched`.
  struct Span {
    int64_t x, weight;
  };
  std::vector<std::vector<Span>> columns(static_cast<size_t>(tw));
  for (int64_t j = 0; j < tw; ++j) {
    const int64_t lo = j * w0, hi = (j + 1) * w0;
    for (int64_t x = lo / tw; x * tw < hi; ++x) {
      const int64_t weight = std::min(hi, (x + 1) * tw) - std::max(lo, x * tw);
      if (weight > 0) columns[size_t(j)].push_back({x, weight});
    }
  }
  PngStream png(file, path, int(tw), int(th), {}, compression);
  std::vector<uint64_t> sums(static_cast<size_t>(tw) * 3, 0), reduced(static_cast<size_t>(tw) * 3);
  std::vector<uint8_t> out(static_cast<size_t>(tw) * 3);
  int64_t row = 0;
  for (int64_t k = 0; k < stretched; ++k) {
    const uint8_t* line = source.Line(k * h0 / stretched);
    for (int64_t j = 0; j < tw; ++j) {
      uint64_t r = 0, g = 0, b = 0;
      for (const Span& s : columns[size_t(j)]) {
        const Rgb c = colourOf(line, s.x);
        r += uint64_t(c.r) * uint64_t(s.weight);
        g += uint64_t(c.g) * uint64_t(s.weight);
        b += uint64_t(c.b) * uint64_t(s.weight);
      }
      reduced[size_t(j) * 3] = r;
      reduced[size_t(j) * 3 + 1] = g;
      reduced[size_t(j) * 3 + 2] = b;
    }
    int64_t lo = k * th;
    const int64_t hi = (k + 1) * th;
    while (lo < hi) {
      const int64_t rowEnd = (row + 1) * stretched;
      const int64_t part = std::min(hi, rowEnd) - lo;
      for (size_t i = 0; i < sums.size(); ++i) sums[i] += reduced[i] * uint64_t(part);
      lo += part;
      if (lo == rowEnd) {
        const uint64_t area = uint64_t(w0) * uint64_t(stretched);
        for (size_t i = 0; i < sums.size(); ++i) out[i] = uint8_t((sums[i] + area / 2) / area);
        png.WriteRow(out.data());
        std::fill(sums.begin(), sums.end(), 0);
        ++row;
      }
    }
  }
  png.Finish();
}

}  // namespace

ArtFont FontOf(ExportFont font) {
  const FontGlyphs glyphs = GlyphsOf(font);
  return ArtFont(glyphs.bytes, glyphs.height);
}

void WritePicture(std::FILE* file, const std::string& path, const ArtDocument& doc, int64_t rows,
                  const PictureStyle& style, const ExportOptions& options) {
  if (!doc.font) throw std::runtime_error("cannot write " + path + ": the piece has no font");
  rows = std::max<int64_t>(rows, 1);
  const bool rgb = doc.usesDirectColour();
  std::array<uint8_t, 16> toPalette{};
  std::vector<Rgb> palette;
  if (!rgb) {
    const auto used = ColoursUsed(doc, rows, style.ice);
    for (size_t i = 0; i < 16; ++i) {
      if (!used[i]) continue;
      toPalette[i] = uint8_t(palette.size());
      palette.push_back(doc.palette[i]);
    }
  }
  DocumentLines source(doc, rows, style, toPalette, rgb);
  // The stretch is the screen's: a pixel as tall as on an 80-column screen,
  // however wide the piece.
  const int64_t stretched = StretchedLines(source.lines(), kTextColumns * (style.cellWidth == 8 ? 8 : 9), style.aspect);
  if (options.thumbWidth) {
    if (rgb) {
      WriteThumbnail(file, path, source, [](const uint8_t* line, int64_t x) {
        const uint8_t* p = line + x * 3;
        return Rgb{p[0], p[1], p[2]};
      }, stretched, *options.thumbWidth, options.compression);
    } else {
      WriteThumbnail(file, path, source, [&palette](const uint8_t* line, int64_t x) { return palette[line[x]]; },
                     stretched, *options.thumbWidth, options.compression);
    }
    return;
  }
  const int scale = std::clamp(options.scale, 1, 4);
  const int64_t height = stretched * scale;
  if (height > int64_t(INT32_MAX)) throw std::runtime_error("cannot write " + path + ": the picture is too tall");
  PngStream png(file, path, source.width() * scale, int(height), palette, options.compression);
  const size_t pixel = size_t(source.pixelBytes());
  std::vector<uint8_t> wide(size_t(source.width()) * size_t(scale) * pixel);
  for (int64_t y = 0; y < stretched; ++y) {
    const uint8_t* line = source.Line(y * source.lines() / stretched);
    if (scale == 1) {
      png.WriteRow(line);
      continue;
    }
    uint8_t* p = wide.data();
    for (int x = 0; x < source.width(); ++x) {
      for (int k = 0; k < scale; ++k, p += pixel) std::memcpy(p, line + size_t(x) * pixel, pixel);
    }
    for (int k = 0; k < scale; ++k) png.WriteRow(wide.data());
  }
  png.Finish();
}

void WritePicture(const std::string& path, const ArtDocument& doc, int64_t rows, const PictureStyle& style,
                  const ExportOptions& options) {
  const auto target = BeginOutput(path);
  WritePicture(target->stream(), path, doc, rows, style, options);
  CommitOutput(*target);
}

std::unique_ptr<output::PendingFile> BeginOutput(const std::string& path) {
  std::string error;
  auto target = output::BeginPath(path, error);
  if (!target) throw std::runtime_error("cannot write " + error);
  return target;
}

void CommitOutput(output::PendingFile& target) {
  std::string error;
  if (!target.Commit(error)) throw std::runtime_error("cannot write " + target.path() + ": " + error);
}

namespace {

// Draws an opened FILE for an export: the page, or with `full` the whole
// file in its dialect as wide as `sauce` says; `sauce`, when given, goes
// into the document. A width the record gets wrong and a cut are told on
// `err`.
ExportDrawing DrawOpened(ReadFile& input, const std::string& file, bool full, const std::optional<Sauce>& sauce,
                         std::ostream& err) {
  int width = kTextColumns;
  if (full && sauce) {
    if (const auto given = SauceWidth(*sauce)) {
      width = *given;
    } else if (const auto problem = SauceWidthProblem(*sauce)) {
      err << "viewer: " << file << ": " << *problem << "; drawn " << kTextColumns << " columns wide\n";
    }
  }
  const TextKind kind = full ? KindOfFile(input, file, sauce ? &*sauce : nullptr) : TextKind{};
  ExportDrawing drawn = DrawDocument(input, full, width, kind);
  if (sauce) drawn.document.SetSauce(*sauce);
  if (drawn.cut) {
    err << "viewer: " << file << ": the page ends at row " << drawn.document.maxRows()
        << "; the rest of the file is not drawn\n";
  }
  return drawn;
}

}  // namespace

int ExportOpened(ReadFile& input, const std::string& file, output::PendingFile& target, ExportFormat format,
                 const ExportOptions& options, std::ostream& err, ExportInfo* info) {
  ArtKind kind;
  std::optional<ArtDocument> binary;
  try {
    binary = ReadBinaryArt(input, file, &kind);
  } catch (const DocumentError& e) {
    err << "viewer: " << file << ": " << e.what() << "\n";
    return 1;
  }
  // An animation plays a text file on the viewer's 80-column screen; the
  // record's flags count only for --sauce.
  const bool animated = format == ExportFormat::kWebp || format == ExportFormat::kGif;
  if (animated && binary) {
    err << "viewer: " << file << ": binary art is a still picture: export it as .png or .xb\n";
    return 1;
  }
#ifdef __EMSCRIPTEN__
  // The web page's export writes still pictures and text only: the
  // animation writers' libraries are not part of the page.
  if (animated) {
    err << "viewer: " << file << ": the web page does not write .webp or .gif\n";
    return 1;
  }
#else
  if (animated) {
    const bool styled = options.sauce;
    std::optional<Sauce> sauce;
    if (styled || info) {
      sauce = ReadSauce(input);
      if (!input.Seek(0)) {
        err << "viewer: cannot read " << file << ": " << std::strerror(errno) << "\n";
        return 1;
      }
    }
    if (info) info->sauce = sauce;
    try {
      const Playback played = WriteAnimation(input, file, target.stream(), target.path(), format,
                                             ResolveStyle(options, styled && sauce ? &*sauce : nullptr), options, err);
      if (info) {
        info->width = kTextColumns;
        info->rows = played.rows;
      }
      CommitOutput(target);
    } catch (const PictureTooTall& e) {
      err << "viewer: cannot write " << target.path() << ": " << e.what() << "\n";
      return 1;
    } catch (const std::exception& e) {
      err << "viewer: " << e.what() << "\n";
      return 1;
    }
    return 0;
  }
#endif
  ExportDrawing drawn;
  std::optional<Sauce> sauce;
  if (binary) {
    // A binary piece is read whole, its record on the document.
    sauce = binary->sauce;
    if (info) info->sauce = sauce;
    drawn.rows = binary->rows();
    drawn.document = std::move(*binary);
  } else {
    // The whole file is drawn as wide as its record says; the record's
    // other hints count only for --sauce.
    const bool styled = options.sauce && (format == ExportFormat::kPng || format == ExportFormat::kXb);
    if (options.full || styled || info) {
      sauce = ReadSauce(input);
      if (!input.Seek(0)) {
        err << "viewer: cannot read " << file << ": " << std::strerror(errno) << "\n";
        return 1;
      }
    }
    if (info) info->sauce = sauce;
    // The record's flags count only with --full or --sauce.
    if (!options.full && !styled) sauce.reset();
    drawn = DrawOpened(input, file, options.full, sauce, err);
  }
  if (info) {
    info->width = drawn.document.width();
    info->rows = drawn.rows;
  }
  // The look of a picture or an XBin: the options and the record, and the
  // iCE colours and letter spacing a binary format (or an .ICE file) gives
  // itself.
  auto style = [&] {
    PictureStyle s = ResolveStyle(options, sauce ? &*sauce : nullptr);
    s.ice = s.ice || kind.ice || (binary && drawn.document.iceColours);
    if (binary && !options.cellWidth && drawn.document.letterSpacing != LetterSpacing::kNone) {
      s.cellWidth = drawn.document.letterSpacing == LetterSpacing::kEight ? 8 : 9;
    }
    // A piece with a font of its own keeps it unless --font asks for another.
    if (!drawn.document.font || options.font) drawn.document.font = FontOf(s.font);
    return s;
  };
  // A write that fails here shows itself at the commit too (the stream's
  // error), which then removes the unfinished file.
  auto write = [&target](const void* bytes, size_t size) { std::fwrite(bytes, 1, size, target.stream()); };
  try {
    switch (format) {
      case ExportFormat::kBin: {
        if (drawn.memory) {
          write(drawn.memory->bytes().data(), kTextPageBytes);
          break;
        }
        // A binary piece's .bin is its cells as character/attribute pairs.
        std::vector<uint8_t> pairs;
        pairs.reserve(drawn.document.cells().size() * 2);
        DocumentCells cells(drawn.document);
        for (int64_t r = 0; r < drawn.rows; ++r) {
          const TextCell* row = cells.Row(r);
          for (int c = 0; c < cells.width(); ++c) pairs.insert(pairs.end(), {row[c].ch, row[c].attr});
        }
        write(pairs.data(), pairs.size());
        break;
      }
      case ExportFormat::kTxt: {
        const std::string text = CellsText(drawn.document, drawn.rows);
        write(text.data(), text.size());
        break;
      }
      case ExportFormat::kAns: {
        const std::string text = CellsAnsi(drawn.document, drawn.rows);
        write(text.data(), text.size());
        break;
      }
      case ExportFormat::kPng:
        WritePicture(target.stream(), target.path(), drawn.document, drawn.rows, style(), options);
        break;
      case ExportFormat::kXb: {
        drawn.document.iceColours = style().ice;
        std::vector<uint8_t> bytes = WriteXBin(drawn.document, drawn.rows);
        // The piece's record goes with it, saying XBin.
        if (drawn.document.sauce) {
          const std::string record = SauceFor(drawn.document, drawn.rows, bytes.size(), 6, 0);
          bytes.push_back(0x1a);
          bytes.insert(bytes.end(), record.begin(), record.end());
        }
        write(bytes.data(), bytes.size());
        break;
      }
      case ExportFormat::kWebp:
      case ExportFormat::kGif:
        break;  // written above
    }
    CommitOutput(target);
  } catch (const std::exception& e) {
    err << "viewer: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

int ExportFile(FileSystem& fs, const std::string& file, const std::string& out, ExportFormat format,
               const ExportOptions& options, std::ostream& err) {
  if (options.full && format == ExportFormat::kBin) {
    err << "viewer: --export: --full does not apply to .bin (the text memory)\n";
    return 2;
  }
  std::string error;
  auto input = OpenExportInput(fs, file, error);
  if (!input) {
    err << "viewer: cannot read " << file << ": " << error << "\n";
    return 1;
  }
  std::unique_ptr<output::PendingFile> target;
  try {
    target = BeginOutput(out);
  } catch (const std::exception& e) {
    err << "viewer: " << e.what() << "\n";
    return 1;
  }
  // The file named is never written over by its own export, under its own
  // name, another one or a hard link of it.
  if (const auto& replaces = target->replaces(); replaces && output::IdOf(file) == replaces) {
    err << "viewer: " << target->path() << " is the input " << file << ", left alone\n";
    return 1;
  }
  return ExportOpened(*input, file, *target, format, options, err);
}

std::string CellsUtf8Ansi(const ArtDocument& doc, int64_t rows, ColourMode mode, bool ice) {
  ice = ice || doc.iceColours;
  static const std::array<std::string, 256> kGlyph = [] {
    std::array<std::string, 256> t;
    for (int i = 0; i < 256; ++i) AppendUtf8(t[size_t(i)], Cp437ToUnicode(uint8_t(i)));
    return t;
  }();
  struct Pen {
    Rgb fg, bg;
    bool blink;
    bool operator==(const Pen&) const = default;
  };
  const auto penOf = [&](const ArtCell& c) {
    Pen p{};
    p.fg = c.fg.direct() ? c.fg.rgb() : doc.palette[c.fg.index()];
    uint8_t bg = c.bg.index();
    p.blink = !c.bg.direct() && bg >= 8 && !ice;
    if (p.blink) bg = uint8_t(bg - 8);
    p.bg = c.bg.direct() ? c.bg.rgb() : doc.palette[bg];
    return p;
  };
  std::string out;
  for (int64_t r = 0; r < rows; ++r) {
    std::optional<Pen> pen;
    for (int column = 0; column < doc.width(); ++column) {
      const ArtCell cell = doc.At(column, r);
      const Pen p = penOf(cell);
      if (p != pen) {
        out += "\x1b[";
        // A change of blink starts from a reset; colours are always given.
        if (!pen || pen->blink != p.blink) out += p.blink ? "0;5;" : "0;";
        AppendSgrColour(out, mode, true, p.fg);
        out += ';';
        AppendSgrColour(out, mode, false, p.bg);
        out += 'm';
        pen = p;
      }
      out += kGlyph[uint8_t(cell.glyph)];
    }
    out += "\x1b[0m\n";
  }
  return out;
}

int CatFile(FileSystem& fs, const std::string& file, ColourMode mode, std::optional<int> terminalColumns,
            std::ostream& out, std::ostream& err) {
  std::string error;
  auto input = OpenExportInput(fs, file, error);
  if (!input) {
    err << "viewer: cannot read " << file << ": " << error << "\n";
    return 1;
  }
  const std::optional<Sauce> sauce = ReadSauce(*input);
  if (!input->Seek(0)) {
    err << "viewer: cannot read " << file << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  const auto drawn = DrawOpened(*input, file, true, sauce, err);
  const int width = drawn.document.width();
  if (terminalColumns && *terminalColumns < width) {
    err << "viewer: " << file << " is " << width << " columns wide and the terminal " << *terminalColumns
        << "; widen the terminal, or write it to a file (--cat FILE > OUT)\n";
    return 1;
  }
  const std::string text = CellsUtf8Ansi(drawn.document, drawn.rows, mode);
  out.write(text.data(), std::streamsize(text.size()));
  out.flush();
  if (!out) {
    err << "viewer: --cat: cannot write the output\n";
    return 1;
  }
  return 0;
}

// --- The first export's interface ------------------------------------------

int LastDrawnRow(const TextPage& page, int lineCount) {
  int last = std::clamp(lineCount, 0, kPageRows);
  for (int cell = kTextPageCells - 1; cell >= last * kTextColumns; --cell) {
    if (page.Cell(cell) != TextCell{}) return cell / kTextColumns + 1;
  }
  return last;
}

std::optional<DrawnPage> DrawForExport(const std::string& file, std::string& error) {
  auto opened = OpenExportInput(*PosixFileSystem::FromHost(), file, error);
  if (!opened) return std::nullopt;
  ExportDrawing drawn = DrawFile(*opened, false);
  DrawnPage out;
  out.page = *drawn.memory;
  out.rows = int(drawn.rows);
  return out;
}

std::string PageText(const TextPage& page, int rows) {
  std::vector<TextCell> cells(static_cast<size_t>(std::max(rows, 0)) * kTextColumns);
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = page.Cell(int64_t(i));
  return CellsText(cells, rows);
}

Frame RenderPage(const TextPage& page, int rows, int cellWidth) {
  rows = std::max(rows, 1);
  PictureStyle style;
  style.cellWidth = cellWidth == 8 ? 8 : 9;
  const PictureState state(style);
  std::vector<TextCell> cells(static_cast<size_t>(rows) * kTextColumns);
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = page.Cell(int64_t(i));
  LineSource source(cells, rows, state.vga(), style.cellWidth, kSameColours);
  Frame out;
  out.width = source.width();
  out.height = int(source.lines());
  out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
  uint8_t* p = out.rgba.data();
  for (int64_t y = 0; y < source.lines(); ++y) {
    const uint8_t* line = source.Line(y);
    for (int x = 0; x < out.width; ++x, p += 4) {
      const Rgb& c = state.colours[line[x]];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 0xFF;
    }
  }
  return out;
}

int RunExport(const std::string& file, const std::string& out, int cellWidth, std::ostream& err,
              const PngWriter& writePng) {
  const auto format = FormatOfPath(out);
  if (!format) {
    err << "viewer: --export: " << out << ": the output must end in .bin, .txt, .ans, .png or .xb\n";
    return 2;
  }
  if (*format != ExportFormat::kPng) {
    auto fs = PosixFileSystem::FromHost();
    ExportOptions options;
    options.cellWidth = cellWidth;
    return ExportFile(*fs, file, out, *format, options, err);
  }
  std::string error;
  const auto drawn = DrawForExport(file, error);
  if (!drawn) {
    err << "viewer: cannot read " << file << ": " << error << "\n";
    return 1;
  }
  // The PNG writer's message names the file and the reason already.
  try {
    writePng(out, RenderPage(drawn->page, drawn->rows, cellWidth));
  } catch (const std::exception& e) {
    err << "viewer: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace zl::viewer
