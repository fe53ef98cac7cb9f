// What the plain benchmark programs (the ones that time whole processes)
// share: running a program with its peak memory, finding one on the PATH,
// and the rows each adds to the summary of a whole bench run
// (scripts/bench.sh).
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zl::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

struct Ran {
  int code = -1;        // the exit code; -1 when it did not start or was killed
  double seconds = 0;   // from the start to the exit
  // The peak resident memory the system reports for the child. A child
  // starts in this process's memory until it runs its program, so this is
  // at least this process's own peak then: see ResetPeak.
  long peakKiB = 0;
};

// Runs `args` (the program looked up on the PATH when it has no "/"), its
// standard output and error thrown away unless `keepOutput`, in the folder
// `dir` when one is given, and waits for it.
Ran RunProgram(const std::vector<std::string>& args, bool keepOutput = false, const std::string& dir = "");

// Gives the memory this process freed back to the system and lowers its
// peak to what it now holds, so that a child's reported peak is its own
// unless that is below this process's size; returns that size in KiB.
long ResetPeak();

// The path of an executable `name` on the PATH; "" when there is none.
std::string FindOnPath(const std::string& name);

// printf into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The summary's rows: with `--summary FILE` on the command line (taken out
// of argv), each Add appends a line "WHAT<TAB>FIGURE<TAB>NOTE" to FILE;
// without it, nothing.
class Summary {
 public:
  Summary(int& argc, char** argv);
  void Add(const std::string& what, const std::string& figure, const std::string& note = "") const;

 private:
  std::string path_;
};

// What a figure that needs the peer renderer says when it is not installed.
inline constexpr char kNoPeer[] = "peer not installed";

}  // namespace zl::bench
