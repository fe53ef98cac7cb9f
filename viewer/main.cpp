// viewer: the Zephyrlancers pack viewer on one of the front ends.
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "frontends/common/options.h"
#include "frontends/common/script_player.h"
#include "frontends/launcher/launcher.h"
#include "viewer/export.h"
#include "viewer/file_system.h"
#include "viewer/viewer.h"

namespace {

int CellWidth(const zl::ParsedOptions& o) {
  const auto v = o.Value("cell-width");
  if (!v) return 9;
  if (*v == "8") return 8;
  if (*v == "9") return 9;
  throw zl::UsageError("--cell-width must be 8 or 9");
}

int Baud(const zl::ParsedOptions& o) {
  const auto v = o.Value("baud");
  if (!v) return 0;
  int n = 0;
  size_t used = 0;
  try {
    n = std::stoi(*v, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != v->size() || n < 300 || n > 115200) throw zl::UsageError("--baud needs a whole number from 300 to 115200");
  return n;
}

// The command as typed, for the prompt line of the screen that scrolls away.
std::string CommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a.find_first_of(" \t'\"") != std::string::npos) a = "\"" + a + "\"";
    line += (i ? " " : "") + a;
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string typed = CommandLine(argc, argv);
  zl::ProgramDefinition def;
  def.name = "viewer";
  def.summary = "the Zephyrlancers pack viewer: browse the pack, view ANSI/ASCII/NFO art, play RAD tunes";
  def.usage = "[FILE or PATTERN]";
  // A shell glob may give several names: the first is looked at, the rest
  // are ignored, as the viewer always did with its command line.
  def.maxPositional = std::numeric_limits<int>::max();
  // An 80 x 24 terminal shows 24 of the 25 rows, around what matters.
  def.rowsNeeded = 24;
  def.options = {
      {"export", 2, "FILE OUT", "draw FILE as the viewer shows it into OUT (.bin, .txt or .png) and end; no display"},
      {"cell-width", 1, "8|9", "pixels per character column of the window and of --export .png (default 9)"},
      {"baud", 1, "N", "draw a chosen file at N bits a second (300 to 115200), as over a modem; B in the view"
                       " steps through 2400, 9600, 38400 and off, any other key finishes the drawing"},
  };
  def.runWithoutFrontend = [](const zl::ParsedOptions& o) -> std::optional<int> {
    if (!o.Has("export")) return std::nullopt;
    if (!o.positional.empty()) throw zl::UsageError("--export takes no FILE or PATTERN besides its own");
    const auto& a = o.Arguments("export");
    return zl::viewer::RunExport(a.at(0), a.at(1), CellWidth(o), std::cerr,
                                 [](const std::string& path, const zl::Frame& frame) { zl::WritePngFile(path, frame); });
  };
  def.prepare = [&typed](const zl::ParsedOptions& o, zl::FrontendConfig& config) {
    config.cellWidth = CellWidth(o);
    const int baud = Baud(o);
    std::vector<std::string> args = o.positional;
    return zl::ProgramMain([args, typed, baud](zl::Machine& m) {
      auto fs = zl::viewer::PosixFileSystem::FromHost();
      zl::viewer::Viewer viewer(m, *fs);
      viewer.SetBaud(baud);
      return viewer.Run(args, typed);
    });
  };
  return zl::RunLauncher(def, argc, argv);
}
