// viewer --export FILE|DIR... -o OUTDIR: many files exported in one process
// on a pool of worker threads, each file by the one-file export.
//
// Inputs are files and folders (folders recursed, art files only: .ANS,
// .ASC, .NFO and the binary formats' .BIN, .XB, .ADF, .IDF, .TND and .ICE
// in any case, hidden names skipped; archives are folders too,
// named on their own or met in a folder), named as for the one-file export,
// so paths into archives work as the file system takes them.
// Each output keeps its input's name with the format's extension, below
// OUTDIR in the subfolders the file had below a folder input. Failures are
// reported one line each and do not stop the others.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "export/export.h"
#include "files/file_system.h"

namespace zl::viewer {

struct BatchJob {
  std::string input;   // as the file system opens it
  std::string output;  // OUTDIR/[subfolders/]NAME.EXT
};

// The files of `inputs` and their outputs, in order; an input that is
// neither a readable file nor a folder, or an output that another input
// already takes, is a line in `problems` instead.
std::vector<BatchJob> CollectBatch(FileSystem& fs, const std::vector<std::string>& inputs, const std::string& outDir,
                                   ExportFormat format, std::vector<std::string>& problems);

struct BatchSettings {
  ExportFormat format = ExportFormat::kPng;
  ExportOptions options;
  int jobs = 1;           // worker threads
  bool progress = false;  // draw the progress line (stderr is a terminal)
  // A file system for each worker (they are not shared between threads).
  std::function<std::unique_ptr<FileSystem>()> makeFileSystem;
};

// Runs the batch: 0 when every file was written, 1 when any failed (the
// others are still written), 2 for a usage problem.
int RunBatch(const std::vector<std::string>& inputs, const std::string& outDir, const BatchSettings& settings,
             std::ostream& err);

// The progress line: files done of all, files a second, time left.
std::string ProgressLine(size_t done, size_t total, double seconds, int width = 24);

}  // namespace zl::viewer
