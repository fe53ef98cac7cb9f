#include "viewer/music_files.h"

#include "music/capture.h"
#include "music/music_streams.h"
#include "music/tracker.h"

namespace zl::viewer {

bool IsStreamMusicName(std::string_view name) { return music::IsCaptureName(name) || music::IsTrackerName(name); }

std::optional<StreamMusic> OpenStreamMusic(std::string_view name, std::span<const uint8_t> bytes, std::string& error) {
  StreamMusic m;
  if (music::IsCaptureName(name)) {
    music::CaptureResult r = music::ReadCapture(bytes, name);
    if (!r.capture) {
      error = r.error;
      return std::nullopt;
    }
    m.title = r.capture->tags.title;
    m.author = r.capture->tags.author;
    m.format = std::string(music::CaptureFormatName(r.capture->format)) + " capture";
    for (const std::string* s : {&r.capture->tags.game, &r.capture->tags.system, &r.capture->tags.notes}) {
      if (s->empty()) continue;
      if (!m.message.empty()) m.message += '\n';
      m.message += *s;
    }
    m.stream = std::make_shared<music::CaptureStream>(std::move(*r.capture));
    return m;
  }
  auto module = music::TrackerModule::Open(bytes, error);
  if (!module) return std::nullopt;
  m.title = module->info().title;
  m.author = module->info().artist;
  m.format = module->info().format;
  m.message = module->info().message;
  m.stream = std::make_shared<music::TrackerStream>(std::move(module));
  return m;
}

}  // namespace zl::viewer
