// The web page's builds: no libopenmpt there, so no name is a tracker
// module's and none is played.
#include "music/music_streams.h"
#include "music/tracker.h"

namespace zl::music {

const std::vector<std::string>& TrackerExtensions() {
  static const std::vector<std::string> none;
  return none;
}

bool IsTrackerName(std::string_view) { return false; }

std::optional<StreamMusic> OpenTrackerMusic(std::span<const uint8_t>, std::string& error) {
  error = "tracker modules are not played here";
  return std::nullopt;
}

}  // namespace zl::music
