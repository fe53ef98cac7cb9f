// tunec IN.tune OUT.rad: compiles a text tune (data/tunes/FORMAT.md) into a
// RAD v1.0 module.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/tunec/tune_source.h"
#include "version/version.h"

namespace {

constexpr const char* kUsage =
    "usage: tunec IN.tune OUT.rad\n"
    "Compiles a text tune into a RAD v1.0 module.\n"
    "Errors are reported as FILE:LINE: message; nothing is written then.\n"
    "The tune format and more: man tunec.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string files[2];
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("%s\n", zl::VersionLine("tunec").c_str());
      return 0;
    }
    if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "tunec: unknown option '%s' (try tunec --help)\n", a.c_str());
      return 2;
    }
    if (count == 2) {
      std::fprintf(stderr, "tunec: too many arguments (try tunec --help)\n");
      return 2;
    }
    files[count++] = a;
  }
  if (count != 2) {
    std::fprintf(stderr, "tunec: needs an input tune and an output module (try tunec --help)\n");
    return 2;
  }
  std::string diagnostics;
  const int rc = zl::tune::CompileTuneFile(files[0], files[1], diagnostics);
  std::fputs(diagnostics.c_str(), stderr);
  return rc;
}
