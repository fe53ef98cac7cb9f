// viewer: the Zephyrlancers pack viewer on one of the front ends.
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "frontends/common/options.h"
#include "frontends/launcher/launcher.h"
#include "viewer/export_command.h"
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

int Baud(const zl::ParsedOptions& o) { return o.Has("baud") ? zl::WholeNumberOption(o, "baud", 300, 115200) : 0; }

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
  def.notes =
      "Export (no display):\n"
      "  viewer --export FILE OUT [--full] [--sauce] [--cell-width 8|9] [--ice] [--aspect]\n"
      "         [--font viewer|default|form|small] [--scale 1-4 | --thumb W]\n"
      "    OUT's extension picks the format: .png, .txt (UTF-8), .ans (clean ANSI: colours,\n"
      "    CP437 bytes, CR LF rows) or .bin (the 32768 bytes of the text memory). By default\n"
      "    the page is the viewer's (up to 205 rows); --full draws the whole file. --aspect\n"
      "    stretches the picture to 4:3 and --scale N zooms it, as for the window. With\n"
      "    --sauce the file's SAUCE record picks iCE colours, letter spacing, aspect and font;\n"
      "    the options given win over it.\n"
      "  viewer --export FILE|DIR... -o DIR [--format png|txt|ans|bin] [-j N] [options above]\n"
      "    exports many files at once (folders recursed for .ANS, .ASC and .NFO files) into\n"
      "    DIR, each named as its input with the format's extension; a progress line on a\n"
      "    terminal, one line per file that failed, exit 1 if any did.\n";
  def.options = {
      {"export", zl::kOneOrMoreArguments, "FILE OUT",
       "draw FILE as the viewer shows it into OUT (.bin, .txt, .ans or .png) and end; no display"},
      {"cell-width", 1, "8|9", "pixels per character column of the window and of --export .png (default 9)"},
      {"baud", 1, "N", "draw a chosen file at N bits a second (300-115200), as over a modem (B: another speed)"},
      {"full", 0, "", "--export: the whole file on a page that grows past 205 rows (up to 100000); not .bin"},
      {"sauce", 0, "", "--export: follow the file's SAUCE record (iCE colours, letter spacing, aspect, font)"},
      {"ice", 0, "", "--export .png: iCE colours, the blink bit shows a bright background"},
      {"font", 1, "viewer|default|form|small",
       "--export .png: the viewer's 8x16 font, the mode's 8x16, the 8x14 form font or the 8x8 small font"},
      {"thumb", 1, "W", "--export .png: a thumbnail W pixels wide (box-filtered; at most the picture's width)"},
      {"output", 1, "DIR", "--export FILE|DIR... -o DIR: export many files into DIR (folders recursed)", 'o'},
      {"format", 1, "png|txt|ans|bin", "with -o: the output format (default png)"},
      {"jobs", 1, "N", "with -o: files exported at once (default: the number of cores)", 'j'},
  };
  def.runWithoutFrontend = [](const zl::ParsedOptions& o) -> std::optional<int> {
    if (!o.Has("export")) return std::nullopt;
    return zl::viewer::RunExportCommand(o, o.Has("cell-width") ? std::optional<int>(CellWidth(o)) : std::nullopt);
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
