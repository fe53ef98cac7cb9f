// The web build's music files: RAD modules only.
#include "viewer/music_files.h"

namespace zl::viewer {

bool IsStreamMusicName(std::string_view) { return false; }

std::optional<StreamMusic> OpenStreamMusic(std::string_view, std::span<const uint8_t>, std::string& error) {
  error = "tracker modules and captures are not played here";
  return std::nullopt;
}

}  // namespace zl::viewer
