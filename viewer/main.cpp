// viewer: the Zephyrlancers pack viewer on one of the front ends.
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/common/options.h"
#include "frontends/launcher/launcher.h"
#include "export/export_command.h"
#include "files/file_system.h"
#include "machine/host.h"
#include "viewer/piece_fonts.h"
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

// --root DIR: the folder, made absolute with links resolved, that is the
// whole file system (C:\ and nothing above it or beside it).
std::optional<std::string> Root(const zl::ParsedOptions& o) {
  auto v = o.Value("root");
#ifdef __EMSCRIPTEN__
  // In the web page the folder the page starts the viewer in (its pack) is
  // always the whole file system.
  if (!v) v = std::filesystem::current_path().string();
#endif
  if (!v) return std::nullopt;
  std::error_code ec;
  const auto dir = std::filesystem::canonical(*v, ec);
  if (ec || !std::filesystem::is_directory(dir, ec)) throw zl::UsageError("--root needs a folder: " + *v);
  return dir.string();
}

// The viewer's file system: the host's with its drives, or one folder.
// Inside the folder the viewer starts where the process is; elsewhere at
// the folder's top.
std::unique_ptr<zl::viewer::PosixFileSystem> MakeFileSystem(const std::optional<std::string>& root) {
  if (!root) return zl::viewer::PosixFileSystem::FromHost();
  std::error_code ec;
  std::string start = std::filesystem::current_path(ec).string();
  const auto within = std::filesystem::path(start).lexically_relative(*root);
  if (ec || within.empty() || *within.begin() == "..") start = *root;
  return std::make_unique<zl::viewer::PosixFileSystem>(std::vector<std::string>{*root}, start);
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
  def.installedName = "zlpack-viewer";
  def.summary = "the Zephyrlancers pack viewer: ANSI, ASCII and NFO art, RAD tunes";
  def.usage = "[FILE, FOLDER or PATTERN]";
  // A shell glob may give several names: the first is looked at, the rest
  // are ignored, as the viewer always did with its command line.
  def.maxPositional = std::numeric_limits<int>::max();
  // An 80 x 24 terminal shows 24 of the 25 rows, around what matters.
  def.rowsNeeded = 24;
  def.notes =
      "Export, without a display (formats, options, batch mode: man {page}):\n"
      "  {name} --export FILE OUT [--full] [--sauce] [--scale N | --thumb W] [...]\n"
      "  {name} --export FILE OUT.webp|OUT.gif [--baud N] [--hold SECONDS] [...]\n"
      "  {name} --export FILE|DIR... -o DIR [--format FORMAT] [-j N] [options]\n"
      "  {name} --export PACK -o DIR --gallery [--web DIR] [--thumb W]\n"
      "  {name} --cat FILE [--colors 256|16]   (or --export FILE -)\n";
  def.options = {
      {"export", zl::kAnyArguments, "FILE OUT", "draw FILE into OUT, by OUT's extension"},
      {"cat", 1, "FILE", "FILE whole as UTF-8 and colours, for a terminal"},
      {"colors", 1, "256|16", "--cat: colours for older terminals"},
      {"cell-width", 1, "8|9", "pixels a column in window and .png (9)"},
      {"baud", 1, "N", "draw at N bits a second (300-115200)"},
      {"hold", 1, "SECONDS", "--export .gif/.webp: last frame held (3)"},
      {"root", 1, "DIR", "the whole file system is DIR (no drives)"},
      {"full", 0, "", "ANSI files whole, past row 205 (also --export)"},
      {"sauce", 0, "", "--export: follow the file's SAUCE record"},
      {"ice", 0, "", "iCE colours (whole files, --export .png)"},
      {"font", 1, "viewer|default|form|small", "the font (whole files, --export .png)"},
      {"thumb", 1, "W", "--export .png: a thumbnail W pixels wide"},
      {"output", 1, "DIR", "--export FILE|DIR... into DIR", 'o'},
      {"format", 1, "png|txt|ans|bin|xb|webp|gif", "with -o: the output format (png)"},
      {"jobs", 1, "N", "with -o: files at once (default: cores)", 'j'},
      {"keep-extension", 0, "", "with -o: X.ANS gives X.ANS.png"},
      {"follow", 0, "", "with -o: links to folders, other file systems"},
      {"from", 1, "FILE|-", "with -o: more inputs, one path a line"},
      {"null", 0, "", "with --from: paths end in NUL bytes", '0'},
      {"resume", 0, "", "with -o: skip inputs whose output is done"},
      {"manifest", 1, "FILE", "with -o: a JSON line per file into FILE"},
      {"gallery", 0, "", "with -o: the pack as a static web site"},
      {"web", 1, "DIR", "--gallery: the web page's files"},
  };
  def.runWithoutFrontend = [](const zl::ParsedOptions& o) -> std::optional<int> {
    if (o.Has("cat")) return zl::viewer::RunCatCommand(o);
    if (!o.Has("export")) return std::nullopt;
    return zl::viewer::RunExportCommand(o, o.Has("cell-width") ? std::optional<int>(CellWidth(o)) : std::nullopt);
  };
  // viewer.conf: defaults for a run on a front end (man zlpack-viewer, FILES).
  def.settingsFile = "viewer.conf";
  def.settings = {{"full", zl::SettingSpec::Kind::kSwitch},
                  {"ice", zl::SettingSpec::Kind::kSwitch},
                  {"aspect", zl::SettingSpec::Kind::kSwitch},
                  {"font", zl::SettingSpec::Kind::kChoice, {"viewer", "default", "form", "small"}},
                  {"cell-width", zl::SettingSpec::Kind::kChoice, {"8", "9"}},
                  {"scale", zl::SettingSpec::Kind::kNumber, {}, 1, 16},
                  {"frontend", zl::SettingSpec::Kind::kChoice, {"window", "terminal", "headless"}}};
  def.prepare = [&typed](const zl::ParsedOptions& o, zl::FrontendConfig& config) {
    config.cellWidth = CellWidth(o);
    const int baud = Baud(o);
    const bool whole = o.Has("full");
    zl::viewer::ViewLook look;
    if (o.Has("cell-width")) look.cellWidth = config.cellWidth;
    look.ice = o.Has("ice");
    look.aspect = o.Has("aspect");
    if (const auto f = o.Value("font")) {
      look.font = zl::viewer::FontOfWord(*f);
      if (!look.font) throw zl::UsageError(std::string("--font must be ") + zl::viewer::kFontWords);
    }
    const std::optional<std::string> root = Root(o);
    std::vector<std::string> args = o.positional;
    return zl::ProgramMain([args, typed, baud, whole, look, root](zl::Machine& m) {
      auto fs = MakeFileSystem(root);
      // Long archive work lets the page's events run meanwhile.
      fs->SetGiveWay([&m] { m.host().GiveWay(); });
      zl::viewer::Viewer viewer(m, *fs);
      viewer.SetBaud(baud);
      viewer.SetWholeFiles(whole);
      viewer.SetLook(look);
      if (root) viewer.HideDrives();
      return viewer.Run(args, typed);
    });
  };
  return zl::RunLauncher(def, argc, argv);
}
