// A video file with a sound track through FFmpeg's libraries: WebM (VP9 and
// Opus) or MP4 (H.264 and AAC), by the name's extension. The encoders are
// looked up when the file is opened, so a build of the libraries without
// one gives a clear message instead of a broken file. The file is written
// under a temporary name beside the final one and renamed by Finish.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace zl {

enum class VideoContainer { kWebm, kMp4 };

// The container a path's extension names (.webm, .mp4, any case).
std::optional<VideoContainer> VideoContainerFor(const std::string& path);

struct VideoSettings {
  int width = 720;
  int height = 400;
  // Frames a second as a fraction: 70086/1000 for the display's own rate.
  int rateNum = 70086;
  int rateDen = 1000;
  bool sound = true;
  int sampleRate = 48000;  // mono
};

class VideoFile {
 public:
  // Throws std::runtime_error ("cannot record OUT: reason") when the folder
  // cannot be written or an encoder is missing.
  VideoFile(const std::string& path, const VideoSettings& settings);
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // The next frame, as R, G, B, A bytes, width * height pixels. `same` says
  // it is the picture of the frame before (the conversion is skipped).
  void AddFrame(std::span<const uint8_t> rgba, bool same);
  // Sound samples, in order, at the sample rate.
  void AddSamples(std::span<const int16_t> samples);
  // Flushes the encoders, finishes the file and gives it its name.
  void Finish();

  int64_t frames() const;
  // The encoders in use ("libvpx-vp9", "libopus" ...), for messages.
  std::string encoderNames() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zl
