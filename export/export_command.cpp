#include "export/export_command.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>
#include <thread>

#include "export/batch.h"
#include "export/export.h"

namespace zl::viewer {
namespace {

ExportOptions ExportOptionsOf(const ParsedOptions& o, std::optional<int> cellWidth) {
    ExportOptions e;
  e.full = o.Has("full");
  e.sauce = o.Has("sauce");
  e.cellWidth = cellWidth;
  e.ice = o.Has("ice");
  e.aspect = o.Has("aspect");
  if (const auto f = o.Value("font")) {
    e.font = FontOfWord(*f);
    if (!e.font) throw UsageError(std::string("--font must be ") + kFontWords);
  }
  if (o.Has("scale")) e.scale = WholeNumberOption(o, "scale", 1, 4);
  if (o.Has("thumb")) e.thumbWidth = WholeNumberOption(o, "thumb", 1, 720);
  if (e.thumbWidth && o.Has("scale")) throw UsageError("--thumb and --scale do not go together");
  return e;
}

// The options that make sense only for some formats.
void CheckFormat(const ParsedOptions& o, const ExportOptions& options, ExportFormat format) {
  if (options.full && format == ExportFormat::kBin)
    throw UsageError("--full does not apply to .bin (the 32768 bytes of the text memory)");
  if (format != ExportFormat::kPng && (o.Has("scale") || o.Has("thumb")))
    throw UsageError("--scale and --thumb are for .png");
}

ColourMode ColoursOf(const ParsedOptions& o) {
  const auto v = o.Value("colors");
  if (!v) return ColourMode::kTrueColour;
  if (*v == "256") return ColourMode::k256;
  if (*v == "16") return ColourMode::k16;
  throw UsageError("--colors must be 256 or 16");
}

// The columns of the terminal standard output goes to; nullopt when it goes
// elsewhere (a file, a pipe), where no width applies.
std::optional<int> TerminalColumns() {
  if (::isatty(STDOUT_FILENO) != 1) return std::nullopt;
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return int(size.ws_col);
}

int Cat(const std::string& file, ColourMode mode) {
  auto fs = PosixFileSystem::FromHost();
  return CatFile(*fs, file, mode, TerminalColumns(), std::cout, std::cerr);
}

}  // namespace

int RunCatCommand(const ParsedOptions& o) {
  if (!o.positional.empty()) throw UsageError("--cat takes one FILE");
  if (o.Has("export")) throw UsageError("--cat and --export do not go together");
  return Cat(*o.Value("cat"), ColoursOf(o));
}

int RunExportCommand(const ParsedOptions& o, std::optional<int> cellWidth) {
  if (!o.positional.empty()) throw UsageError("--export takes no FILE or PATTERN besides its own");
  const auto& args = o.Arguments("export");
  // OUT "-": the whole file for a terminal, on standard output.
  if (args.size() == 2 && args[1] == "-") {
    if (const auto f = o.Value("format"); f && *f != "utf8ansi")
      throw UsageError("--export FILE - writes utf8ansi only");
    return Cat(args[0], ColoursOf(o));
  }
  if (o.Has("colors")) throw UsageError("--colors goes with --cat or --export FILE -");
  if (o.Value("format") == "utf8ansi") throw UsageError("utf8ansi goes to standard output: --export FILE - or --cat FILE");
  const ExportOptions options = ExportOptionsOf(o, cellWidth);
  if (const auto outDir = o.Value("output")) {
    BatchSettings batch;
    batch.options = options;
    if (const auto f = o.Value("format")) {
      const auto format = FormatOfName(*f);
      if (!format) throw UsageError("--format must be png, txt, ans or bin");
      batch.format = *format;
    }
    CheckFormat(o, options, batch.format);
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    batch.jobs = o.Has("jobs") ? WholeNumberOption(o, "jobs", 1, 1024) : cores;
    batch.progress = ::isatty(STDERR_FILENO) == 1;
    batch.makeFileSystem = [] { return std::unique_ptr<FileSystem>(PosixFileSystem::FromHost()); };
    return RunBatch(args, *outDir, batch, std::cerr);
  }
  if (o.Has("format") || o.Has("jobs")) throw UsageError("--format and -j go with -o DIR");
  if (args.size() != 2) throw UsageError("--export takes FILE OUT, or FILE|DIR... with -o DIR");
  const auto format = FormatOfPath(args[1]);
  if (!format) {
    std::cerr << "viewer: --export: " << args[1] << ": the output must end in .bin, .txt, .ans or .png\n";
    return 2;
  }
  CheckFormat(o, options, *format);
  auto fs = PosixFileSystem::FromHost();
  return ExportFile(*fs, args[0], args[1], *format, options, std::cerr);
}

}  // namespace zl::viewer
