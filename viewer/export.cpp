#include "viewer/export.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "console/console.h"
#include "display/display.h"
#include "machine/cp437.h"
#include "machine/virtual_host.h"
#include "render/text_rows.h"
#include "viewer/animation.h"
#include "viewer/console_ansi.h"
#include "viewer/file_display.h"
#include "viewer/form_font.h"
#include "viewer/growing_page.h"
#include "viewer/small_font.h"
#include "viewer/viewer_font.h"

namespace zl::viewer {
namespace {

constexpr int kPageRows = (kTextPageCells + kTextColumns - 1) / kTextColumns;  // 205
constexpr int kScreenRows = 25;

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

// The console services of the whole-file page: colours and tones through
// the console as in the viewer, the clear (ESC[J) onto the growing page.
class GrowingPageConsole : public ConsoleAnsi {
 public:
  GrowingPageConsole(Console& c, GrowingPage& page) : ConsoleAnsi(c), page_(page) {}
  void ClearScreen() override {
    const TextCell blank{32, GetAttribute()};
    for (int64_t cell = 0; cell < kScreenRows * kTextColumns; ++cell) page_.SetCell(cell, blank);
  }

 private:
  GrowingPage& page_;
};

bool IsBlankGlyph(uint8_t ch) { return ch == 0 || ch == 32 || ch == 255; }

// The last row holding a cell that is not 0 (never written), from `floor`.
int64_t LastWrittenRow(std::span<const TextCell> cells, int64_t floor) {
  for (int64_t cell = int64_t(cells.size()) - 1; cell >= floor * kTextColumns; --cell) {
    if (cells[size_t(cell)] != TextCell{}) return cell / kTextColumns + 1;
  }
  return floor;
}

TextCell CellAt(std::span<const TextCell> cells, int64_t index) {
  return index >= 0 && size_t(index) < cells.size() ? cells[size_t(index)] : TextCell{};
}

}  // namespace

ExportMachine::ExportMachine() { console.StartConsole(); }

std::optional<ExportFormat> FormatOfName(std::string_view name) {
  if (name == "png") return ExportFormat::kPng;
  if (name == "txt") return ExportFormat::kTxt;
  if (name == "ans") return ExportFormat::kAns;
  if (name == "bin") return ExportFormat::kBin;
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
    case ExportFormat::kWebp: return ".webp";
    case ExportFormat::kGif: return ".gif";
  }
  return {};
}

ExportFont FontOfSauceName(std::string_view name) {
  if (name == "IBM EGA") return ExportFont::kForm;
  if (name == "IBM VGA50" || name == "IBM EGA43") return ExportFont::kSmall;
  return ExportFont::kViewer;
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

ExportDrawing DrawFile(ReadFile& file, bool full) {
  ExportMachine x;
  ExportDrawing out;
  if (!full) {
    ConsoleAnsi ansiConsole(x.console);
    AnsiInterpreter ansi(x.m.page, ansiConsole);
    x.m.page.Fill(0);
    ResetForFile(ansi, ansiConsole);
    DrawText(file, ansi);
    out.rows = LastDrawnRow(x.m.page, ansi.lineCount());
    out.cells.resize(size_t(out.rows) * kTextColumns);
    for (size_t i = 0; i < out.cells.size(); ++i) out.cells[i] = x.m.page.Cell(int64_t(i));
    out.memory = x.m.page;
    return out;
  }
  GrowingPage page(kFullPageRows);
  GrowingPageConsole ansiConsole(x.console, page);
  WideAnsiInterpreter ansi(page, ansiConsole);
  ResetForFile(ansi, ansiConsole);
  out.cut = !DrawText(file, ansi, {}, uint32_t(kFullPageRows));
  out.rows = LastWrittenRow(page.cells(), std::min<int64_t>(ansi.lineCount(), kFullPageRows));
  out.cells = page.TakeCells();
  out.cells.resize(size_t(out.rows) * kTextColumns);
  return out;
}

std::unique_ptr<ReadFile> OpenExportInput(FileSystem& fs, const std::string& path, std::string& error) {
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

std::string HostAbsolute(const std::string& path) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

std::string CellsText(std::span<const TextCell> cells, int64_t rows) {
  std::string text;
  for (int64_t r = 0; r < rows; ++r) {
    const int64_t first = r * kTextColumns;
    int end = kTextColumns;
    while (end > 0 && IsBlankGlyph(CellAt(cells, first + end - 1).ch)) --end;
    for (int c = 0; c < end; ++c) AppendUtf8(text, Cp437ToUnicode(CellAt(cells, first + c).ch));
    text.push_back('\n');
  }
  return text;
}

namespace {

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

}  // namespace

std::string CellsAnsi(std::span<const TextCell> cells, int64_t rows) {
  // A cell that shows nothing: a blank glyph on a black background without
  // bit 7 (which is a bright background in iCE colours).
  auto empty = [](TextCell c) { return IsBlankGlyph(c.ch) && (c.attr & 0xF0) == 0; };
  std::string out;
  // The attribute the reading interpreter holds: 7 on 0 at the start. A CR
  // LF that begins a piece in the reader (an empty row) goes through the
  // interpreter and sets the background to black, so after one the next
  // change is written in full.
  std::optional<uint8_t> current = 0x07;
  for (int64_t r = 0; r < rows; ++r) {
    const int64_t first = r * kTextColumns;
    int end = kTextColumns;
    while (end > 0 && empty(CellAt(cells, first + end - 1))) --end;
    for (int c = 0; c < end; ++c) {
      const TextCell cell = CellAt(cells, first + c);
      if (empty(cell)) {
        // Any foreground will do for a blank on black.
        if (!current || (*current & 0xF0) != 0) {
          const uint8_t to = current ? uint8_t(*current & 0x0F) : 0x07;
          AppendSgr(out, current, to);
          current = to;
        }
        out.push_back(' ');
        continue;
      }
      if (!current || cell.attr != *current) {
        AppendSgr(out, current, cell.attr);
        current = cell.attr;
      }
      out.push_back(char(cell.ch));
    }
    if (end < kTextColumns) {
      out += "\r\n";
      if (end == 0) current.reset();
    } else if (const char last = out.back(); last != ' ' && last != 'm') {
      // The reader takes at most 255 bytes between a space, an "m" and a
      // line end; a row that fills the width has no line end, so an SGR
      // that changes nothing (the foreground it already has) ends it.
      out += std::string("\x1b[3") + kAnsiColour[*current & 7] + "m";
    }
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
    switch (style.font) {
      case ExportFont::kViewer: display.LoadFont(ViewerFont.data(), 16); break;
      case ExportFont::kDefault: display.LoadFont(DefaultFont().data(), 16); break;
      case ExportFont::kForm: display.LoadFont(FormFont.data(), 14); break;
      case ExportFont::kSmall: display.LoadFont(SmallFont.data(), 8); break;
    }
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

// The text colours the drawn rows show: every background, and a
// foreground wherever its glyph has a set pixel.
std::array<bool, 16> ColoursUsed(std::span<const TextCell> cells, int64_t rows, const VgaState& vga) {
  std::array<bool, 256> inked{};
  for (int ch = 0; ch < 256; ++ch)
    for (int line = 0; line < vga.cellHeight(); ++line) inked[size_t(ch)] |= vga.glyphLine(uint8_t(ch), line) != 0;
  std::array<bool, 16> used{};
  const int64_t count = rows * kTextColumns;
  for (int64_t i = 0; i < count; ++i) {
    const TextCell c = CellAt(cells, i);
    used[BackgroundColour(vga, c.attr)] = true;
    if (inked[c.ch]) used[c.attr & 15] = true;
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

void WriteThumbnail(const std::string& path, LineSource& source, const std::array<Rgb, 16>& palette,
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
  PngStream png(path, int(tw), int(th), {}, compression);
  std::vector<uint64_t> sums(static_cast<size_t>(tw) * 3, 0), reduced(static_cast<size_t>(tw) * 3);
  std::vector<uint8_t> out(static_cast<size_t>(tw) * 3);
  int64_t row = 0;
  for (int64_t k = 0; k < stretched; ++k) {
    const uint8_t* line = source.Line(k * h0 / stretched);
    for (int64_t j = 0; j < tw; ++j) {
      uint64_t r = 0, g = 0, b = 0;
      for (const Span& s : columns[size_t(j)]) {
        const Rgb& c = palette[line[s.x]];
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

void WritePicture(const std::string& path, std::span<const TextCell> cells, int64_t rows, const PictureStyle& style,
                  const ExportOptions& options) {
  rows = std::max<int64_t>(rows, 1);
  const PictureState state(style);
  const auto used = ColoursUsed(cells, rows, state.vga());
  std::array<uint8_t, 16> toPalette{};
  std::vector<Rgb> palette;
  for (size_t i = 0; i < 16; ++i) {
    if (!used[i]) continue;
    toPalette[i] = uint8_t(palette.size());
    palette.push_back(state.colours[i]);
  }
  LineSource source(cells, rows, state.vga(), style.cellWidth, toPalette);
  const int64_t stretched = StretchedLines(source.lines(), source.width(), style.aspect);
  if (options.thumbWidth) {
    WriteThumbnail(path, source, [&] {
      std::array<Rgb, 16> byIndex{};
      for (size_t i = 0; i < palette.size(); ++i) byIndex[i] = palette[i];
      return byIndex;
    }(), stretched, *options.thumbWidth, options.compression);
    return;
  }
  const int scale = std::clamp(options.scale, 1, 4);
  const int64_t height = stretched * scale;
  if (height > int64_t(INT32_MAX)) throw std::runtime_error("cannot write " + path + ": the picture is too tall");
  PngStream png(path, source.width() * scale, int(height), palette, options.compression);
  std::vector<uint8_t> wide(static_cast<size_t>(source.width()) * static_cast<size_t>(scale));
  for (int64_t y = 0; y < stretched; ++y) {
    const uint8_t* line = source.Line(y * source.lines() / stretched);
    if (scale == 1) {
      png.WriteRow(line);
      continue;
    }
    for (int x = 0; x < source.width(); ++x) std::fill_n(wide.begin() + x * scale, scale, line[x]);
    for (int k = 0; k < scale; ++k) png.WriteRow(wide.data());
  }
  png.Finish();
}

namespace {

// Writes `bytes` to `out`; throws with the system's reason.
void WriteBytes(const std::string& out, const void* bytes, size_t size) {
  std::ofstream o(out, std::ios::binary | std::ios::trunc);
  if (o) {
    o.write(static_cast<const char*>(bytes), std::streamsize(size));
    o.close();
  }
  if (!o) throw std::runtime_error("cannot write " + out + ": " + std::strerror(errno));
}

}  // namespace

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
  std::optional<Sauce> sauce;
  const bool animated = format == ExportFormat::kWebp || format == ExportFormat::kGif;
  if (options.sauce && (format == ExportFormat::kPng || animated)) {
    sauce = ReadSauce(*input);
    if (!input->Seek(0)) {
      err << "viewer: cannot read " << file << ": " << std::strerror(errno) << "\n";
      return 1;
    }
  }
  if (animated) {
    return ExportAnimation(*input, file, out, format, ResolveStyle(options, sauce ? &*sauce : nullptr), options, err);
  }
  const ExportDrawing drawn = DrawFile(*input, options.full);
  if (drawn.cut) {
    err << "viewer: " << file << ": the page ends at row " << kFullPageRows << "; the rest of the file is not drawn\n";
  }
  try {
    switch (format) {
      case ExportFormat::kBin:
        WriteBytes(out, drawn.memory->bytes().data(), kTextPageBytes);
        break;
      case ExportFormat::kTxt: {
        const std::string text = CellsText(drawn.cells, drawn.rows);
        WriteBytes(out, text.data(), text.size());
        break;
      }
      case ExportFormat::kAns: {
        const std::string text = CellsAnsi(drawn.cells, drawn.rows);
        WriteBytes(out, text.data(), text.size());
        break;
      }
      case ExportFormat::kPng:
        WritePicture(out, drawn.cells, drawn.rows, ResolveStyle(options, sauce ? &*sauce : nullptr), options);
        break;
      case ExportFormat::kWebp:
      case ExportFormat::kGif:
        break;  // written above
    }
  } catch (const std::exception& e) {
    err << "viewer: " << e.what() << "\n";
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
    err << "viewer: --export: " << out << ": the output must end in .bin, .txt, .ans or .png\n";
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
