// Front ends: what turns the machine into something a person (or a script)
// uses. A front end owns the process's main thread, the clock, the input, the
// display and the sound; it runs the program on the machine, runs the exit
// hooks when the program ends, however it ends, and always restores the
// user's terminal or window before it returns.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace zl {

struct KeyScript;  // frontends/common/keyscript.h

// A program's entry: runs on the machine until it returns its exit code or
// throws ProgramExit.
using ProgramMain = std::function<int(Machine&)>;

// --record: the headless run written as a video (frontends/headless/recorder.h).
struct RecordConfig {
  std::string path;       // .webm or .mp4
  int fps = 0;            // 0: every display frame (70.086 a second)
  double seconds = 600;   // the recording's bound
  bool mute = false;      // no sound track (the host runs the timer ticks)
};

struct FrontendConfig {
  std::string programName;                  // "apply", "viewer"
  std::shared_ptr<const KeyScript> keys;    // --keys, parsed before the program starts
  bool mute = false;                        // --mute
  std::optional<int> scale;                 // --scale N (window)
  bool aspect43 = false;                    // --aspect: the window's picture stretched to 4:3
  int cellWidth = 9;                        // 8 or 9 pixels per character column
  int rowsShown = 25;                       // rows the program shows (28 for apply): terminal size check
  int rowsNeeded = 0;                       // fewest terminal rows it can be shown in (0: rowsShown); a
                                            // terminal one row short shows the rows around the focus
  std::filesystem::path startDir;           // where {snap} and {shot} paths are relative to
  std::optional<RecordConfig> record;       // --record (headless only)
};

class Frontend {
 public:
  virtual ~Frontend() = default;
  // Runs the program to its end and returns the process's exit code.
  virtual int Run(const ProgramMain& program) = 0;
};

std::unique_ptr<Frontend> MakeHeadlessFrontend(const FrontendConfig& config);
std::unique_ptr<Frontend> MakeWindowFrontend(const FrontendConfig& config);
std::unique_ptr<Frontend> MakeTerminalFrontend(const FrontendConfig& config);

}  // namespace zl
