// The web build has no --export or --cat: it writes no files and has no libpng. The
// page's launcher never runs it; this keeps the viewer's main the same.
#include <iostream>

#include "export/export_command.h"

namespace zl::viewer {

int RunExportCommand(const ParsedOptions&, std::optional<int>) {
  std::cerr << "viewer: --export is not part of the web build\n";
  return 1;
}

int RunCatCommand(const ParsedOptions&) {
  std::cerr << "viewer: --cat is not part of the web build\n";
  return 1;
}

}  // namespace zl::viewer
