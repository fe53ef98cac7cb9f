/*
 * Starts child programs one at a time, waits for each and measures its wall time and peak memory.
 * ResetPeak has to run just before RunProgram when the peak matters, since the child's figure
 * starts from this process's own. Summary takes its option out of argv as it is constructed, so it
 * comes before a program's own argument parsing.
 */
#include "bench/common/bench_run.h"

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace zl::bench {

Ran RunProgram(const std::vector<std::string>& args, bool keepOutput, const std::string& dir) {
  Ran ran;
  if (args.empty()) return ran;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!keepOutput) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  const auto start = Clock::now();
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return ran;
  int status = 0;
  struct rusage usage {};
  // wait4 gives the usage of this child alone, where RUSAGE_CHILDREN would give the largest of all
  // children so far. A signal during the wait only repeats it.
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return ran;
  }
  ran.seconds = Seconds(start);
  ran.peakKiB = usage.ru_maxrss;
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

long ResetPeak() {
  ::malloc_trim(0);
  // 5: the peak resident size ("high water mark") set to the current one.
  std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The 6 steps over "VmRSS:"; atol skips the blanks and stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  const std::string dirs = path;
  size_t start = 0;
  // The <= admits the empty piece after a trailing colon: for "/bin:" the second pass has start 5
  // and end 5, so the candidate is the bare name, looked up in the current folder.
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[512];
  // Text past 511 characters is cut off.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

Summary::Summary(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    // A --summary with nothing after it stays in argv.
    if (std::strcmp(argv[i], "--summary") == 0 && i + 1 < argc) {
      path_ = argv[++i];
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
}

void Summary::Add(const std::string& what, const std::string& figure, const std::string& note) const {
  if (path_.empty()) return;
  std::ofstream(path_, std::ios::app) << what << '\t' << figure << '\t' << note << '\n';
}

}  // namespace zl::bench
