#include "viewer/export.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "console/console.h"
#include "display/display.h"
#include "machine/cp437.h"
#include "machine/virtual_host.h"
#include "viewer/file_display.h"
#include "viewer/file_system.h"
#include "viewer/viewer.h"
#include "viewer/viewer_font.h"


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

}  // namespace

int LastDrawnRow(const TextPage& page, int lineCount) {
  int last = std::clamp(lineCount, 0, kPageRows);
  for (int cell = kTextPageCells - 1; cell >= last * kTextColumns; --cell) {
    if (page.Cell(cell) != TextCell{}) return cell / kTextColumns + 1;
  }
  return last;
}

std::optional<DrawnPage> DrawForExport(const std::string& file, std::string& error) {
  auto opened = OpenRegularFile(file, &error);
  if (!opened) {
    // A real file of the name wins; otherwise the path may go through an
    // archive as through a folder.
    std::string notice;
    opened = PosixFileSystem::FromHost()->Open(file, &notice);
    if (!opened && !notice.empty()) error = notice;
  }
  if (!opened) return std::nullopt;

  VirtualHost host({1, "viewer: the export waited for a key"});
  Machine m(host);
  Console console(m);
  console.StartConsole();
  ConsoleAnsi ansiConsole(console);
  AnsiInterpreter ansi(m.page, ansiConsole);
  m.page.Fill(0);
  ResetForFile(ansi, ansiConsole);
  DrawText(*opened, ansi);

  DrawnPage out;
  out.page = m.page;
  out.rows = LastDrawnRow(m.page, ansi.lineCount());
  return out;
}

std::string PageText(const TextPage& page, int rows) {
  std::string text;
  for (int r = 1; r <= rows; ++r) {
    int end = kTextColumns;
    auto blank = [](uint8_t ch) { return ch == 0 || ch == 32 || ch == 255; };
    while (end > 0 && blank(page.At(end, r).ch)) --end;
    for (int c = 1; c <= end; ++c) AppendUtf8(text, Cp437ToUnicode(page.At(c, r).ch));
    text.push_back('\n');
  }
  return text;
}

Frame RenderPage(const TextPage& page, int rows, int cellWidth) {
  VirtualHost host({1, "viewer: the export waited for a key"});
  Machine m(host);
  Display display(m);
  display.LoadFont(ViewerFont.data(), 16);
  display.SetDacEntry(2, 0, 42, 0);
  display.SetDacEntry(4, 42, 0, 0);
  display.SetDacEntry(5, 42, 0, 42);
  m.page = page;

  rows = std::max(rows, 1);
  constexpr int kRowsPerFrame = 25, kLinesPerRow = 16;
  Frame out;
  FrameOptions options;
  options.cellWidth = cellWidth;
  for (int first = 0; first < rows; first += kRowsPerFrame) {
    // One displayed screen at a time, from row first + 1.
    m.vga.setDisplayStart(uint16_t(first * kTextColumns));
    Frame frame;
    RenderFrame(m.page, m.vga, 0, options, frame);
    if (out.width == 0) {
      out.width = frame.width;
      out.height = rows * kLinesPerRow;
      out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
    }
    const int lines = std::min(kRowsPerFrame, rows - first) * kLinesPerRow;
    const size_t stride = size_t(frame.width) * 4;
    std::copy_n(frame.rgba.begin(), size_t(lines) * stride,
                out.rgba.begin() + ptrdiff_t(size_t(first) * kLinesPerRow * stride));
  }
  return out;
}

int RunExport(const std::string& file, const std::string& out, int cellWidth, std::ostream& err,
              const PngWriter& writePng) {
  const std::string ext = Extension(out);
  if (ext != ".bin" && ext != ".txt" && ext != ".png") {
    err << "viewer: --export: " << out << ": the output must end in .bin, .txt or .png\n";
    return 2;
  }
  std::string error;
  const auto drawn = DrawForExport(file, error);
  if (!drawn) {
    err << "viewer: cannot read " << file << ": " << error << "\n";
    return 1;
  }
  if (ext == ".png") {
    // The PNG writer's message names the file and the reason already.
    try {
      writePng(out, RenderPage(drawn->page, drawn->rows, cellWidth));
    } catch (const std::exception& e) {
      err << "viewer: " << e.what() << "\n";
      return 1;
    }
    return 0;
  }
  try {
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    if (o) {
      if (ext == ".bin") {
        o.write(reinterpret_cast<const char*>(drawn->page.bytes().data()), kTextPageBytes);
      } else {
        const std::string text = PageText(drawn->page, drawn->rows);
        o.write(text.data(), std::streamsize(text.size()));
      }
      o.close();
    }
    if (!o) throw std::runtime_error(std::strerror(errno));
  } catch (const std::exception& e) {
    err << "viewer: cannot write " << out << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace zl::viewer
