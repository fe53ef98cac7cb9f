// An export of art written into a fresh folder: the input file, the
// messages, and the call as the command line makes it.
#pragma once

#include <sstream>
#include <string>

#include "tests/viewer/fakes.h"
#include "export/export.h"

namespace zl::viewer::testing {

struct ExportRun {
  TempTree tree;
  std::ostringstream err;
  int Run(const std::string& bytes, const std::string& out, const ExportOptions& options = {}) {
    tree.File("in.ans", bytes);
    auto fs = PosixFileSystem::FromHost();
    return ExportFile(*fs, tree.Path("in.ans"), tree.Path(out), *FormatOfPath(out), options, err);
  }
};

}  // namespace zl::viewer::testing
