/*
 * Turns the parsed command line of an export into one of three jobs: a gallery of thumbnails, a
 * batch into a directory, or one file written to one output. The drawing options are gathered once
 * and handed to whichever job runs, after a check against the format that job settles on. Wrong
 * usage leaves as a UsageError, except an unknown output extension, which prints a message and
 * returns 2; otherwise the job's own result is returned.
 */
#include "viewer/export_command.h"

#include <unistd.h>

#include <iostream>
#include <thread>

#include "viewer/batch.h"
#include "viewer/export.h"
#include "viewer/gallery.h"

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
    if (*f == "viewer") e.font = ExportFont::kViewer;
    else if (*f == "default") e.font = ExportFont::kDefault;
    else if (*f == "form") e.font = ExportFont::kForm;
    else if (*f == "small") e.font = ExportFont::kSmall;
    else throw UsageError("--font must be viewer, default, form or small");
  }
  if (o.Has("scale")) e.scale = WholeNumberOption(o, "scale", 1, 4);
  if (o.Has("thumb")) e.thumbWidth = WholeNumberOption(o, "thumb", 1, 720);
  // Presence counts, not the value: --thumb 200 with --scale 1 is refused too.
  if (e.thumbWidth && o.Has("scale")) throw UsageError("--thumb and --scale do not go together");
  return e;
}

// The options that make sense only for some formats.
void CheckFormat(const ParsedOptions& o, const ExportOptions& options, ExportFormat format) {
  if (options.full && format == ExportFormat::kBin)
    throw UsageError("--full does not apply to .bin (the 32768 bytes of the text memory)");
  // Asks the parsed options rather than the gathered ones, so even --scale 1 is refused for a
  // .txt.
  if (format != ExportFormat::kPng && (o.Has("scale") || o.Has("thumb")))
    throw UsageError("--scale and --thumb are for .png");
}

}  // namespace

int RunExportCommand(const ParsedOptions& o, std::optional<int> cellWidth) {
  if (!o.positional.empty()) throw UsageError("--export takes no FILE or PATTERN besides its own");
  const auto& args = o.Arguments("export");
  const ExportOptions options = ExportOptionsOf(o, cellWidth);
  // Must come before the branches below: without -o neither is entered, and --gallery would be
  // silently ignored by the single-file export.
  if ((o.Has("gallery") || o.Has("web")) && !o.Has("output")) throw UsageError("--gallery and --web go with -o DIR");
  // Tested ahead of the plain -o branch, which would otherwise take a gallery as a batch.
  if (const auto outDir = o.Value("output"); outDir && o.Has("gallery")) {
    if (args.size() != 1) throw UsageError("--gallery takes one PACK, a folder or an archive");
    if (o.Has("format") || o.Has("jobs")) throw UsageError("--gallery makes .png thumbnails: no --format or -j");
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
      if (!format) throw UsageError("--format must be png, txt, ans or bin");
      batch.format = *format;
    }
    // Waits until --format has been applied, since without it the batch keeps its default format.
    CheckFormat(o, options, batch.format);
    // hardware_concurrency may return 0 when the count is unknown; the batch still gets one job.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    batch.jobs = o.Has("jobs") ? WholeNumberOption(o, "jobs", 1, 1024) : cores;
    batch.progress = ::isatty(STDERR_FILENO) == 1;
    // A factory, not one shared object: each call hands out a separate file system.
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
