// Fuzz target: arbitrary text through the tune source reader and, when it
// compiles, the module writer and the player's module check. Bad sources must
// give errors with line numbers, never a crash; a source that compiles must
// give a module the player accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "music/module_writer.h"
#include "music/rad_module.h"
#include "tools/tunec/tune_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  std::vector<zl::tune::SourceError> errors;
  const auto module = zl::tune::ParseTune(source, errors);
  if (!module) {
    if (errors.empty()) std::abort();  // a failure must say why
    return 0;
  }
  if (!errors.empty()) std::abort();
  const std::vector<uint8_t> bytes = zl::rad::WriteModule(*module);
  if (!zl::CheckRadModule(bytes).layout) std::abort();  // compiled, yet rejected
  return 0;
}
