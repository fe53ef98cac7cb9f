#include "frontends/threaded/help_panel.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zl {

namespace {

// White on blue, the keys in yellow, the frame in light cyan.
constexpr uint8_t kText = 0x1F, kKeys = 0x1E, kFrame = 0x1B;
constexpr int kMaxWidth = 78;

std::vector<KeyHelp> DeskKeys(DeskKind kind, const std::string& program) {
  std::vector<KeyHelp> keys;
  keys.push_back({"F1", "this help; any key closes it"});
  if (kind == DeskKind::kWeb) {
    if (program == "viewer") keys.push_back({"drop files, a folder", "on the page: view them"});
    keys.push_back({"F2", "the screen's rows as text, for screen readers"});
    if (program == "viewer") keys.push_back({"F3, export button", "download the piece as .png and .ans"});
    keys.push_back({"F11", "the browser's full screen on and off"});
    keys.push_back({"a key, a click", "sound on (browsers wait for one)"});
    keys.push_back({"Ctrl+Pause", "break: the program ends at once"});
  } else if (kind == DeskKind::kWindow) {
    keys.push_back({"Alt+Enter", "full screen on and off"});
    keys.push_back({"Ctrl+Pause", "break: the program ends at once"});
  } else {
    keys.push_back({"Ctrl+Pause, Ctrl+\\", "break: the program ends at once"});
  }
  keys.push_back({"mouse wheel", "as held Up and Down, three rows a notch"});
  keys.push_back({"click, double click", "highlight, choose in the viewer's list"});
  return keys;
}

}  // namespace

HelpPanel BuildHelpPanel(const std::string& program, const std::vector<KeyHelp>& programKeys, DeskKind kind,
                         int rows) {
  struct Line {
    std::string keys, does;
    bool heading = false;
  };
  std::vector<Line> lines;
  lines.push_back({"", program + " keys", true});
  for (const auto& k : programKeys) lines.push_back({k.keys, k.does});
  if (programKeys.empty()) lines.push_back({"", "this screen takes no keys", false});
  lines.push_back({"", "", false});
  lines.push_back({"", "around the program", true});
  for (const auto& k : DeskKeys(kind, program)) lines.push_back({k.keys, k.does});

  size_t keyWidth = 0;
  for (const auto& l : lines) keyWidth = std::max(keyWidth, l.keys.size());
  size_t inner = 0;
  for (const auto& l : lines) inner = std::max(inner, l.heading ? l.does.size() : keyWidth + 2 + l.does.size());
  HelpPanel p;
  p.width = int(std::min<size_t>(inner + 4, kMaxWidth));
  // Lines that do not fit the screen's height are left out from the end.
  const int maxLines = std::max(1, rows - 2);
  const int shown = std::min(int(lines.size()), maxLines);
  p.height = shown + 2;
  p.top = std::max(0, (rows - p.height) / 2);
  p.left = (kTextColumns - p.width) / 2;
  p.cells.assign(size_t(p.width) * size_t(p.height), TextCell{' ', kText});
  auto put = [&p](int row, int column, uint8_t ch, uint8_t attr) {
    if (column >= 0 && column < p.width) p.cells[size_t(row) * size_t(p.width) + size_t(column)] = {ch, attr};
  };
  // A double-line frame (code page 437 box characters).
  for (int c = 1; c < p.width - 1; ++c) {
    put(0, c, 205, kFrame);
    put(p.height - 1, c, 205, kFrame);
  }
  for (int r = 1; r < p.height - 1; ++r) {
    put(r, 0, 186, kFrame);
    put(r, p.width - 1, 186, kFrame);
  }
  put(0, 0, 201, kFrame);
  put(0, p.width - 1, 187, kFrame);
  put(p.height - 1, 0, 200, kFrame);
  put(p.height - 1, p.width - 1, 188, kFrame);
  const int room = p.width - 4;
  for (int i = 0; i < shown; ++i) {
    const Line& l = lines[size_t(i)];
    const int row = i + 1;
    std::string text;
    if (l.heading) {
      text = l.does;
      const int at = 2 + std::max(0, (room - int(text.size())) / 2);
      for (int k = 0; k < int(text.size()) && k < room; ++k) put(row, at + k, uint8_t(text[size_t(k)]), kKeys);
      continue;
    }
    for (int k = 0; k < int(l.keys.size()) && k < room; ++k) put(row, 2 + k, uint8_t(l.keys[size_t(k)]), kKeys);
    const int at = 2 + int(keyWidth) + 2;
    for (int k = 0; k < int(l.does.size()) && at + k < p.width - 2; ++k) put(row, at + k, uint8_t(l.does[size_t(k)]), kText);
  }
  return p;
}

void RenderHelpPanel(const HelpPanel& panel, int cellWidth, Frame& out) {
  TextPage page;
  for (int r = 0; r < panel.height; ++r)
    for (int c = 0; c < panel.width; ++c)
      page.SetCell(int64_t(panel.top + r) * kTextColumns + panel.left + c, panel.at(r, c));
  VgaState vga = StandardTextModeVga();
  vga.setCursorShape(15, 0);  // start below end: no cursor
  RenderFrame(page, vga, 0, FrameOptions{cellWidth}, out);
}

void OverlayHelpPanel(const HelpPanel& panel, const Frame& panelFrame, int cellWidth, Frame& picture) {
  const int cw = cellWidth == 8 ? 8 : 9;
  const int x0 = panel.left * cw, w = panel.width * cw;
  const int height = std::min(picture.height, panelFrame.height);
  for (int y = panel.top * 16; y < (panel.top + panel.height) * 16 && y < height; ++y) {
    const size_t at = (size_t(y) * size_t(picture.width) + size_t(x0)) * 4;
    std::copy_n(panelFrame.rgba.begin() + ptrdiff_t(at), size_t(w) * 4, picture.rgba.begin() + ptrdiff_t(at));
  }
}

std::string HelpPanelText(const HelpPanel& panel) {
  std::string text;
  for (int r = 1; r + 1 < panel.height; ++r) {
    std::string line;
    for (int c = 1; c + 1 < panel.width; ++c) line.push_back(char(panel.at(r, c).ch));
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    line.erase(line.find_last_not_of(' ') + 1);
    line.erase(0, first);
    // The gap between the keys and what they do reads as a colon.
    const size_t gap = line.find("  ");
    if (gap != std::string::npos) line.replace(gap, line.find_first_not_of(' ', gap) - gap, ": ");
    text += line + "\n";
  }
  return text;
}

std::string DeskTitle(const std::string& program, const ProgramStatus& status, const std::string& hint) {
  // Titles are cut short by terminals and window managers; the hint at the
  // end must survive.
  constexpr size_t kFolderShown = 80;
  std::string folder = status.folder;
  if (folder.size() > kFolderShown) {
    size_t cut = folder.size() - (kFolderShown - 3);
    // Not inside a UTF-8 sequence.
    while (cut < folder.size() && (uint8_t(folder[cut]) & 0xC0) == 0x80) ++cut;
    folder = "..." + folder.substr(cut);
  }
  std::string t = program;
  if (!status.title.empty()) t += " - " + status.title;
  if (!folder.empty()) t += (status.title.empty() ? " - " : " in ") + folder;
  if (!hint.empty()) t += " - " + hint;
  return t;
}

bool FirstStart(const std::string& program) {
  namespace fs = std::filesystem;
  fs::path dir;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
    dir = fs::path(state) / "zlpack";
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    dir = fs::path(home) / ".local" / "state" / "zlpack";
  } else {
    return true;
  }
  const fs::path marker = dir / (program + ".started");
  std::error_code ec;
  if (fs::exists(marker, ec)) return false;
  fs::create_directories(dir, ec);
  std::ofstream(marker) << "the first start's hint has been shown\n";
  return true;
}

}  // namespace zl
