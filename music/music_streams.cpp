#include "music/music_streams.h"

#include <cstring>

namespace zl::music {

std::optional<StreamMusic> OpenStreamMusic(std::string_view name, std::span<const uint8_t> bytes, std::string& error,
                                           std::optional<uint32_t> imfRate) {
  StreamMusic m;
  if (IsCaptureName(name, bytes) || (bytes.size() >= 8 && std::memcmp(bytes.data(), "DBRAWOPL", 8) == 0) ||
      (bytes.size() >= 4 && std::memcmp(bytes.data(), "Vgm ", 4) == 0)) {
    CaptureResult r = ReadCapture(bytes, name, imfRate);
    if (!r.capture) {
      error = r.error;
      return std::nullopt;
    }
    m.title = r.capture->tags.title;
    m.author = r.capture->tags.author;
    m.format = std::string(CaptureFormatName(r.capture->format)) + " capture";
    for (const std::string* s : {&r.capture->tags.game, &r.capture->tags.system, &r.capture->tags.notes}) {
      if (s->empty()) continue;
      if (!m.message.empty()) m.message += '\n';
      m.message += *s;
    }
    m.stream = std::make_shared<CaptureStream>(std::move(*r.capture));
    return m;
  }
  return OpenTrackerMusic(bytes, error);
}

}  // namespace zl::music
