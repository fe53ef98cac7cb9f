/*
 * Encodes RGBA pictures and mono 16-bit samples into a WebM or MP4 file through the FFmpeg
 * libraries. The constructor picks the container from the file name, opens the encoders and writes
 * the header to a pending file. After that each picture or full block of samples goes through
 * Encode, which moves finished packets into the muxer. Timestamps are running counts of pictures
 * and samples, so callers must add both in order and without gaps. Finish has to come last: it
 * drains the encoders, writes the trailer and commits the pending file.
 */
#include "frontends/headless/video_file.h"


#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <thread>
#include <vector>

#include "frontends/headless/av_library.h"
#include "output/output_folder.h"

namespace zl {

// The last dot counts only when it comes after the last slash, so "a.mp4/clip" has no extension
// and yields nullopt. Case is ignored: "clip.WEBM" is WebM.
std::optional<VideoContainer> VideoContainerFor(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  std::string ext = path.substr(dot + 1);
  // The cast to uint8_t keeps bytes above 127 from reaching tolower as negative values, which it
  // does not allow.
  for (auto& c : ext) c = char(std::tolower(uint8_t(c)));
  if (ext == "webm") return VideoContainer::kWebm;
  if (ext == "mp4") return VideoContainer::kMp4;
  return std::nullopt;
}

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  Av().av_strerror(code, text, sizeof text);
  return text;
}

// The encoder of `id`, by the name of the library the Debian build uses
// for it when present, else any the libraries have.
const AVCodec* FindEncoder(const char* preferred, AVCodecID id) {
  if (const AVCodec* c = Av().avcodec_find_encoder_by_name(preferred)) return c;
  return Av().avcodec_find_encoder(id);
}

// Whether a codec's list of formats (ended by `end`, or absent) has `format`.
template <class Format>
bool Listed(const Format* list, Format end, Format format) {
  // An absent list gives false: a codec that doesn't publish its formats counts as supporting none
  // of them.
  for (; list && *list != end; ++list)
    if (*list == format) return true;
  return false;
}

bool Supports(const AVCodec* codec, AVSampleFormat format) {
  return Listed(codec->sample_fmts, AV_SAMPLE_FMT_NONE, format);
}

bool Supports(const AVCodec* codec, AVPixelFormat format) { return Listed(codec->pix_fmts, AV_PIX_FMT_NONE, format); }

}  // namespace

// Owns the FFmpeg objects of one recording. The pointers start as null and are filled step by
// step, so the destructor can clean up after a constructor that failed at any stage. The two
// streams belong to `format` and are freed with it.
struct VideoFile::Impl {
  std::string path;
  VideoSettings settings;
  std::unique_ptr<output::PendingFile> target;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* convert = nullptr;
  int64_t videoPts = 0;
  int64_t audioPts = 0;
  int audioFrame = 0;  // samples a sound frame
  // Samples not yet encoded because they don't fill a sound frame.
  std::vector<int16_t> waiting;
  bool headerWritten = false;
  bool finished = false;

  [[noreturn]] void Fail(const std::string& reason) const {
    throw std::runtime_error("cannot record " + path + ": " + reason);
  }
  void Check(int code, const char* what) const {
    if (code < 0) Fail(std::string(what) + ": " + AvError(code));
  }

  ~Impl() {
    // Reached when a recording is dropped without Finish. The trailer has to come before the
    // output is closed, because the muxer still writes through `pb`; its result is ignored, as a
    // destructor can't report it.
    if (headerWritten && !finished) Av().av_write_trailer(format);
    if (format && format->pb) Av().avio_closep(&format->pb);
    Av().avformat_free_context(format);
    Av().avcodec_free_context(&video);
    Av().avcodec_free_context(&audio);
    Av().av_frame_free(&picture);
    Av().av_frame_free(&sound);
    Av().av_packet_free(&packet);
    Av().sws_freeContext(convert);
  }

  void OpenVideo(VideoContainer container) {
    const bool webm = container == VideoContainer::kWebm;
    const AVCodec* codec = webm ? FindEncoder("libvpx-vp9", AV_CODEC_ID_VP9) : FindEncoder("libx264", AV_CODEC_ID_H264);
    if (!codec) Fail(webm ? "the FFmpeg libraries have no VP9 encoder (libvpx-vp9)" : "the FFmpeg libraries have no H.264 encoder (libx264)");
    video = Av().avcodec_alloc_context3(codec);
    if (!video) Fail("out of memory");
    video->width = settings.width;
    video->height = settings.height;
    // One tick is one picture (1/30 s at 30 frames a second), which lets AddFrame use a plain
    // picture count as the timestamp.
    video->time_base = AVRational{settings.rateDen, settings.rateNum};
    video->framerate = AVRational{settings.rateNum, settings.rateDen};
    // Text keeps its colours sharp with full chroma in VP9 (profile 1, which
    // browsers play); H.264 in MP4 stays 4:2:0, which every player takes.
    video->pix_fmt = webm && Supports(codec, AV_PIX_FMT_YUV444P) ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
    // These tags describe what swscale produces by default from RGB, BT.601 coefficients in
    // limited range. If they disagreed with the conversion, players would show shifted colours.
    video->colorspace = AVCOL_SPC_BT470BG;
    video->color_range = AVCOL_RANGE_MPEG;
    video->gop_size = 5 * settings.rateNum / settings.rateDen;  // a key frame every 5 seconds for seeking
    // hardware_concurrency returns 0 when the number is unknown; the clamp makes that one thread.
    video->thread_count = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    // Such containers keep the codec's headers once, in the file's own header, instead of in the
    // stream. The flag must be set before the encoder is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (std::string(codec->name) == "libvpx-vp9") {
      // Real-time speed: screens of text change little from frame to frame.
      Av().av_dict_set(&options, "deadline", "realtime", 0);
      Av().av_dict_set(&options, "cpu-used", "8", 0);
      Av().av_dict_set(&options, "row-mt", "1", 0);
      Av().av_dict_set(&options, "crf", "20", 0);
      video->bit_rate = 0;
    } else if (std::string(codec->name) == "libx264") {
      Av().av_dict_set(&options, "preset", "veryfast", 0);
      Av().av_dict_set(&options, "crf", "18", 0);
    }
    const int opened = Av().avcodec_open2(video, codec, &options);
    // Freed before the check, since Check throws and the dictionary has no owner to release it.
    Av().av_dict_free(&options);
    Check(opened, codec->name);
    videoStream = Av().avformat_new_stream(format, nullptr);
    if (!videoStream) Fail("out of memory");
    // Copied only after the encoder is open, because opening it fills in the codec headers that
    // the container needs.
    Check(Av().avcodec_parameters_from_context(videoStream->codecpar, video), "the video stream");
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;

    picture = Av().av_frame_alloc();
    if (!picture) Fail("out of memory");
    picture->format = video->pix_fmt;
    picture->width = settings.width;
    picture->height = settings.height;
    Check(Av().av_frame_get_buffer(picture, 0), "a picture buffer");
    // The size stays the same, so with full chroma each pixel maps to one pixel and point sampling
    // is enough. For 4:2:0 the bilinear filter blends neighbouring pixels into the halved chroma
    // planes.
    convert = Av().sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGBA, settings.width, settings.height,
                             video->pix_fmt,
                             (video->pix_fmt == AV_PIX_FMT_YUV444P ? SWS_POINT : SWS_BILINEAR) | SWS_ACCURATE_RND,
                             nullptr, nullptr, nullptr);
    if (!convert) Fail("no conversion to the encoder's pixels");
  }

  void OpenAudio(VideoContainer container) {
    const bool webm = container == VideoContainer::kWebm;
    const AVCodec* codec = webm ? FindEncoder("libopus", AV_CODEC_ID_OPUS) : FindEncoder("aac", AV_CODEC_ID_AAC);
    if (!codec) Fail(webm ? "the FFmpeg libraries have no Opus encoder (libopus)" : "the FFmpeg libraries have no AAC encoder");
    audio = Av().avcodec_alloc_context3(codec);
    if (!audio) Fail("out of memory");
    if (Supports(codec, AV_SAMPLE_FMT_S16)) audio->sample_fmt = AV_SAMPLE_FMT_S16;
    else if (Supports(codec, AV_SAMPLE_FMT_FLT)) audio->sample_fmt = AV_SAMPLE_FMT_FLT;
    else if (Supports(codec, AV_SAMPLE_FMT_FLTP)) audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    else Fail(std::string(codec->name) + " takes no sample format we give");
    audio->sample_rate = settings.sampleRate;
    Av().av_channel_layout_default(&audio->ch_layout, 1);
    audio->bit_rate = webm ? 96000 : 128000;
    audio->time_base = AVRational{1, settings.sampleRate};
    // The native Opus encoder is marked experimental; it is used only when
    // libopus is missing.
    audio->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(Av().avcodec_open2(audio, codec, nullptr), codec->name);
    // frame_size is known only once the encoder is open, and 0 means it takes frames of any
    // length. 960 samples then make 20 ms at 48000 Hz.
    audioFrame = audio->frame_size > 0 ? audio->frame_size : 960;
    audioStream = Av().avformat_new_stream(format, nullptr);
    if (!audioStream) Fail("out of memory");
    Check(Av().avcodec_parameters_from_context(audioStream->codecpar, audio), "the sound stream");
    audioStream->time_base = audio->time_base;
    sound = Av().av_frame_alloc();
    if (!sound) Fail("out of memory");
    sound->format = audio->sample_fmt;
    sound->sample_rate = audio->sample_rate;
    sound->nb_samples = audioFrame;
    Check(Av().av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout), "the sound frame");
    Check(Av().av_frame_get_buffer(sound, 0), "a sound buffer");
  }

  // Hands a frame (nullptr: the end) to an encoder and writes what comes out.
  void Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    // An encoder may keep frames back, so one frame in can give no packet or several. The loop
    // takes packets until the encoder wants more input (EAGAIN) or, after a null frame, has
    // nothing left (EOF).
    Check(Av().avcodec_send_frame(codec, frame), codec->codec->name);
    for (;;) {
      const int got = Av().avcodec_receive_packet(codec, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      Check(got, codec->codec->name);
      // The muxer may replace a stream's time base when the header is written. With WebM's
      // milliseconds, picture 3 at 30 frames a second becomes timestamp 100.
      Av().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes over the packet's data and leaves the packet blank, so the same one serves the next
      // round.
      Check(Av().av_interleaved_write_frame(format, packet), "writing");
    }
  }

  void EncodeSound(const int16_t* samples, int count) {
    // The encoder may still hold a reference to the last buffer; this gives the frame a buffer of
    // its own before it is overwritten. `count` must not exceed audioFrame, the size the buffer
    // was allocated for.
    Check(Av().av_frame_make_writable(sound), "a sound buffer");
    sound->nb_samples = count;
    switch (audio->sample_fmt) {
      case AV_SAMPLE_FMT_S16:
        std::copy_n(samples, count, reinterpret_cast<int16_t*>(sound->data[0]));
        break;
      default: {  // FLT or FLTP: the same layout for one channel
        float* out = reinterpret_cast<float*>(sound->data[0]);
        // Scales to -1.0 up to just below 1.0: -32768 gives -1.0 and 16384 gives 0.5.
        for (int i = 0; i < count; ++i) out[i] = float(samples[i]) / 32768.0f;
      }
    }
    sound->pts = audioPts;
    audioPts += count;
    Encode(audio, audioStream, sound);
  }
};

namespace {

// The libraries, before anything of theirs is made.
const AvLibrary& LoadFor(const std::string& path) {
  try {
    return Av();
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot record " + path + ": " + e.what());
  }
}

}  // namespace

// LoadFor runs before Impl exists, because Impl's destructor calls into the libraries. From then
// on a throw in this body still destroys impl_, which frees whatever has been made.
VideoFile::VideoFile(const std::string& path, const VideoSettings& settings)
    : impl_((LoadFor(path), std::make_unique<Impl>())) {
  Impl& x = *impl_;
  x.path = path;
  x.settings = settings;
  // The encoders' own reports (settings, statistics) stay out of the
  // program's output; failures come back as error codes.
  Av().av_log_set_level(AV_LOG_ERROR);
  const auto container = VideoContainerFor(path);
  if (!container) x.Fail("the name must end in .webm or .mp4");
  std::string error;
  x.target = output::BeginPath(path, error);
  if (!x.target) throw std::runtime_error("cannot record " + error);
  // The muxer opens the file by a name itself (and MP4's index at the
  // front reads it back): the temporary file's own descriptor, so the name
  // reaches that file whatever happens to the folder's path.
  const std::string opened = "/proc/self/fd/" + std::to_string(::fileno(x.target->stream()));
  const char* name = *container == VideoContainer::kWebm ? "webm" : "mp4";
  // The container is named outright, since the descriptor path has no extension to guess it from.
  // OpenVideo and OpenAudio need `format` for its flags and streams, and the header needs both
  // streams, which fixes the order of these steps.
  x.Check(Av().avformat_alloc_output_context2(&x.format, nullptr, name, opened.c_str()), "the container");
  x.OpenVideo(*container);
  if (settings.sound) x.OpenAudio(*container);
  x.packet = Av().av_packet_alloc();
  if (!x.packet) x.Fail("out of memory");
  x.Check(Av().avio_open(&x.format->pb, opened.c_str(), AVIO_FLAG_WRITE), "opening");
  AVDictionary* options = nullptr;
  // MP4: the index at the front, so a player starts before it has it all.
  if (*container == VideoContainer::kMp4) Av().av_dict_set(&options, "movflags", "+faststart", 0);
  const int written = Av().avformat_write_header(x.format, &options);
  Av().av_dict_free(&options);
  x.Check(written, "the header");
  x.headerWritten = true;
}

VideoFile::~VideoFile() = default;

// `rgba` must hold rows of width * 4 bytes without padding. With `same` set, the picture converted
// last is encoded again under the next timestamp, so the timing holds without the cost of a
// conversion; the first picture is converted regardless, as there is none to repeat.
void VideoFile::AddFrame(std::span<const uint8_t> rgba, bool same) {
  Impl& x = *impl_;
  if (!same || x.videoPts == 0) {
    x.Check(Av().av_frame_make_writable(x.picture), "a picture buffer");
    const uint8_t* planes[1] = {rgba.data()};
    const int strides[1] = {x.settings.width * 4};
    Av().sws_scale(x.convert, planes, strides, 0, x.settings.height, x.picture->data, x.picture->linesize);
  }
  x.picture->pts = x.videoPts++;
  x.Encode(x.video, x.videoStream, x.picture);
}

void VideoFile::AddSamples(std::span<const int16_t> samples) {
  Impl& x = *impl_;
  if (!x.audio) return;
  x.waiting.insert(x.waiting.end(), samples.begin(), samples.end());
  size_t used = 0;
  // Only full frames are encoded. With frames of 960 and 1500 samples waiting, one frame goes out
  // and 540 samples stay for the next call.
  while (x.waiting.size() - used >= size_t(x.audioFrame)) {
    x.EncodeSound(x.waiting.data() + used, x.audioFrame);
    used += size_t(x.audioFrame);
  }
  x.waiting.erase(x.waiting.begin(), x.waiting.begin() + ptrdiff_t(used));
}

void VideoFile::Finish() {
  Impl& x = *impl_;
  if (x.audio) {
    if (!x.waiting.empty()) {
      // A short last frame where the encoder takes one, else silence after it.
      const bool small = (x.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
      if (!small) x.waiting.resize(size_t(x.audioFrame), 0);
      x.EncodeSound(x.waiting.data(), int(x.waiting.size()));
      x.waiting.clear();
    }
    // A null frame drains the packets the encoder still holds; without it the end of the track
    // would be lost.
    x.Encode(x.audio, x.audioStream, nullptr);
  }
  x.Encode(x.video, x.videoStream, nullptr);
  // Set before the trailer is written, so that a failure there doesn't make the destructor write
  // it a second time.
  x.finished = true;
  x.Check(Av().av_write_trailer(x.format), "the end of the file");
  // Closing flushes the buffered output, so it must succeed before the pending file is committed.
  x.Check(Av().avio_closep(&x.format->pb), "closing");
  std::string error;
  if (!x.target->Commit(error)) x.Fail(error);
}

int64_t VideoFile::frames() const { return impl_->videoPts; }

std::string VideoFile::encoderNames() const {
  std::string names = impl_->video->codec->name;
  if (impl_->audio) names += std::string(" and ") + impl_->audio->codec->name;
  return names;
}

}  // namespace zl
