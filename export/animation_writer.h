// Writers of animated pictures: WebP (lossless, through libwebp's animation
// encoder) and GIF (through giflib), each frame stored as the rectangle that
// changed since the one before, into an open stream (an export's output
// under its temporary name, renamed by the caller when whole).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "export/animation.h"
#include "export/export.h"

namespace zl::viewer {

// A writer into `stream` (`path` names it in messages); its methods throw
// std::runtime_error "cannot write PATH: reason" when the stream refuses or
// the library fails. `format` is kWebp or kGif. End writes the file's end.
std::unique_ptr<PictureFrameSink> MakeAnimationWriter(ExportFormat format, std::FILE* stream, const std::string& path);

// A frame number as a time in a unit of `perSecond` (1000 for milliseconds,
// 100 for hundredths), rounded to the nearest: frame delays are differences
// of these, so rounding never adds up along the animation.
uint64_t FrameTime(uint64_t frame, uint64_t perSecond);

// The shortest GIF delay that players show as written, in hundredths of a
// second (shorter ones are commonly slowed to a tenth of a second): frames
// that would show for less are replaced by the next.
inline constexpr uint64_t kGifShortestDelay = 2;

}  // namespace zl::viewer
