/*
 * Turns the parsed options of --cat and --export into one call: a file drawn to standard output, a
 * gallery, a batch into a folder, or a single file. RunExportCommand tries these in that order,
 * and each branch returns, so a later check can rely on the earlier cases being gone. Options that
 * contradict each other throw UsageError before any drawing starts, so the caller has to catch it.
 * Files opened here that fail are reported on standard error with exit code 1; otherwise the code
 * comes from the function that did the work.
 */
#include "export/export_command.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "export/batch.h"
#include "export/export.h"
#include "export/gallery.h"

namespace zl::viewer {
namespace {

// A number of seconds from 0 to `high`, plain decimals ("2", "0.5").
double SecondsOption(const ParsedOptions& o, const std::string& name, int high) {
  // Text that is no plain decimal becomes -1, so the range test below refuses it with the same
  // message as a number out of range.
  const double seconds = PlainDecimal(o.Value(name).value_or("")).value_or(-1);
  if (seconds < 0 || seconds > high)
    throw UsageError("--" + name + " needs seconds from 0 to " + std::to_string(high));
  return seconds;
}

// Fields whose option is absent keep the defaults of ExportOptions; an unset cellWidth or font
// stays empty, which leaves the choice to the SAUCE record or the viewer.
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
  // Asks for the option itself, not for a scale other than 1, so that an explicit "--scale 1" with
  // --thumb is refused too.
  if (e.thumbWidth && o.Has("scale")) throw UsageError("--thumb and --scale do not go together");
  if (o.Has("baud")) e.baud = WholeNumberOption(o, "baud", 300, 115200);
  if (o.Has("hold")) e.holdSeconds = SecondsOption(o, "hold", 60);
  return e;
}

// The options that make sense only for some formats.
void CheckFormat(const ParsedOptions& o, const ExportOptions& options, ExportFormat format) {
  if (options.full && format == ExportFormat::kBin)
    throw UsageError("--full does not apply to .bin (the 32768 bytes of the text memory)");
  const bool animated = format == ExportFormat::kWebp || format == ExportFormat::kGif;
  if (animated) {
    if (o.Has("thumb")) throw UsageError("--thumb is for .png");
    if (options.full && o.Has("baud")) throw UsageError("--full and --baud do not go together (a drawing shows the screen)");
    // Returning here lets --scale, --baud and --hold through for .webp and .gif; the checks below
    // would refuse them.
    return;
  }
  if (o.Has("baud") || o.Has("hold")) throw UsageError("--baud and --hold are for .webp and .gif");
  if (format != ExportFormat::kPng && (o.Has("scale") || o.Has("thumb")))
    throw UsageError("--scale and --thumb are for .png");
}

// Without --colors the output is 24-bit colour; the option only ever reduces it.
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
  // A terminal that reports 0 columns counts as unknown. Passed on as a width, 0 would be narrower
  // than any piece and CatFile would write nothing.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return int(size.ws_col);
}

int Cat(const std::string& file, ColourMode mode) {
  auto fs = PosixFileSystem::FromHost();
  return CatFile(*fs, file, mode, TerminalColumns(), std::cout, std::cerr);
}

}  // namespace

// The caller must have seen --cat with a value, as it is dereferenced unchecked.
int RunCatCommand(const ParsedOptions& o) {
  if (!o.positional.empty()) throw UsageError("--cat takes one FILE");
  if (o.Has("export")) throw UsageError("--cat and --export do not go together");
  return Cat(*o.Value("cat"), ColoursOf(o));
}

int RunExportCommand(const ParsedOptions& o, std::optional<int> cellWidth) {
  if (!o.positional.empty()) throw UsageError("--export takes no FILE or PATTERN besides its own");
  if (o.Has("record")) throw UsageError("--record does not go with --export");
  const auto& args = o.Arguments("export");
  // Inputs come as arguments, or (with -o) from a --from list as well.
  if (args.empty() && !(o.Has("output") && o.Has("from")))
    throw UsageError("option '--export' needs arguments (FILE OUT, or FILE|DIR... -o DIR, or -o DIR --from LIST)");
  // OUT "-": the whole file for a terminal, on standard output.
  if (args.size() == 2 && args[1] == "-") {
    // No --format at all is accepted, since "-" already implies utf8ansi.
    if (const auto f = o.Value("format"); f && *f != "utf8ansi")
      throw UsageError("--export FILE - writes utf8ansi only");
    return Cat(args[0], ColoursOf(o));
  }
  // This test has to follow the "-" case above, the one form of --export where --colors is valid.
  if (o.Has("colors")) throw UsageError("--colors goes with --cat or --export FILE -");
  if (o.Value("format") == "utf8ansi") throw UsageError("utf8ansi goes to standard output: --export FILE - or --cat FILE");
  const ExportOptions options = ExportOptionsOf(o, cellWidth);
  if ((o.Has("gallery") || o.Has("web")) && !o.Has("output")) throw UsageError("--gallery and --web go with -o DIR");
  // Tested before the plain batch because both carry -o; below this block --gallery is no longer
  // looked at.
  if (const auto outDir = o.Value("output"); outDir && o.Has("gallery")) {
    if (args.size() != 1) throw UsageError("--gallery takes one PACK, a folder or an archive");
    if (o.Has("format") || o.Has("jobs")) throw UsageError("--gallery makes .png thumbnails: no --format or -j");
    // A gallery is checked as .png, so --thumb and --scale pass while --baud and --hold are
    // refused.
    CheckFormat(o, options, ExportFormat::kPng);
    GallerySettings gallery;
    gallery.thumbs = options;
    gallery.webDir = FindWebDir(o.Value("web").value_or(""));
    auto fs = PosixFileSystem::FromHost();
    return WriteGallery(*fs, args[0], *outDir, gallery, std::cerr);
  }
  if (const auto outDir = o.Value("output")) {
    BatchSettings batch;
    batch.options = options;
    if (const auto f = o.Value("format")) {
      const auto format = FormatOfName(*f);
      if (!format) throw UsageError("--format must be png, txt, ans, bin, xb, webp or gif");
      batch.format = *format;
    }
    CheckFormat(o, options, batch.format);
    // hardware_concurrency may return 0 when the count is unknown; the maximum with 1 then gives
    // one job.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    batch.jobs = o.Has("jobs") ? WholeNumberOption(o, "jobs", 1, 1024) : cores;
    batch.progress = ::isatty(STDERR_FILENO) == 1;
    batch.follow = o.Has("follow");
    batch.keepExtension = o.Has("keep-extension");
    // A factory rather than one file system, so the batch can make as many as it needs.
    batch.makeFileSystem = [] { return std::unique_ptr<FileSystem>(PosixFileSystem::FromHost()); };
    batch.resume = o.Has("resume");
    // --from: the list read as the run goes; "-" is standard input.
    std::ifstream listFile;
    // Points at std::cin or at listFile. The lambda below copies only the pointer, so listFile is
    // declared out here to stay alive until RunBatch has returned.
    std::istream* list = nullptr;
    if (const auto from = o.Value("from")) {
      if (*from == "-") {
        list = &std::cin;
      } else {
        listFile.open(*from, std::ios::binary);
        if (!listFile) {
          std::cerr << "viewer: cannot read the list " << *from << ": " << std::strerror(errno) << "\n";
          return 1;
        }
        list = &listFile;
      }
      const bool nul = o.Has("null");
      batch.moreInputs = [list, nul] { return NextListedPath(*list, nul); };
    } else if (o.Has("null")) {
      throw UsageError("-0 goes with --from");
    }
    // --manifest: written afresh, or added to with --resume (a line cut off
    // by an interrupted run is ended first, so each line stays whole).
    std::ofstream manifest;
    if (const auto path = o.Value("manifest")) {
      bool ended = true;
      if (batch.resume) {
        // Opened at its end, so tellg gives the size. A missing or empty file leaves `ended` true;
        // one whose last byte is "x" makes it false, and a newline is written before the first new
        // entry.
        std::ifstream before(*path, std::ios::binary | std::ios::ate);
        if (before && before.tellg() > 0) {
          before.seekg(-1, std::ios::end);
          ended = before.get() == '\n';
        }
      }
      manifest.open(*path, std::ios::binary | (batch.resume ? std::ios::app : std::ios::trunc));
      if (!manifest) {
        std::cerr << "viewer: cannot write the manifest " << *path << ": " << std::strerror(errno) << "\n";
        return 1;
      }
      if (!ended) manifest << '\n';
      batch.manifest = &manifest;
    }
    const int code = RunBatch(args, *outDir, batch, std::cerr);
    if (manifest.is_open()) {
      // Closing flushes what is still buffered, so a full disk may show only now. That failure
      // returns 1 even when the batch itself succeeded, as the manifest is then incomplete.
      manifest.close();
      if (!manifest) {
        std::cerr << "viewer: cannot write the manifest " << *o.Value("manifest") << ": " << std::strerror(errno)
                  << "\n";
        return 1;
      }
    }
    return code;
  }
  // Reached only without -o. --format is refused here too, because a single file takes its format
  // from the extension of OUT.
  if (o.Has("format") || o.Has("jobs") || o.Has("follow") || o.Has("keep-extension") || o.Has("from") ||
      o.Has("resume") || o.Has("manifest") || o.Has("null"))
    throw UsageError("--format, -j, --follow, --keep-extension, --from, --resume and --manifest go with -o DIR");
  if (args.size() != 2) throw UsageError("--export takes FILE OUT, or FILE|DIR... with -o DIR");
  const auto format = FormatOfPath(args[1]);
  if (!format) {
    std::cerr << "viewer: --export: " << args[1] << ": the output must end in .bin, .txt, .ans, .png, .xb, .webp or .gif\n";
    // The usage code 2, returned directly with its own message instead of thrown as UsageError.
    return 2;
  }
  CheckFormat(o, options, *format);
  auto fs = PosixFileSystem::FromHost();
  return ExportFile(*fs, args[0], args[1], *format, options, std::cerr);
}

}  // namespace zl::viewer
