#include "frontends/common/run_program.h"

#include <exception>

namespace zl {

namespace {
constexpr int kInternalError = 70;  // EX_SOFTWARE
}

ProgramOutcome RunProgram(Machine& m, const ProgramMain& program) {
  ProgramOutcome out;
  try {
    out.code = program(m);
  } catch (const ProgramExit& e) {
    out = {e.code, e.message};
  } catch (const std::exception& e) {
    out = {kInternalError, std::string("internal error: ") + e.what()};
  }
  // A hook may wait (its own timer shut-down, say); an exit from inside it
  // ends the hooks but keeps the program's own outcome.
  try {
    m.RunExitHooks();
  } catch (const ProgramExit&) {
  } catch (const std::exception& e) {
    if (out.message.empty()) out.message = std::string("internal error in an exit hook: ") + e.what();
  }
  return out;
}

}  // namespace zl
