// Arbitrary text as a mount table (the format of /proc/self/mountinfo): the
// drives taken from it are absolute paths other than "/", sorted, without
// repeats.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto points = zl::viewer::RealMountPoints(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& p : points)
    if (p.empty() || p[0] != '/' || p == "/") std::abort();
  if (!std::is_sorted(points.begin(), points.end())) std::abort();
  if (std::adjacent_find(points.begin(), points.end()) != points.end()) std::abort();
  return 0;
}
