// Arbitrary bytes as an art file played for animated export: the first byte
// picks the speed (none, which probes for redrawing, or one of the modem
// speeds), iCE colours and --full; the rest is the file. Each state is
// rendered into a picture, whose size must stay the one announced, and the
// frames must come in time order, within the bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "export/animation.h"
#include "fuzz/bytes_file.h"

namespace {

using namespace zl::viewer;

class CheckedPictures : public PictureFrameSink {
 public:
  void Start(int width, int height, const std::array<zl::Rgb, 16>&) override {
    if (started_ || width <= 0 || height <= 0) std::abort();
    size_ = size_t(width) * size_t(height);
    started_ = true;
  }
  void Frame(std::span<const uint8_t> pixels, uint64_t frame) override {
    if (!started_ || pixels.size() != size_ || (frames_ > 0 && frame <= last_)) std::abort();
    for (uint8_t p : pixels)
      if (p > 15) std::abort();
    last_ = frame;
    ++frames_;
  }
  void End(uint64_t frame) override {
    if (frames_ == 0 || frame <= last_) std::abort();
  }

 private:
  bool started_ = false;
  size_t size_ = 0;
  uint64_t last_ = 0;
  int frames_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const int kSpeeds[] = {0, 300, 2400, 9600, 38400, 115200};
  AnimationSettings settings;
  const int speed = kSpeeds[(data[0] & 7) % 6];
  if (speed > 0) settings.baud = speed;
  settings.blink = (data[0] & 8) == 0;
  settings.full = speed == 0 && (data[0] & 16) != 0;
  settings.holdSeconds = 0.25;
  settings.maxFrames = 12;
  settings.maxSeconds = 20;
  zl::fuzz::BytesFile file(data + 1, size - 1);
  CheckedPictures pictures;
  PictureStyle style;
  style.ice = !settings.blink;
  CellRenderer renderer(style, 1, pictures);
  try {
    const Playback played = PlayFile(file, settings, renderer, [&](int64_t rows) { renderer.SetRows(rows); });
    if (played.drawn && played.rows > 25) std::abort();
    if (renderer.frames() > settings.maxFrames + 12) std::abort();  // the hold's blink phases come on top
  } catch (const PictureTooTall&) {
    // --full of a very tall file.
  }
  return 0;
}
