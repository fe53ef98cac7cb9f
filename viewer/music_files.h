// The music the viewer plays beside RAD modules: tracker modules (through
// libopenmpt) and OPL2 captures (on a chip of their own), attached to the
// machine as a music stream. The web page's build has no zlib (it plays
// captures other than VGZ files) and hands tracker modules to the page's
// own libopenmpt (frontends/web/tracker_page.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/archive.h"  // IsStreamMusicName
#include "music/music_streams.h"

namespace zl::viewer {

// The most of a music file the viewer reads: libopenmpt's and the capture
// readers' bound.
inline constexpr size_t kMaxStreamMusicBytes = size_t(64) << 20;

using music::StreamMusic;

// The music, or nothing with a one-line reason in `error`.
std::optional<StreamMusic> OpenStreamMusic(std::string_view name, std::span<const uint8_t> bytes, std::string& error);

}  // namespace zl::viewer
