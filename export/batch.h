// viewer --export FILE|DIR... -o OUTDIR: many files exported in one process
// on a pool of worker threads, each file by the one-file export.
//
// Inputs are files and folders (folders recursed, art files only: .ANS,
// .ASC, .NFO and the binary formats' .BIN, .XB, .ADF, .IDF, .TND and .ICE
// in any case, hidden names skipped; archives are folders too,
// named on their own or met in a folder), named as for the one-file export,
// so paths into archives work as the file system takes them. A folder walk
// stays on the named folder's file system and does not follow links to
// folders (BatchSettings::follow does both); the output folder and what is
// below it are never inputs. An archive is read once by one reader that
// hands its art entries to the workers (export/batch_archive.h), so memory
// holds only the entries being exported. The files a walk finds wait in an
// unnamed scratch file in OUTDIR until they are handed on, and what the run
// must remember of each input and output is a few bytes in memory
// (export/batch_ledger.h): some 30 to 60 bytes an input in all, where the
// names themselves took hundreds.
//
// Each output keeps its input's name with the format's extension, below
// OUTDIR in the subfolders the file had below a folder input; control bytes
// in a name become "_". Every output is written under a temporary name in
// its folder and renamed over its name when whole (output/output_folder.h):
// a link or anything but a regular file at an output's path is left alone,
// and a path that is an input of the run (the same file, however it is
// reached) is never written. Failures are reported one line each, with
// names escaped for the terminal, and do not stop the others. SIGINT and
// SIGTERM stop the run after the files being written.
#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "export/batch_archive.h"
#include "export/export.h"
#include "files/file_system.h"

namespace zl::viewer {

struct BatchSettings {
  ExportFormat format = ExportFormat::kPng;
  ExportOptions options;
  int jobs = 1;                // worker threads
  bool progress = false;       // draw the progress line (stderr is a terminal)
  bool follow = false;         // --follow: links to folders, and other file systems
  bool keepExtension = false;  // --keep-extension: X.ANS gives X.ANS.png
  ArchiveBounds archives;
  // A file system for each worker (they are not shared between threads).
  std::function<std::unique_ptr<FileSystem>()> makeFileSystem;
  // --from: more inputs after the named ones, taken one at a time as the
  // run goes (nullopt at the end), so that a list of a million paths is
  // never held whole.
  std::function<std::optional<std::string>()> moreInputs;
  // --resume: an input whose output is there, a regular file no older than
  // the input (an archive's entries: the archive), is not exported again.
  // Outputs only ever get their names whole, so one that is there is whole.
  bool resume = false;
  // --manifest: one JSON line per input exported (or failed), as it is done.
  std::ostream* manifest = nullptr;
};

// One line of the manifest, without its line end: input, output, format,
// width, rows, the SAUCE title, author, group and date, the output's bytes,
// the milliseconds it took, and the error (null when none; an input that
// gives no file has a null output). Names are the
// inputs' own bytes: UTF-8 as it is, any other byte as the escape \udcXX
// (XX its value), so that no name is lost.
std::string ManifestLine(const std::string& input, const std::string& output, ExportFormat format,
                         const ExportInfo& info, int64_t bytes, int64_t milliseconds, const std::string& error);

// A JSON string of `text` (quotes included), in the manifest's escapes.
std::string JsonString(std::string_view text);

// Reads a --from list: paths ended by a line end (LF; a CR before it is
// dropped), or with `nulSeparated` by NUL bytes; empty entries are skipped.
// Returns nullopt at the end of the stream.
std::optional<std::string> NextListedPath(std::istream& in, bool nulSeparated);

// Runs the batch: 0 when every file was written, 1 when any failed (the
// others are still written), 2 for a usage problem, 128 + the signal's
// number (130, 143) when SIGINT or SIGTERM stopped it.
int RunBatch(const std::vector<std::string>& inputs, const std::string& outDir, const BatchSettings& settings,
             std::ostream& err);

// The progress line: files done of all, files a second, time left.
std::string ProgressLine(size_t done, size_t total, double seconds, int width = 24);

// Text for the terminal: control bytes (0 to 31, 127) and bytes that are
// not UTF-8 shown as the glyph code page 437 gives them, as the file list
// shows names, and C1 control characters as "?"; line ends kept.
std::string TerminalText(std::string_view text);

// A name for an output file: control bytes (0 to 31, 127) become "_".
std::string OutputName(std::string_view name);

}  // namespace zl::viewer
