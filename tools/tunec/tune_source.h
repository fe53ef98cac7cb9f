// Reader of the text tune format (data/tunes/FORMAT.md): turns a tune source
// into the structured module that music/module_writer.h encodes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "music/module_writer.h"

namespace zl::tune {

struct SourceError {
  int line = 0;  // 1-based line of the source; 0 for the tune as a whole
  std::string message;
};

// Parses a whole source. On success returns the module and leaves `errors`
// empty; otherwise returns nothing and lists every problem found (reading goes
// on after a bad line, so one run reports them all, up to a bound).
std::optional<rad::Module> ParseTune(std::string_view source, std::vector<SourceError>& errors);

// "name:line: message", or "name: message" for line 0.
std::string FormatError(const std::string& name, const SourceError& error);

// Compiles a tune file to a module file. Returns 0 on success, 1 when the
// source has errors or a file cannot be read or written (the messages go to
// `diagnostics`, one a line). The output is written to a temporary file and
// renamed into place, so a failed run never leaves a partial module.
int CompileTuneFile(const std::string& in, const std::string& out, std::string& diagnostics);

}  // namespace zl::tune
