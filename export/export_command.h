// The viewer's --export command line: one file, or many with -o DIR; and
// --cat, a file for a modern terminal.
#pragma once

#include <optional>

#include "frontends/common/options.h"

namespace zl::viewer {

// Runs --export as parsed (`cellWidth` is --cell-width when given); the
// exit code. Throws UsageError for a bad option value.
int RunExportCommand(const ParsedOptions& options, std::optional<int> cellWidth);

// Runs --cat FILE: the file whole as UTF-8 with SGR colours on standard
// output (--colors 256|16 for terminals without 24-bit colour); the exit code.
int RunCatCommand(const ParsedOptions& options);

}  // namespace zl::viewer
