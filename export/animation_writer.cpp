/*
 * Turns pictures of one palette index a pixel into an animated WebP or GIF on a stream that is
 * already open. A sink expects Start once, then Frame with rising frame numbers, then End with the
 * number at which the last picture stops. The WebP sink passes each picture to libwebp and writes
 * the whole file in End. The GIF sink holds one picture back until it knows how long it stays, and
 * writes as it goes. Both take their times from FrameTime and report failures by throwing through
 * Output.
 */
#include "export/animation_writer.h"

#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "export/animation_libraries.h"
#include "render/frame.h"

namespace zl::viewer {

// Adding half the divisor before dividing rounds to the nearest unit. If the constant were 70000,
// frames 1 and 2 in hundredths would give 135000 / 70000 = 1 and 235000 / 70000 = 3, so the delays
// would be 1 and 2.
uint64_t FrameTime(uint64_t frame, uint64_t perSecond) {
  const uint64_t scale = 1000 * perSecond;
  return (frame * scale + kFramesPerThousandSeconds / 2) / kFramesPerThousandSeconds;
}

namespace {

// The output stream, with the failure message every writer gives.
class Output {
 public:
  Output(std::FILE* stream, const std::string& path) : stream_(stream), path_(path) {}
  [[noreturn]] void Fail(const std::string& reason) const {
    throw std::runtime_error("cannot write " + path_ + ": " + reason);
  }
  void Write(const void* bytes, size_t size) {
    // With an element size of 1 the result is a byte count, so a partial write shows as a short
    // one.
    if (std::fwrite(bytes, 1, size, stream_) != size) Fail(std::strerror(errno));
  }

 private:
  // Borrowed: the writers neither flush nor close it.
  std::FILE* stream_;
  std::string path_;
};

class WebpWriter final : public PictureFrameSink {
 public:
  WebpWriter(std::FILE* stream, const std::string& path) : out_(stream, path) {}
  ~WebpWriter() override {
    if (encoder_) WebPAnimEncoderDelete(encoder_);
    WebPPictureFree(&picture_);
  }

  void Start(int width, int height, const std::array<Rgb, 16>& palette) override {
    // Packs each colour as opaque ARGB: red 170, green 85, blue 0 becomes 0xFFAA5500.
    for (size_t i = 0; i < palette.size(); ++i)
      argb_[i] = 0xFF000000u | uint32_t(palette[i].r) << 16 | uint32_t(palette[i].g) << 8 | palette[i].b;
    if (const std::string& problem = WebpLibraryProblem(); !problem.empty()) out_.Fail(problem);
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) out_.Fail("the WebP library does not match its header");
    options.anim_params.loop_count = 0;  // for ever
    options.anim_params.bgcolor = 0xFF000000u;
    options.kmax = 0;  // no key frames past the first: each frame is what changed
    options.kmin = 0;
    options.allow_mixed = 0;
    encoder_ = WebPAnimEncoderNew(width, height, &options);
    if (!encoder_) out_.Fail("the WebP encoder cannot start");
    if (!WebPConfigInit(&config_)) out_.Fail("the WebP library does not match its header");
    config_.lossless = 1;
    config_.quality = 50;  // for lossless: the effort; text compresses well at any
    config_.method = 2;
    if (!WebPPictureInit(&picture_)) out_.Fail("the WebP library does not match its header");
    // These three must be set after WebPPictureInit, which resets the picture, and before
    // WebPPictureAlloc, which reads them to choose the ARGB plane and its size.
    picture_.use_argb = 1;
    picture_.width = width;
    picture_.height = height;
    if (!WebPPictureAlloc(&picture_)) out_.Fail("out of memory");
  }

  void Frame(std::span<const uint8_t> pixels, uint64_t frame) override {
    for (int y = 0; y < picture_.height; ++y) {
      // argb_stride counts pixels, not bytes, and may exceed the width, while the input rows are
      // packed without gaps.
      uint32_t* row = picture_.argb + size_t(y) * size_t(picture_.argb_stride);
      const uint8_t* in = pixels.data() + size_t(y) * size_t(picture_.width);
      for (int x = 0; x < picture_.width; ++x) row[x] = argb_[in[x] & 15];
    }
    if (!WebPAnimEncoderAdd(encoder_, &picture_, int(FrameTime(frame, 1000)), &config_))
      out_.Fail(WebPAnimEncoderGetError(encoder_));
  }

  void End(uint64_t frame) override {
    // A null picture tells the encoder that no more follow; its timestamp is where the last
    // picture ends and so gives that picture its duration.
    if (!WebPAnimEncoderAdd(encoder_, nullptr, int(FrameTime(frame, 1000)), nullptr))
      out_.Fail(WebPAnimEncoderGetError(encoder_));
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder_, &data)) out_.Fail(WebPAnimEncoderGetError(encoder_));
    // The encoder's buffer is freed whether or not the stream takes it.
    std::unique_ptr<WebPData, void (*)(WebPData*)> owned(&data, WebPDataClear);
    out_.Write(data.bytes, data.size);
  }

  Output out_;
  std::array<uint32_t, 16> argb_{};
  WebPAnimEncoder* encoder_ = nullptr;
  WebPConfig config_{};
  // Zeroed from the start, because the destructor frees it even when Start was never reached or
  // threw early.
  WebPPicture picture_{};
};

class GifWriter final : public PictureFrameSink {
 public:
  GifWriter(std::FILE* stream, const std::string& path) : out_(stream, path), stream_(stream) {
    if (const std::string& problem = GifLibraryProblem(); !problem.empty()) out_.Fail(problem);
    int error = 0;
    // giflib keeps `this` as UserData for Put, so the writer must stay at one address while the
    // handle is open.
    gif_ = EGifOpen(this, &GifWriter::Put, &error);
    if (!gif_) out_.Fail(GifErrorString(error));
  }
  ~GifWriter() override {
    // Reached with a handle only when End did not close it. Closing still writes the GIF trailer
    // through Put, so the stream has to be open until then.
    if (gif_) EGifCloseFile(gif_, nullptr);
  }

  void Start(int width, int height, const std::array<Rgb, 16>& palette) override {
    width_ = width;
    height_ = height;
    GifColorType colours[16];
    for (size_t i = 0; i < 16; ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
    ColorMapObject* map = GifMakeMapObject(16, colours);
    if (!map) out_.Fail("out of memory");
    // Extensions need the GIF89 header, which EGifPutScreenDesc writes, so the version is chosen
    // before it.
    EGifSetGifVersion(gif_, true);
    const int ok = EGifPutScreenDesc(gif_, width, height, 4, 0, map);
    // giflib has made its own copy of the map; freeing it ahead of Check keeps a throw from
    // leaking it.
    GifFreeMapObject(map);
    Check(ok);
    // The application extension that makes players loop for ever.
    static const uint8_t kLoop[] = {1, 0, 0};
    Check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
    Check(EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0"));
    Check(EGifPutExtensionBlock(gif_, 3, kLoop));
    Check(EGifPutExtensionTrailer(gif_));
    shown_.assign(size_t(width) * size_t(height), 0);
  }

  void Frame(std::span<const uint8_t> pixels, uint64_t frame) override {
    const uint64_t at = FrameTime(frame, 100);
    // The held picture must go out before next_ is overwritten. With pictures at 0, 1 and 3
    // hundredths, the second replaces the first but keeps start time 0, and the third flushes it
    // with a delay of 3.
    if (pending_ && at - pendingAt_ >= kGifShortestDelay) Flush(at - pendingAt_);
    if (!pending_) pendingAt_ = at;
    pending_ = true;
    next_.assign(pixels.begin(), pixels.end());
  }

  void End(uint64_t frame) override {
    const uint64_t at = FrameTime(frame, 100);
    // The comparison keeps the unsigned subtraction from wrapping; an end at the picture's own
    // start still gives the shortest delay.
    if (pending_) Flush(std::max(at > pendingAt_ ? at - pendingAt_ : 0, kGifShortestDelay));
    int error = 0;
    const int ok = EGifCloseFile(gif_, &error);
    // Cleared before the test, so that a throw does not let the destructor close the handle twice.
    gif_ = nullptr;
    if (ok != GIF_OK) out_.Fail(GifErrorString(error));
  }

 private:
  // giflib's output: the bytes into the stream (a short count is its write error).
  static int Put(GifFileType* gif, const GifByteType* bytes, int size) {
    auto* self = static_cast<GifWriter*>(gif->UserData);
    return int(std::fwrite(bytes, 1, size_t(size), self->stream_));
  }

  void Check(int ok) {
    if (ok != GIF_OK) out_.Fail(GifErrorString(gif_->Error));
  }

  // Writes the pending picture as the rectangle in which it differs from
  // what the frames so far show (all of it for the first), to stay `delay`.
  void Flush(uint64_t delay) {
    pending_ = false;
    // The bounds start inside out, so the first differing pixel sets all four. Differences at
    // (3,5) and (7,6) give left 3, top 5, width 5 and height 2.
    int left = width_, right = -1, top = height_, bottom = -1;
    for (int y = 0; y < height_; ++y) {
      const uint8_t* a = shown_.data() + size_t(y) * size_t(width_);
      const uint8_t* b = next_.data() + size_t(y) * size_t(width_);
      for (int x = 0; x < width_; ++x) {
        if (a[x] == b[x] && written_) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    // The delay needs an image to carry it, so the top left pixel is written again in its present
    // colour.
    if (right < 0) {
      // The same picture again: the frame before stays longer instead. A
      // first frame always differs (written_ is false).
      left = right = top = bottom = 0;
    }
    GraphicsControlBlock control{};
    // Each picture stays on the canvas, which is what lets the next one be only a rectangle.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    // The file's delay field has 16 bits, so 70000 is stored as 65535.
    control.DelayTime = int(std::min<uint64_t>(delay, 65535));
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t size = EGifGCBToExtension(&control, extension);
    Check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(size), extension));
    const int w = right - left + 1, h = bottom - top + 1;
    Check(EGifPutImageDesc(gif_, left, top, w, h, false, nullptr));
    for (int y = top; y <= bottom; ++y) {
      uint8_t* line = next_.data() + size_t(y) * size_t(width_) + size_t(left);
      Check(EGifPutLine(gif_, line, w));
    }
    // shown_ now matches the canvas; next_ is left with the older picture until Frame refills it.
    shown_.swap(next_);
    written_ = true;
  }

  Output out_;
  std::FILE* stream_;
  GifFileType* gif_ = nullptr;
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> shown_, next_;
  bool written_ = false;
  bool pending_ = false;
  uint64_t pendingAt_ = 0;
};

}  // namespace

// A GIF library that cannot be loaded throws here, from the constructor; for WebP that waits until
// Start. Any format other than kGif gets the WebP writer.
std::unique_ptr<PictureFrameSink> MakeAnimationWriter(ExportFormat format, std::FILE* stream, const std::string& path) {
  if (format == ExportFormat::kGif) return std::make_unique<GifWriter>(stream, path);
  return std::make_unique<WebpWriter>(stream, path);
}

}  // namespace zl::viewer
