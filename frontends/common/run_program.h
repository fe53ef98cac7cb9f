// Running a program main to its end, however it ends.
#pragma once

#include <string>

#include "frontends/frontend.h"

namespace zl {

struct ProgramOutcome {
  int code = 0;
  std::string message;  // for standard error once the display is restored; may be empty
};

// Runs `program` on `m`: its return value is the exit code; a ProgramExit
// thrown anywhere in it (the break check, a key script running dry) gives
// its code and message. Any other exception is a fault of ours, reported as
// exit code 70 with its text rather than a crash. The exit hooks run
// afterwards in every case.
ProgramOutcome RunProgram(Machine& m, const ProgramMain& program);

}  // namespace zl
