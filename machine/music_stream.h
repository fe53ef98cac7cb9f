// Music that makes its own samples (a tracker module, an OPL2 capture on a
// chip of its own), which the front end's sound plays beside the machine's
// OPL2 and speaker while a program has one attached.
//
// Threads: a program attaches and detaches on its thread; the sound takes a
// reference for each buffer it renders, so a stream detached meanwhile lives
// until that buffer is done and is then released on the sound's thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace zl {

class MusicStream {
 public:
  virtual ~MusicStream() = default;
  virtual int channels() const = 0;  // 1, or 2 interleaved
  // The one rate it renders at (the chip's 49716, converted with the chip's
  // stream), or 0 when it renders at whatever rate it is asked.
  virtual uint32_t fixedRate() const = 0;
  // Writes `frames` frames at `rate`; past its end, silence.
  virtual void Render(int16_t* out, size_t frames, uint32_t rate) = 0;
  // The loudness of its first nine channels (0 .. 255 of a channel's full
  // output) over the frames rendered since the last call; asked on the
  // rendering thread after Render, for a meter.
  virtual std::array<uint8_t, 9> Levels() = 0;
};

class MusicStreamPort {
 public:
  void Attach(std::shared_ptr<MusicStream> stream) {
    std::lock_guard<std::mutex> g(mutex_);
    stream_.swap(stream);
  }
  std::shared_ptr<MusicStream> current() const {
    std::lock_guard<std::mutex> g(mutex_);
    return stream_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<MusicStream> stream_;
};

}  // namespace zl
