#include "frontends/launcher/launcher.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "frontends/common/keyscript.h"
#include "frontends/common/run_program.h"
#include "frontends/common/settings.h"
#include "frontends/headless/video_file.h"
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
  const std::string page = p.installedName.empty() ? p.name : p.installedName;
  if (!p.notes.empty()) {
    // The notes name the program as "{name}" and its manual page as "{page}".
    std::string notes = p.notes;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"{name}", p.name}, {"{page}", page}}) {
      for (size_t at = 0; (at = notes.find(from, at)) != std::string::npos; at += to.size()) notes.replace(at, from.size(), to);
    }
    s += "\n" + notes;
  }
  s += "\nKeys, exit status and examples: man " + page + "; key scripts: man zlpack-keys.\n";
  return s;
}

// --record and the options that go with it, for the desktop programs.
std::vector<OptionSpec> RecordOptions() {
  return {
      {"record", 1, "OUT", "headless: the run as a video (.webm/.mp4)"},
      {"fps", 1, "N", "--record: frames a second (70)"},
      {"seconds", 1, "N", "--record: stop after N seconds (600)"},
  };
}

std::optional<RecordConfig> RecordConfigOf(const ParsedOptions& options) {
  if (!options.Has("record")) {
    if (options.Has("fps") || options.Has("seconds")) throw UsageError("--fps and --seconds go with --record");
    return std::nullopt;
  }
  RecordConfig r;
  r.path = *options.Value("record");
  if (!VideoContainerFor(r.path)) throw UsageError("--record: " + r.path + ": the video must end in .webm or .mp4");
  if (options.Has("fps")) {
    const int fps = WholeNumberOption(options, "fps", 1, 70);
    r.fps = fps == 70 ? 0 : fps;
  }
  if (options.Has("seconds")) {
    r.seconds = PlainDecimal(*options.Value("seconds")).value_or(0);
    if (!(r.seconds > 0) || r.seconds > 86400) throw UsageError("--seconds needs seconds above 0, at most 86400");
  }
  r.mute = options.Has("mute");
  return r;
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
  const std::vector<OptionSpec> record = RecordOptions();
  all.insert(all.end(), record.begin(), record.end());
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
    };
    frontendKind();
    // A recording runs on the headless front end; another one asked for on
    // the command line is a usage error.
    config.record = RecordConfigOf(options);
    if (config.record && kind && *kind != FrontendKind::kHeadless)
      throw UsageError("--record runs on the headless front end");
    // A run without a front end (an export) takes its own options, --scale
    // among them, with its own ranges.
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
    // The settings file's front end gives way to a recording's.
    if (config.record) kind = FrontendKind::kHeadless;
    if (options.Has("scale")) config.scale = WholeNumberOption(options, "scale", 1, 16);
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
  // Only its own two names: whatever else argv[0] says changes nothing.
  if (argc > 0 && !program.installedName.empty() &&
      std::filesystem::path(argv[0]).filename() == program.installedName) {
    ProgramDefinition installed = program;
    installed.name = program.installedName;
    return RunLauncher(installed, args, std::cout, std::cerr);
  }
  return RunLauncher(program, args, std::cout, std::cerr);
}

}  // namespace zl
