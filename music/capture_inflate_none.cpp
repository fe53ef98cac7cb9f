// The web page's builds have no zlib: VGZ files are refused there.
#include "music/capture.h"

namespace zl::music {

bool InflateGzip(std::span<const uint8_t>, size_t, std::vector<uint8_t>&, std::string& error) {
  error = "VGZ files are not read here (no zlib in this build); a VGM is";
  return false;
}

}  // namespace zl::music
