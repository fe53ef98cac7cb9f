#include "frontends/launcher/launcher.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "frontends/common/keyscript.h"
#include "frontends/common/run_program.h"
#include "frontends/common/settings.h"
#include "version/version.h"

namespace zl {

namespace {

enum class FrontendKind { kWindow, kTerminal, kHeadless };

const char* KindName(FrontendKind k) {
  switch (k) {
    case FrontendKind::kWindow:
      return "window";
    case FrontendKind::kTerminal:
      return "terminal";
    case FrontendKind::kHeadless:
      return "headless";
  }
  return "";
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

std::unique_ptr<Frontend> Make(FrontendKind kind, const FrontendConfig& config) {
  switch (kind) {
    case FrontendKind::kWindow:
      return MakeWindowFrontend(config);
    case FrontendKind::kTerminal:
      return MakeTerminalFrontend(config);
    case FrontendKind::kHeadless:
      return MakeHeadlessFrontend(config);
  }
  return nullptr;
}

std::string Usage(const ProgramDefinition& p, const std::vector<OptionSpec>& all) {
  std::string s = "Usage: " + p.name + " [OPTIONS]";
  if (!p.usage.empty()) s += " " + p.usage;
  s += "\n";
  if (!p.summary.empty()) s += p.summary + "\n";
  s += "\nOptions:\n" + OptionHelp(all);
  s += "\nWithout --frontend: a window when a display is available, else the terminal\n"
       "when standard input and output are terminals. Headless needs --keys.\n"
       "In a window or a terminal, F1 shows the keys of the screen in use.\n";
  if (!p.notes.empty()) s += "\n" + p.notes;
  s += "\nKeys, exit status and examples: man " + p.name + "; key scripts: man zlpack-keys.\n";
  return s;
}

}  // namespace

int RunLauncher(const ProgramDefinition& program, const std::vector<std::string>& args, std::ostream& out,
                std::ostream& err) {
  const std::string& name = program.name;
  auto usageError = [&](const std::string& problem) {
    err << name << ": " << problem << " (try '" << name << " --help')\n";
    return kExitUsage;
  };

  std::vector<OptionSpec> all = CommonOptions();
  all.insert(all.end(), program.options.begin(), program.options.end());

  ParsedOptions options;
  FrontendConfig config;
  std::optional<FrontendKind> kind;
  try {
    options = ParseOptions(args, all, program.maxPositional);
    if (options.Has("help")) {
      out << Usage(program, all);
      return 0;
    }
    if (options.Has("version")) {
      out << VersionLine(name) << "\n";
      return 0;
    }
    auto frontendKind = [&] {
      if (const auto f = options.Value("frontend")) {
        if (*f == "window") kind = FrontendKind::kWindow;
        else if (*f == "terminal") kind = FrontendKind::kTerminal;
        else if (*f == "headless") kind = FrontendKind::kHeadless;
        else throw UsageError("unknown front end '" + *f + "' (window, terminal or headless)");
      }
      if (options.Has("scale")) config.scale = WholeNumberOption(options, "scale", 1, 16);
    };
    frontendKind();
    if (program.runWithoutFrontend) {
      if (const auto code = program.runWithoutFrontend(options)) return *code;
    }
    // The settings file gives defaults to a run on a front end (a run
    // without one, an export, gives the same result wherever it runs).
    if (!program.settingsFile.empty()) {
      if (const auto path = SettingsPath(program.settingsFile)) {
        const Settings settings = LoadSettings(*path, program.settings);
        for (const auto& w : settings.warnings) err << name << ": " << w << "\n";
        ApplySettings(settings, options);
        frontendKind();
      }
    }
  } catch (const UsageError& e) {
    return usageError(e.what());
  } catch (const std::exception& e) {
    err << name << ": " << e.what() << "\n";
    return 1;
  }

  config.programName = name;
  config.mute = options.Has("mute");
  config.aspect43 = options.Has("aspect");
  config.rowsShown = program.rowsShown;
  config.rowsNeeded = program.rowsNeeded;
  std::error_code ec;
  config.startDir = std::filesystem::current_path(ec);
  if (ec) {
    err << name << ": cannot tell the current directory: " << ec.message() << "\n";
    return 1;
  }

  // The key script is read and checked before anything starts.
  if (const auto keys = options.Value("keys")) {
    try {
      config.keys = std::make_shared<const KeyScript>(LoadKeyScript(*keys));
    } catch (const std::exception& e) {
      err << name << ": " << e.what() << "\n";
      return kExitUsage;
    }
  }

  ProgramMain programMain;
  try {
    if (!program.prepare) throw UsageError("nothing to run");
    programMain = program.prepare(options, config);
  } catch (const UsageError& e) {
    return usageError(e.what());
  } catch (const std::exception& e) {
    err << name << ": " << e.what() << "\n";
    return 1;
  }

  // Headless, the key script is the only input: without one the run could
  // only end at the first wait for a key.
  if (kind == FrontendKind::kHeadless && !config.keys) {
    return usageError("the headless front end needs a key script (--keys FILE, or - for standard input)");
  }

  // Without --frontend: a window when a display can be opened, else the
  // terminal when standard input and output are terminals.
  const bool chosen = kind.has_value();
  const bool haveTerminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  if (!kind) {
    if (EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY")) {
      kind = FrontendKind::kWindow;
    } else if (haveTerminal) {
      kind = FrontendKind::kTerminal;
    } else {
      err << name
          << ": no display and no terminal to run in; pick a front end with --frontend=window|terminal|headless"
             " (headless takes its input from --keys FILE)\n";
      return kExitUsage;
    }
  }
  std::unique_ptr<Frontend> frontend;
  try {
    frontend = Make(*kind, config);
  } catch (const std::exception& e) {
    if (chosen || *kind != FrontendKind::kWindow || !haveTerminal) {
      err << name << ": cannot start the " << KindName(*kind) << " front end: " << e.what() << "\n";
      return 1;
    }
    // The display named in the environment does not answer: the terminal
    // we were started from is the next best place.
    kind = FrontendKind::kTerminal;
    try {
      frontend = Make(*kind, config);
    } catch (const std::exception& e2) {
      err << name << ": cannot start the terminal front end: " << e2.what() << "\n";
      return 1;
    }
  }

  // The program's end, however it comes, is turned into an outcome on the
  // program's own thread; the message waits until the front end has given
  // the terminal or window back.
  ProgramOutcome outcome;
  const ProgramMain guarded = [&](Machine& m) {
    outcome = RunProgram(m, programMain);
    return outcome.code;
  };
  int code;
  try {
    code = frontend->Run(guarded);
  } catch (const std::exception& e) {
    err << name << ": " << e.what() << "\n";
    return 1;
  }
  frontend.reset();
  if (!outcome.message.empty()) err << outcome.message << "\n";
  return code;
}

int RunLauncher(const ProgramDefinition& program, int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return RunLauncher(program, args, std::cout, std::cerr);
}

}  // namespace zl
