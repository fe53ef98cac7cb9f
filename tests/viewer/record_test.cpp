// Recorded runs of the viewer on the demo pack, decoded back with FFmpeg's
// libraries: the frame count at the display's rate, frames against the
// headless shots taken in the same run, the tune in the sound track, the
// track as long as the pictures; and the failures that leave no file.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/viewer/fakes.h"

namespace {

// The viewer run in the demo folder, `env` (NAME=VALUE ...) before it.
zl::viewer::testing::CommandResult Viewer(const std::string& args, const std::string& env = "") {
  return zl::viewer::testing::RunCommand("cd " + std::string(std::getenv("ZL_SOURCE_DIR")) + "/demo && " + env + " " +
                                         std::getenv("ZL_BINARY_DIR") + "/bin/viewer " + args);
}

struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // R, G, B
};

struct Video {
  std::vector<Rgb> frames;
  std::vector<double> times;  // seconds
  double frameRate = 0;
  std::vector<float> sound;
  int sampleRate = 0;
  std::string videoCodec, audioCodec;
};

Video Decode(const std::string& path) {
  Video v;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return v;
  }
  avformat_find_stream_info(format, nullptr);
  const int vi = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int ai = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  AVCodecContext* decoders[2] = {nullptr, nullptr};
  const int indices[2] = {vi, ai};
  for (int k = 0; k < 2; ++k) {
    if (indices[k] < 0) continue;
    const AVStream* s = format->streams[indices[k]];
    const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
    decoders[k] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoders[k], s->codecpar);
    avcodec_open2(decoders[k], codec, nullptr);
    (k == 0 ? v.videoCodec : v.audioCodec) = codec->name;
  }
  if (vi >= 0) v.frameRate = av_q2d(format->streams[vi]->avg_frame_rate);
  if (ai >= 0) v.sampleRate = format->streams[ai]->codecpar->sample_rate;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;
  auto drain = [&](int k) {
    while (avcodec_receive_frame(decoders[k], frame) == 0) {
      if (k == 0) {
        Rgb rgb{frame->width, frame->height, std::vector<uint8_t>(size_t(frame->width) * size_t(frame->height) * 3)};
        sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                   frame->height, AV_PIX_FMT_RGB24, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr,
                                   nullptr);
        uint8_t* planes[1] = {rgb.pixels.data()};
        const int strides[1] = {frame->width * 3};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
        v.frames.push_back(std::move(rgb));
        v.times.push_back(double(frame->best_effort_timestamp) * av_q2d(format->streams[vi]->time_base));
      } else {
        for (int i = 0; i < frame->nb_samples; ++i) {
          if (frame->format == AV_SAMPLE_FMT_FLTP || frame->format == AV_SAMPLE_FMT_FLT)
            v.sound.push_back(reinterpret_cast<const float*>(frame->data[0])[i]);
          else if (frame->format == AV_SAMPLE_FMT_S16 || frame->format == AV_SAMPLE_FMT_S16P)
            v.sound.push_back(float(reinterpret_cast<const int16_t*>(frame->data[0])[i]) / 32768.0f);
        }
      }
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    for (int k = 0; k < 2; ++k) {
      if (decoders[k] && packet->stream_index == indices[k]) {
        avcodec_send_packet(decoders[k], packet);
        drain(k);
      }
    }
    av_packet_unref(packet);
  }
  for (int k = 0; k < 2; ++k) {
    if (!decoders[k]) continue;
    avcodec_send_packet(decoders[k], nullptr);
    drain(k);
    avcodec_free_context(&decoders[k]);
  }
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return v;
}

Rgb ReadPng(const std::string& path) {
  Rgb img;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    ADD_FAILURE() << "cannot read " << path;
    return img;
  }
  png.format = PNG_FORMAT_RGB;
  img.width = int(png.width);
  img.height = int(png.height);
  img.pixels.resize(PNG_IMAGE_SIZE(png));
  png_image_finish_read(&png, nullptr, img.pixels.data(), 0, nullptr);
  return img;
}

// Peak signal to noise ratio of a decoded frame against a picture, in dB.
double Psnr(const Rgb& a, const Rgb& b) {
  if (a.width != b.width || a.height != b.height) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const double d = double(a.pixels[i]) - double(b.pixels[i]);
    sum += d * d;
  }
  const double mse = sum / double(a.pixels.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

double Rms(const std::vector<float>& s, size_t from, size_t to) {
  double sum = 0;
  to = std::min(to, s.size());
  for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

// The first frame from which `span` seconds of frames all look like `shot`.
int SteadyMatch(const Video& v, const Rgb& shot, double span) {
  const int need = int(span * v.frameRate);
  for (size_t i = 0; i + size_t(need) <= v.frames.size(); ++i) {
    bool all = true;
    for (int k = 0; k < need && all; k += 7) all = Psnr(v.frames[i + size_t(k)], shot) > 32;
    if (all) return int(i);
  }
  return -1;
}

TEST(Record, ATourOfTheDemoPackDecodesBackToItsShotsAndItsTune) {
  zl::viewer::testing::TempTree tree;
  // The list for 2 seconds, then EMBER.RAD (the seventh entry) plays; the
  // script goes on past the 6 seconds the recording is bounded to.
  const std::string keys = tree.Path("tour.keys");
  tree.File("tour.keys", "{wait 1000}{shot " + tree.Path("list.png") + "}{wait 1000}{Down}{Down}{Down}{Down}{Down}{Down}" +
                             "{Enter}{wait 1500}{shot " + tree.Path("tune.png") + "}{wait 10000}");
  const std::string out = tree.Path("tour.webm");
  const auto r = Viewer("--keys " + keys + " --record " + out + " --seconds 6");
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("the recording stops at 6 seconds"), std::string::npos) << r.output;
  const Video v = Decode(out);
  EXPECT_EQ(v.videoCodec, "vp9");
  EXPECT_EQ(v.audioCodec.substr(0, 4), "opus");
  EXPECT_NEAR(v.frameRate, 70.086, 0.001);
  // Every display frame of the 6 seconds.
  EXPECT_NEAR(double(v.frames.size()), 6 * 70.086, 1.0);
  ASSERT_FALSE(v.frames.empty());
  EXPECT_EQ(v.frames[0].width, 720);
  EXPECT_EQ(v.frames[0].height, 400);
  // The first frame is the screen the program starts on, a steady one
  // for a while, and the shots are what the frames show around them.
  const int list = SteadyMatch(v, ReadPng(tree.Path("list.png")), 0.9);
  const int tune = SteadyMatch(v, ReadPng(tree.Path("tune.png")), 1.4);
  ASSERT_GE(list, 0);
  ASSERT_GT(tune, list);
  // The tune starts with the Enter, after the list's 2 seconds: silence on
  // the list, music under the tune's screen; the track as long as the
  // pictures (within one sound frame).
  ASSERT_EQ(v.sampleRate, 48000);
  EXPECT_NEAR(double(v.sound.size()) / 48000.0, double(v.frames.size()) / v.frameRate, 0.03);
  const size_t listAt = size_t(v.times[size_t(list)] * 48000);
  const size_t tuneAt = size_t(v.times[size_t(tune)] * 48000);
  EXPECT_LT(Rms(v.sound, listAt, listAt + 24000), 0.001);
  EXPECT_GT(Rms(v.sound, tuneAt, tuneAt + 48000), 0.02);
}

TEST(Record, Mp4AtSixtyFramesASecondAndAMutedRun) {
  zl::viewer::testing::TempTree tree;
  tree.File("k", "{wait 1000}{Down}{wait 1000}");
  const std::string out = tree.Path("run.MP4");
  const auto r = Viewer("--keys " + tree.Path("k") + " --record " + out + " --fps 60 --seconds 1.5");
  ASSERT_EQ(r.code, 0) << r.output;
  const Video v = Decode(out);
  EXPECT_EQ(v.videoCodec, "h264");
  EXPECT_EQ(v.audioCodec, "aac");
  EXPECT_NEAR(double(v.frames.size()), 90, 1.0);
  EXPECT_NEAR(double(v.sound.size()) / 48000.0, 1.5, 0.05);
  // Muted: the pictures alone.
  const auto muted = Viewer("--keys " + tree.Path("k") + " --record " + tree.Path("mute.webm") + " --seconds 1 --mute");
  ASSERT_EQ(muted.code, 0) << muted.output;
  const Video m = Decode(tree.Path("mute.webm"));
  EXPECT_EQ(m.audioCodec, "");
  EXPECT_NEAR(double(m.frames.size()), 70.086, 1.0);
}

TEST(Record, BadRequestsGiveAMessageAndNoFile) {
  zl::viewer::testing::TempTree tree;
  tree.File("k", "{wait 100}");
  const std::string k = " --keys " + tree.Path("k");
  struct {
    std::string args;
    int code;
    std::string mentions;
  } cases[] = {
      {"--record " + tree.Path("nodir/o.webm") + k, 1, "cannot record " + tree.Path("nodir/o.webm")},
      {"--record " + tree.Path("o.avi") + k, 2, "must end in .webm or .mp4"},
      {"--record " + tree.Path("o.webm"), 2, "needs a key script"},
      {"--record " + tree.Path("o.webm") + " --frontend=window" + k, 2, "headless"},
      {"--record " + tree.Path("o.webm") + " --fps 71" + k, 2, "--fps"},
      {"--record " + tree.Path("o.webm") + " --seconds 0" + k, 2, "--seconds"},
      {"--seconds 3" + k + " --frontend=headless", 2, "go with --record"},
  };
  for (const auto& c : cases) {
    const auto r = Viewer(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.args << "\n" << r.output;
  }
  EXPECT_FALSE(std::filesystem::exists(tree.Path("nodir")));
  EXPECT_FALSE(std::filesystem::exists(tree.Path("o.webm")));
  // A run to the script's end is recorded whole, with no temporary file
  // left; a front end from the settings file gives way to the recording.
  std::filesystem::remove(tree.Path("k"));
  tree.File("k", "{wait 100}");
  tree.File("config/zlpack/viewer.conf", "frontend = window\n");
  const auto ended =
      Viewer("--keys " + tree.Path("k") + " --record " + tree.Path("short.webm"), "XDG_CONFIG_HOME=" + tree.Path("config"));
  EXPECT_EQ(ended.code, 3) << ended.output;  // the script ran out, as headless runs say
  EXPECT_TRUE(std::filesystem::exists(tree.Path("short.webm")));
  for (const auto& entry : std::filesystem::directory_iterator(tree.root()))
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

}  // namespace
