/*
 * Writes and reads 16-bit PCM sound files through libsndfile. A writer goes from a successful Open
 * through its Write calls to Close, with the library handle kept in file_ between them; reading
 * opens, copies and closes within one call.
 */
#include "frontends/sound/audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>

namespace zl::sound {

std::optional<AudioFileType> AudioFileTypeFor(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // Taken as unsigned char because std::tolower is undefined for the negative values a plain char
  // can hold.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (ext == ".wav") return AudioFileType::kWav;
  if (ext == ".flac") return AudioFileType::kFlac;
  return std::nullopt;
}

AudioFileWriter::~AudioFileWriter() {
  std::string ignored;
  Close(ignored);
}

bool AudioFileWriter::Open(const std::filesystem::path& path, AudioFileType type, uint32_t rate,
                           std::string& error, int channels) {
  SF_INFO info{};
  info.samplerate = int(rate);
  info.channels = channels;
  info.format = (type == AudioFileType::kWav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.string().c_str(), SFM_WRITE, &info);
  if (!f) {
    error = sf_strerror(nullptr);
    return false;
  }
  file_ = f;
  return true;
}

bool AudioFileWriter::Write(std::span<const int16_t> samples, std::string& error) {
  auto* f = static_cast<SNDFILE*>(file_);
  const sf_count_t n = sf_write_short(f, samples.data(), sf_count_t(samples.size()));
  // Counted in single samples, not frames: 100 stereo frames must come back as 200.
  if (n != sf_count_t(samples.size())) {
    error = sf_strerror(f);
    return false;
  }
  return true;
}

bool AudioFileWriter::Close(std::string& error) {
  if (!file_) return true;
  auto* f = static_cast<SNDFILE*>(file_);
  // Cleared before sf_close, so a later Close, such as the destructor's, finds null and cannot
  // close the handle twice, even after a failure.
  file_ = nullptr;
  if (sf_close(f) != 0) {
    error = "could not finish the file";
    return false;
  }
  return true;
}

std::optional<AudioData> ReadAudioFile(const std::filesystem::path& path, std::string& error) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.string().c_str(), SFM_READ, &info);
  if (!f) {
    error = sf_strerror(nullptr);
    return std::nullopt;
  }
  AudioData d;
  d.rate = uint32_t(info.samplerate);
  d.channels = info.channels;
  d.samples.resize(size_t(info.frames) * size_t(info.channels));
  const sf_count_t got = sf_read_short(f, d.samples.data(), sf_count_t(d.samples.size()));
  // Keeps only what was decoded; the clamp stops a negative count from becoming a huge size_t.
  d.samples.resize(size_t(std::max<sf_count_t>(0, got)));
  sf_close(f);
  return d;
}

}  // namespace zl::sound
