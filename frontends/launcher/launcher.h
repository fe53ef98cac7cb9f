// The one launcher of the front-end programs (apply, viewer): parses the
// common options and the program's own, picks the front end, reads the key
// script before anything starts, runs the program and turns its end into
// the process's exit code.
//
//   int main(int argc, char** argv) {
//     zl::ProgramDefinition def;
//     def.name = "apply";
//     def.summary = "the application form";
//     def.prepare = [](const zl::ParsedOptions&, zl::FrontendConfig&) {
//       return zl::ProgramMain([](zl::Machine& m) { ...; return 0; });
//     };
//     return zl::RunLauncher(def, argc, argv);
//   }
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontends/common/options.h"
#include "frontends/common/settings.h"
#include "frontends/frontend.h"

namespace zl {

struct ProgramDefinition {
  std::string name;     // "viewer"
  std::string summary;  // one line for --help
  std::string usage;    // positional part of the usage line: "[FILE or PATTERN]"
  std::string notes;    // more of the --help text, after the options (may be empty)
  std::vector<OptionSpec> options;  // the program's own, besides the common ones
  int maxPositional = 0;
  int rowsShown = 25;  // FrontendConfig::rowsShown
  int rowsNeeded = 0;  // FrontendConfig::rowsNeeded

  // Optional: the settings file in the user's configuration folder
  // ("viewer.conf") and the options it may give defaults for.
  std::string settingsFile;
  std::vector<SettingSpec> settings;

  // Optional: a run that needs no front end (viewer --export). Returns the
  // exit code, or nullopt to go on with a normal run. May throw UsageError.
  std::function<std::optional<int>(const ParsedOptions&)> runWithoutFrontend;

  // Builds the program main from the parsed options and arguments; may
  // adjust the front-end configuration (cellWidth, say) and may throw
  // UsageError for a bad value.
  std::function<ProgramMain(const ParsedOptions&, FrontendConfig&)> prepare;
};

// Exit codes of the launcher itself.
inline constexpr int kExitUsage = 2;

int RunLauncher(const ProgramDefinition& program, int argc, char** argv);

// The same over ready-made arguments (without the program name), with the
// streams given: what the tests drive.
int RunLauncher(const ProgramDefinition& program, const std::vector<std::string>& args, std::ostream& out,
                std::ostream& err);

}  // namespace zl
