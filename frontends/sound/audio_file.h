// 16-bit sound files (WAV or FLAC; mono, or interleaved stereo) through libsndfile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zl::sound {

enum class AudioFileType { kWav, kFlac };

// The type named by a path's extension (.wav or .flac, any case), if either.
std::optional<AudioFileType> AudioFileTypeFor(const std::filesystem::path& path);

// Writes a file a block at a time, so a long render need not be held whole.
class AudioFileWriter {
 public:
  AudioFileWriter() = default;
  ~AudioFileWriter();
  AudioFileWriter(const AudioFileWriter&) = delete;
  AudioFileWriter& operator=(const AudioFileWriter&) = delete;

  // Creates (or replaces) the file. On failure returns false and `error`
  // holds the library's reason.
  bool Open(const std::filesystem::path& path, AudioFileType type, uint32_t rate, std::string& error,
            int channels = 1);
  // Samples, interleaved for stereo: a whole number of frames.
  bool Write(std::span<const int16_t> samples, std::string& error);
  // Finishes the file (sizes, FLAC's last frame). Also done by the destructor,
  // without a way to report.
  bool Close(std::string& error);

 private:
  void* file_ = nullptr;  // SNDFILE*
};

struct AudioData {
  uint32_t rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // interleaved
};

// Reads a whole sound file as 16-bit samples; nullopt with `error` set when
// it cannot.
std::optional<AudioData> ReadAudioFile(const std::filesystem::path& path, std::string& error);

}  // namespace zl::sound
