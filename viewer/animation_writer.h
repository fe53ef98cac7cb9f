// Writers of animated pictures: WebP (lossless, through libwebp's animation
// encoder) and GIF (through giflib), each frame stored as the rectangle that
// changed since the one before. The file is written under a temporary name
// in the output's folder and takes its name at Commit.
#pragma once

#include <memory>
#include <string>

#include "viewer/animation.h"
#include "viewer/export.h"

namespace zl::viewer {

class AnimationWriter : public PictureFrameSink {
 public:
  // Gives the finished file its name; throws with the reason when it cannot.
  virtual void Commit() = 0;
};

// Opens the output (a temporary file beside it); throws "cannot write OUT:
// reason" when its folder cannot be written. `format` is kWebp or kGif.
std::unique_ptr<AnimationWriter> MakeAnimationWriter(ExportFormat format, const std::string& out);

// A frame number as a time in a unit of `perSecond` (1000 for milliseconds,
// 100 for hundredths), rounded to the nearest: frame delays are differences
// of these, so rounding never adds up along the animation.
uint64_t FrameTime(uint64_t frame, uint64_t perSecond);

// The shortest GIF delay that players show as written, in hundredths of a
// second (shorter ones are commonly slowed to a tenth of a second): frames
// that would show for less are replaced by the next.
inline constexpr uint64_t kGifShortestDelay = 2;

}  // namespace zl::viewer
