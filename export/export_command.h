// The viewer's --export command line: one file, or many with -o DIR.
#pragma once

#include <optional>

#include "frontends/common/options.h"

namespace zl::viewer {

// Runs --export as parsed (`cellWidth` is --cell-width when given); the
// exit code. Throws UsageError for a bad option value.
int RunExportCommand(const ParsedOptions& options, std::optional<int> cellWidth);

}  // namespace zl::viewer
