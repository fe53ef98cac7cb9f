#include "viewer/music_files.h"

namespace zl::viewer {

std::optional<StreamMusic> OpenStreamMusic(std::string_view name, std::span<const uint8_t> bytes, std::string& error) {
  return music::OpenStreamMusic(name, bytes, error);
}

}  // namespace zl::viewer
