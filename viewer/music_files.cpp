#include "viewer/music_files.h"

#include "music/capture.h"
#include "music/tracker.h"

namespace zl::viewer {

bool IsStreamMusicName(std::string_view name) { return music::IsCaptureName(name) || music::IsTrackerName(name); }

std::optional<StreamMusic> OpenStreamMusic(std::string_view name, std::span<const uint8_t> bytes, std::string& error) {
  return music::OpenStreamMusic(name, bytes, error);
}

}  // namespace zl::viewer
