/*
 * Opens a tracker module as a StreamMusic, copying its texts before the module moves into the
 * TrackerStream, since the local pointer is null afterwards.
 */
#include "music/music_streams.h"

namespace zl::music {

std::optional<StreamMusic> OpenTrackerMusic(std::span<const uint8_t> bytes, std::string& error) {
  auto module = TrackerModule::Open(bytes, error);
  if (!module) return std::nullopt;
  StreamMusic m;
  m.title = module->info().title;
  m.author = module->info().artist;
  m.format = module->info().format;
  m.message = module->info().message;
  m.stream = std::make_shared<TrackerStream>(std::move(module));
  return m;
}

}  // namespace zl::music
