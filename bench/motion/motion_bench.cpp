// Art in motion, measured:
//  1. animated export of fixtures (a blinking piece, the demo pack's tall
//     piece drawn at 38,400 bit/s, a 40-screen redrawing animation, a still
//     piece): the time of `--export` to .webp and .gif in this process, and
//     the bytes, against the same frames written as APNG (FFmpeg's encoder)
//     and as a plain GIF (every frame whole, giflib);
//  2. recording: `viewer --record` of a 60-second tour of the demo pack
//     (scripts/demo-tour.keys) to WebM and to MP4, its time as a ratio of
//     the 60 seconds it shows (below 1: made faster than it plays).
//
//   motion_bench [--rounds N] [--no-record]
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <gif_lib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/animation.h"
#include "export/animation_writer.h"
#include "export/export.h"
#include "files/file_system.h"

// Builds small ANSI fixtures in a scratch directory, times their export to WebP and GIF, and
// prints one table row per fixture. For the size comparison each fixture is played once more into
// memory, and those collected frames feed both an FFmpeg APNG writer and a giflib writer, so the
// two encode identical pictures and timings. Recording is measured differently: the viewer runs as
// a child process and is timed from spawn to exit. The scratch directory holds every output and is
// deleted at the end, after the sizes have been read.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace zl::viewer;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Builds one full redraw that starts by homing the cursor, so successive screens overwrite each
// other instead of scrolling. Column, colour and character all depend on i, so neighbouring
// screens differ in every row. For i = 10 and r = 3 the column is 1 + 10 % 9 = 2, the colour 31 +
// 13 % 7 = 37 and the first character 0xB0 + 13 % 4 = 0xB1.
std::string Screen(int i) {
  std::string s = "\x1b[H";
  for (int r = 1; r <= 12; ++r) {
    s += "\x1b[" + std::to_string(r) + ";" + std::to_string(1 + i % 9) + "H\x1b[" + std::to_string(31 + (i + r) % 7) +
         "m";
    for (int c = 0; c < 60; ++c) s += char(0xB0 + (i + r + c) % 4);
  }
  return s + " ";
}

struct Fixture {
  std::string name;
  std::string path;
  ExportOptions options;
};

// Frames as the export's renderer gives them, kept for the other formats.
struct Collected : PictureFrameSink {
  int width = 0, height = 0;
  std::array<zl::Rgb, 16> palette{};
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<uint64_t> starts;
  uint64_t end = 0;
  void Start(int w, int h, const std::array<zl::Rgb, 16>& p) override {
    width = w, height = h, palette = p;
  }
  void Frame(std::span<const uint8_t> pixels, uint64_t frame) override {
    // The span is only a view, so the pixels are copied to outlive this call.
    pictures.emplace_back(pixels.begin(), pixels.end());
    starts.push_back(frame);
  }
  void End(uint64_t frame) override { end = frame; }
};

Collected Collect(const Fixture& f) {
  Collected c;
  std::string error;
  auto input = OpenExportInput(*PosixFileSystem::FromHost(), f.path, error);
  AnimationSettings settings;
  settings.baud = f.options.baud;
  settings.holdSeconds = f.options.holdSeconds;
  // The renderer delivers its frames into c, which is therefore declared before it and outlives
  // it.
  CellRenderer renderer(ResolveStyle(f.options, nullptr), 1, c);
  PlayFile(*input, settings, renderer, [&](int64_t rows) { renderer.SetRows(rows); });
  return c;
}

// The same frames as APNG through FFmpeg's encoder and muxer.
size_t WriteApng(const Collected& c, const std::string& out) {
  AVFormatContext* format = nullptr;
  avformat_alloc_output_context2(&format, nullptr, "apng", out.c_str());
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_APNG);
  if (!format || !codec) return 0;
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = c.width;
  enc->height = c.height;
  enc->pix_fmt = AV_PIX_FMT_RGB24;
  enc->time_base = {1, 1000};
  avcodec_open2(enc, codec, nullptr);
  AVStream* stream = avformat_new_stream(format, nullptr);
  // The muxer learns size and pixel format from these parameters, so they must be filled in before
  // the header is written.
  avcodec_parameters_from_context(stream->codecpar, enc);
  stream->time_base = enc->time_base;
  avio_open(&format->pb, out.c_str(), AVIO_FLAG_WRITE);
  avformat_write_header(format, nullptr);
  AVFrame* frame = av_frame_alloc();
  frame->format = enc->pix_fmt;
  frame->width = c.width;
  frame->height = c.height;
  av_frame_get_buffer(frame, 0);
  AVPacket* packet = av_packet_alloc();
  // Writes out whatever packets the encoder has ready. The loop ends when the encoder wants more
  // input or, after the flush, has nothing left.
  auto drain = [&] {
    while (avcodec_receive_packet(enc, packet) == 0) {
      // Writing the header may change the stream's time base, so timestamps are converted from the
      // encoder's units rather than assumed equal.
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(format, packet);
    }
  };
  for (size_t i = 0; i < c.pictures.size(); ++i) {
    // The encoder may still hold a reference to the previous picture's buffer; this gives the
    // frame its own copy before the pixels are overwritten.
    av_frame_make_writable(frame);
    for (int y = 0; y < c.height; ++y) {
      // Rows are stepped by linesize because FFmpeg may pad each one beyond width * 3 bytes.
      uint8_t* row = frame->data[0] + size_t(y) * size_t(frame->linesize[0]);
      for (int x = 0; x < c.width; ++x) {
        const zl::Rgb& rgb = c.palette[c.pictures[i][size_t(y) * size_t(c.width) + size_t(x)]];
        row[x * 3] = rgb.r, row[x * 3 + 1] = rgb.g, row[x * 3 + 2] = rgb.b;
      }
    }
    frame->pts = int64_t(FrameTime(c.starts[i], 1000));
    const uint64_t next = i + 1 < c.pictures.size() ? c.starts[i + 1] : c.end;
    frame->pkt_duration = int64_t(FrameTime(next, 1000)) - frame->pts;
    avcodec_send_frame(enc, frame);
    drain();
  }
  // A null frame tells the encoder that input is over, so the drain after it collects any packets
  // held back.
  avcodec_send_frame(enc, nullptr);
  drain();
  av_write_trailer(format);
  // Closing flushes buffered bytes to disk, which the file size read below depends on.
  avio_closep(&format->pb);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  avformat_free_context(format);
  return size_t(fs::file_size(out));
}

// The same frames as a plain GIF: every frame whole.
size_t WritePlainGif(const Collected& c, const std::string& out) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(out.c_str(), false, &error);
  if (!gif) return 0;
  GifColorType colours[16];
  for (size_t i = 0; i < 16; ++i) colours[i] = {c.palette[i].r, c.palette[i].g, c.palette[i].b};
  ColorMapObject* map = GifMakeMapObject(16, colours);
  // Graphics control extensions belong to GIF89a, and the version goes out with the screen
  // descriptor, so it is chosen first.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, c.width, c.height, 4, 0, map);
  // giflib keeps its own copy of the map once the screen descriptor is written, so this one can
  // go.
  GifFreeMapObject(map);
  std::vector<uint8_t> line(size_t(c.width));
  for (size_t i = 0; i < c.pictures.size(); ++i) {
    const uint64_t next = i + 1 < c.pictures.size() ? c.starts[i + 1] : c.end;
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    // The delay is the difference of two converted absolute times, so rounding does not build up
    // over a long animation. Times of 3, 7 and 10 hundredths give delays of 4 and 3, which still
    // add up to 7.
    control.DelayTime = int(FrameTime(next, 100) - FrameTime(c.starts[i], 100));
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    // The control block applies to the image that follows it, so it must precede the image
    // descriptor.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    EGifPutImageDesc(gif, 0, 0, c.width, c.height, false, nullptr);
    for (int y = 0; y < c.height; ++y) {
      // EGifPutLine takes a non-const pointer, so each row passes through a scratch line and the
      // collected picture stays untouched.
      std::copy_n(c.pictures[i].data() + size_t(y) * size_t(c.width), c.width, line.data());
      EGifPutLine(gif, line.data(), c.width);
    }
  }
  EGifCloseFile(gif, &error);
  return size_t(fs::file_size(out));
}

// Returns the fastest round, the one least disturbed by other work on the machine. The file system
// object is created afresh each round, before the clock starts. A failed export gives 0, which
// shows up as the time in the table.
double TimeExport(const Fixture& f, const std::string& out, int rounds) {
  double best = 1e9;
  for (int r = 0; r < rounds; ++r) {
    auto fsys = PosixFileSystem::FromHost();
    std::ostringstream err;
    const auto start = Clock::now();
    if (ExportFile(*fsys, f.path, out, *FormatOfPath(out), f.options, err) != 0) {
      std::fprintf(stderr, "export failed: %s", err.str().c_str());
      return 0;
    }
    best = std::min(best, Seconds(start));
  }
  return best;
}

// Runs a program in dir with its stderr discarded and waits for it. Returns its exit code, or -1
// if it could not be started or was ended by a signal.
int Spawn(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<char*> argv;
  // The array borrows the strings of args, which outlive the child's start; the cast only
  // satisfies posix_spawn's signature.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  // A wait interrupted by a signal returns a negative value and is simply repeated.
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);
  int rounds = 3;
  bool record = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // At least one round is run: a count that is zero, negative or not a number becomes 1.
    if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--no-record") record = false;
  }
  // The process id in the name keeps concurrent runs out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("motion_bench." + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream(dir / "blink.ans", std::ios::binary)
        << "\x1b[0;5;1;33;44m  blinking  \x1b[0m beside still text\r\n\x1b[5;35mand a second row\x1b[0m\r\n";
    std::string anim;
    for (int i = 0; i < 40; ++i) anim += Screen(i);
    std::ofstream(dir / "anim40.ans", std::ios::binary) << anim;
  }
  std::vector<Fixture> fixtures = {
      {"blink", (dir / "blink.ans").string(), {}},
      {"descent@38400", std::string(ZL_DEMO_DIR) + "/DESCENT.ANS", {}},
      {"anim40", (dir / "anim40.ans").string(), {}},
      {"still", std::string(ZL_DEMO_DIR) + "/NIGHTFAL.ANS", {}},
  };
  // The index relies on the order of the list above, where the second entry is the one named for
  // this speed.
  fixtures[1].options.baud = 38400;

  std::printf("animated export (best of %d; sizes in bytes)\n", rounds);
  std::printf("%-14s %6s %9s %9s %9s %9s %9s %9s\n", "fixture", "frames", "webp s", "gif s", "webp", "gif", "apng",
              "plain gif");
  for (const Fixture& f : fixtures) {
    const std::string webp = (dir / (f.name + ".webp")).string(), gif = (dir / (f.name + ".gif")).string();
    const double tw = TimeExport(f, webp, rounds), tg = TimeExport(f, gif, rounds);
    // Collecting happens outside the timed exports, so it adds nothing to the figures for WebP and
    // GIF.
    const Collected c = Collect(f);
    const size_t apng = WriteApng(c, (dir / (f.name + ".apng")).string());
    const size_t plain = WritePlainGif(c, (dir / (f.name + ".plain.gif")).string());
    std::printf("%-14s %6zu %9.3f %9.3f %9zu %9zu %9zu %9zu\n", f.name.c_str(), c.pictures.size(), tw, tg,
                size_t(fs::file_size(webp)), size_t(fs::file_size(gif)), apng, plain);
  }

  if (record) {
    std::printf("\nrecording a 60-second tour of the demo pack\n");
    for (const char* ext : {"webm", "mp4"}) {
      const std::string out = (dir / (std::string("tour.") + ext)).string();
      const auto start = Clock::now();
      const int code = Spawn({ZL_VIEWER, "--keys", ZL_TOUR_KEYS, "--record", out, "--seconds", "60"}, ZL_DEMO_DIR);
      // The time includes the viewer's start-up and exit. A run of 15 seconds would print a ratio
      // of 15 / 60 = 0.250.
      const double took = Seconds(start);
      std::printf("%-5s exit %d  %6.2f s to make 60 s (ratio %.3f of real time)  %zu bytes\n", ext, code, took,
                  took / 60.0, fs::exists(out) ? size_t(fs::file_size(out)) : 0);
    }
  }
  fs::remove_all(dir);
  return 0;
}
