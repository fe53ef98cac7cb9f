// radtool render: a module (or a register-write trace) through the OPL2
// emulator into a 16-bit mono WAV or FLAC file, offline and deterministic;
// an OPL2 capture the same way, a tracker module through libopenmpt in
// stereo. Without --seconds one pass is rendered: to the first loop, or to
// the end of a piece that does not loop.
//
// The chip runs at 49716 samples a second; the module's start-up writes land
// at sample 0 and tick k at floor((k - 1) * 49716 / 50). Another output rate is
// reached by the band-limited resampler; the output has floor(S * rate)
// samples.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "frontends/sound/audio_file.h"
#include "frontends/sound/offline.h"
#include "frontends/sound/piece.h"
#include "frontends/sound/resampler.h"
#include "machine/machine.h"
#include "music/capture.h"
#include "music/rad_module.h"
#include "music/rad_pass.h"
#include "music/rad_player.h"
#include "opl/opl2.h"
#include "opl/trace.h"
#include "tools/radtool/arguments.h"
#include "tools/radtool/commands.h"
#include "tools/radtool/module_file.h"

namespace {

using zl::sound::AudioFileType;
using zl::sound::AudioFileWriter;
using zl::sound::kChipRate;

constexpr const char* kUsage =
    "usage: radtool render FILE [--seconds S | --pass] -o OUT [--rate HZ]\n"
    "                      [--imf-rate N]\n"
    "       radtool render --trace TRACE [--seconds S | --pass] -o OUT [--rate HZ]\n"
    "\n"
    "Plays a RAD v1.0 module, an OPL2 capture (DRO, IMF, WLF, VGM, VGZ) or a\n"
    "register-write trace in the `radtool trace` format through the OPL2\n"
    "emulator into a 16-bit mono sound file; a tracker module (MOD, S3M, XM, IT\n"
    "...) through libopenmpt into a stereo one.\n"
    "\n"
    "  --seconds S   length of the render, 0 to 3600 (a decimal number: 90, 1.5);\n"
    "                without it a capture or tracker module renders one pass\n"
    "  --pass        one pass, to the first loop or the end (a module, a trace)\n"
    "  --imf-rate N  FILE is an IMF capture of N ticks a second (default 560,\n"
    "                700 for .WLF files)\n"
    "  -o OUT        output file; .wav or .flac by its extension\n"
    "  --rate HZ     sample rate of the file, 1000 to 384000 (default 49716, the\n"
    "                chip's own rate; another rate is resampled)\n"
    "  --trace TRACE render a trace instead of a module\n"
    "\n"
    "The same input always gives the same bytes. Exit 0 on success, 1 when the\n"
    "input cannot be read or is rejected or the output cannot be written, 2 for\n"
    "a usage error.\n";

constexpr uint32_t kMinRate = 1000;
constexpr uint32_t kMaxRate = 384000;

int Usage(const std::string& problem) {
  std::fprintf(stderr, "radtool render: %s (see radtool render --help)\n", problem.c_str());
  return 2;
}

int Failure(const std::string& problem) {
  std::fprintf(stderr, "radtool render: %s\n", problem.c_str());
  return 1;
}

struct Args {
  std::optional<std::string> module;
  std::optional<std::string> trace;
  std::optional<double> seconds;
  bool pass = false;
  std::optional<uint32_t> imfRate;
  std::optional<std::string> output;
  uint32_t rate = kChipRate;
};

std::optional<double> ParseSeconds(const std::string& s) {
  return zl::radtool::ParseDecimal(s, zl::opl::kMaxRenderSeconds);
}

std::optional<uint32_t> ParseRate(const std::string& s) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const unsigned long v = std::stoul(s);
  if (v < kMinRate || v > kMaxRate) return std::nullopt;
  return uint32_t(v);
}

// Parses the arguments after "render"; returns an exit code when the command is already done
// (help, usage error).
std::optional<int> ParseArgs(int argc, char** argv, Args& a) {
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    std::optional<std::string> inlineValue;
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    }
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--seconds") {
      const auto v = value();
      if (!v) return Usage("--seconds needs a value");
      a.seconds = ParseSeconds(*v);
      if (!a.seconds) return Usage("--seconds must be a number from 0 to 3600, not '" + *v + "'");
    } else if (arg == "--imf-rate") {
      const auto v = value();
      if (!v) return Usage("--imf-rate needs a value");
      a.imfRate = zl::radtool::ParseImfRate(*v);
      if (!a.imfRate) return Usage(std::string(zl::radtool::kImfRateProblem) + ", not '" + *v + "'");
    } else if (arg == "--pass" && !inlineValue) {
      a.pass = true;
    } else if (arg == "-o" || arg == "--output") {
      const auto v = value();
      if (!v || v->empty()) return Usage(arg + " needs a file name");
      a.output = *v;
    } else if (arg == "--rate") {
      const auto v = value();
      if (!v) return Usage("--rate needs a value");
      const auto r = ParseRate(*v);
      if (!r) return Usage("--rate must be a whole number of Hz from 1000 to 384000, not '" + *v + "'");
      a.rate = *r;
    } else if (arg == "--trace") {
      const auto v = value();
      if (!v || v->empty()) return Usage("--trace needs a file name");
      a.trace = *v;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option '" + arg + "'");
    } else if (!a.module) {
      a.module = arg;
    } else {
      return Usage("more than one module given ('" + *a.module + "' and '" + arg + "')");
    }
  }
  if (a.module && a.trace) return Usage("give a module or --trace, not both");
  if (!a.module && !a.trace) return Usage("no module given");
  if (a.pass && a.seconds) return Usage("give --seconds or --pass, not both");
  if (!a.output) return Usage("missing -o OUT");
  if (!zl::sound::AudioFileTypeFor(*a.output)) return Usage("the output must end in .wav or .flac: '" + *a.output + "'");
  return std::nullopt;
}


// floor(seconds * rate), with the same allowance for decimal input as the
// trace renderer's sample count.
uint64_t FramesFor(double seconds, uint32_t rate) {
  return uint64_t(std::floor(seconds * rate + 1e-6));
}

// Output file that removes itself unless committed: a failed render leaves
// no half-written file behind.
class Output {
 public:
  Output(std::string path, AudioFileType type, uint32_t rate) : path_(std::move(path)), type_(type), rate_(rate) {}
  void SetChannels(int channels) { channels_ = channels; }
  ~Output() {
    if (!committed_) {
      std::string ignored;
      writer_.Close(ignored);
      std::error_code ec;
      if (opened_) std::filesystem::remove(path_, ec);
    }
  }
  bool Open() {
    opened_ = writer_.Open(path_, type_, rate_, error_, channels_);
    return opened_;
  }
  // Samples are gathered into blocks of kBlock before they go to the file,
  // so a long render makes a write call every 64 KiB, not every few
  // hundred samples.
  bool Write(const int16_t* p, size_t n) {
    while (ok_ && n > 0) {
      const size_t take = std::min(n, kBlock - pending_.size());
      pending_.insert(pending_.end(), p, p + take);
      p += take;
      n -= take;
      if (pending_.size() == kBlock) Flush();
    }
    return ok_;
  }
  bool Commit() {
    Flush();
    if (!ok_) return false;
    committed_ = writer_.Close(error_);
    return committed_;
  }
  const std::string& error() const { return error_; }

 private:
  static constexpr size_t kBlock = 32768;

  void Flush() {
    if (ok_ && !pending_.empty()) ok_ = writer_.Write(pending_, error_);
    pending_.clear();
  }

  std::string path_;
  AudioFileType type_;
  uint32_t rate_;
  int channels_ = 1;
  AudioFileWriter writer_;
  std::string error_;
  bool opened_ = false;
  bool ok_ = true;
  bool committed_ = false;
  std::vector<int16_t> pending_;
};

// The longest render one pass may ask for: as long as --seconds may be.
constexpr uint64_t kMaxPassSeconds = uint64_t(zl::opl::kMaxRenderSeconds);

// Any piece but a RAD module: a capture or a tracker module, whole passes or
// --seconds of it (a piece played once stops at its end: a render asked for
// more is filled with silence to the length asked).
int RenderPiece(const Args& a, const std::vector<uint8_t>& bytes, Output& out) {
  std::string error;
  auto piece = zl::sound::OpenPiece(*a.module, bytes, a.rate, a.seconds.has_value(), error, a.imfRate);
  if (!piece) return Failure(*a.module + ": " + error);
  uint64_t frames = 0;
  if (a.seconds) {
    frames = FramesFor(*a.seconds, a.rate);
  } else if (piece->info().seconds && *piece->info().seconds <= double(kMaxPassSeconds)) {
    frames = UINT64_MAX;  // to its end
  } else {
    return Failure(*a.module + ": one pass is longer than an hour; give --seconds");
  }
  out.SetChannels(piece->channels());
  if (!out.Open()) return Failure("cannot write " + *a.output + ": " + out.error());
  const size_t width = size_t(piece->channels());
  std::vector<int16_t> block(4096 * width);
  while (frames > 0) {
    const size_t want = size_t(std::min<uint64_t>(frames, 4096));
    size_t got = piece->Render(block.data(), want);
    if (got < want && frames != UINT64_MAX) {
      std::fill(block.begin() + std::ptrdiff_t(got * width), block.begin() + std::ptrdiff_t(want * width), 0);
      got = want;
    }
    if (got == 0 || !out.Write(block.data(), got * width)) break;
    if (frames != UINT64_MAX) frames -= got;
  }
  if (!out.Commit()) return Failure("cannot write " + *a.output + ": " + out.error());
  return 0;
}

int RenderModule(const Args& a, Output& out) {
  std::string error;
  const auto read = zl::radtool::ReadPieceFile(*a.module, error);
  if (!read) return Failure("cannot read " + *a.module + ": " + error);
  if (read->size() > zl::music::kMaxCaptureFileBytes) return Failure(*a.module + ": larger than 64 MiB");
  const auto kind = zl::sound::PieceKindOf(*a.module, *read);
  if (a.imfRate || (kind && *kind != zl::sound::PieceKind::kRad)) return RenderPiece(a, *read, out);
  // A RAD module's render has always been given its length.
  if (!a.seconds && !a.pass) return Usage("missing --seconds (or --pass for one pass)");
  const std::vector<uint8_t> module(read->begin(), read->begin() + std::ptrdiff_t(std::min(read->size(), zl::kRadMaxModuleBytes)));
  const auto* bytes = &module;

  const zl::RadCheck check = zl::CheckRadModule(*bytes);
  if (!check.layout) {
    return Failure(*a.module + ": the module is rejected: " + zl::RadRejectText(check.reason) + " (at byte " +
                   std::to_string(check.where) + ")");
  }
  uint64_t left = 0;
  if (a.seconds) {
    left = FramesFor(*a.seconds, a.rate);
  } else {
    const auto pass = zl::FindRadPass(*bytes);
    if (!pass) return Failure(*a.module + ": plays for more than an hour without coming back; give --seconds");
    // One pass ends where its last tick's time is over: tick `ticks` + 1.
    const uint64_t samples = uint64_t(pass->ticks) * kChipRate / 50;
    left = samples / kChipRate * a.rate + samples % kChipRate * a.rate / kChipRate;
  }

  zl::sound::OfflineHost host;
  zl::Machine m(host);
  zl::sound::OfflineRenderer renderer(m, a.rate);
  zl::RadPlayer player(m);
  player.RadInstall(1);
  if (player.RadInitModule(*bytes) != zl::RadPlayer::kAccepted) {
    return Failure(*a.module + ": the module is rejected by the player");
  }
  if (!out.Open()) return Failure("cannot write " + *a.output + ": " + out.error());

  std::vector<int16_t> block(4096);
  while (left > 0) {
    const size_t n = size_t(std::min<uint64_t>(left, block.size()));
    renderer.Render(block.data(), n);
    if (!out.Write(block.data(), n)) break;
    left -= n;
  }
  player.RadRemove();
  if (!out.Commit()) return Failure("cannot write " + *a.output + ": " + out.error());
  return 0;
}

// A trace's text, read up to a bound: an hour of a busy nine-channel tune is
// well under 100 MB, and an endless input (a device, a pipe that never ends)
// must not be read forever. Pipes are fine: `--trace <(radtool trace ...)`.
constexpr size_t kMaxTraceBytes = size_t(256) << 20;

std::optional<std::string> ReadTraceText(const std::string& path, std::string& error) {
  const auto bytes = zl::radtool::ReadFileUpTo(path, kMaxTraceBytes, error);
  if (!bytes) return std::nullopt;
  if (bytes->size() > kMaxTraceBytes) {
    error = "longer than 256 MiB, not a trace";
    return std::nullopt;
  }
  return std::string(bytes->begin(), bytes->end());
}

int RenderTraceFile(const Args& a, Output& out) {
  if (!a.seconds && !a.pass) return Usage("missing --seconds (or --pass for the trace's own length)");
  std::string error;
  const auto text = ReadTraceText(*a.trace, error);
  if (!text) return Failure("cannot read " + *a.trace + ": " + error);
  zl::opl::TraceResult parsed = zl::opl::ParseTrace(*text);
  if (!parsed.trace) return Failure(*a.trace + ": " + parsed.error);
  if (!out.Open()) return Failure("cannot write " + *a.output + ": " + out.error());

  const uint64_t frames = a.seconds ? FramesFor(*a.seconds, a.rate)
                                    : zl::opl::TraceSamples(*parsed.trace) * a.rate / kChipRate;
  zl::sound::Resampler resampler(kChipRate, a.rate);
  // The chip samples the resampler needs for `frames` outputs; at the chip's
  // own rate exactly floor(S * 49716).
  const uint64_t chipSamples = resampler.passThrough() ? frames : resampler.InputFor(frames);
  uint64_t written = 0;
  std::vector<float> in;
  std::vector<int16_t> converted;
  zl::opl::Opl2 chip;
  zl::opl::RenderTrace(*parsed.trace, chipSamples, chip, [&](const int16_t* p, size_t n) {
    if (resampler.passThrough()) {
      // At the chip's own rate the samples go to the file as they are.
      out.Write(p, n);
      return;
    }
    in.assign(p, p + n);
    resampler.Push(in.data(), n, [&](const float* o, size_t count) {
      count = size_t(std::min<uint64_t>(count, frames - written));
      converted.resize(count);
      for (size_t i = 0; i < count; ++i) {
        converted[i] = int16_t(std::clamp<long>(std::lrint(o[i]), -32768, 32767));
      }
      out.Write(converted.data(), count);
      written += count;
    });
  });
  if (!out.Commit()) return Failure("cannot write " + *a.output + ": " + out.error());
  return 0;
}

}  // namespace

int RadtoolRender(int argc, char** argv) {
  Args a;
  if (const auto done = ParseArgs(argc, argv, a)) return *done;
  Output out(*a.output, *zl::sound::AudioFileTypeFor(*a.output), a.rate);
  try {
    return a.trace ? RenderTraceFile(a, out) : RenderModule(a, out);
  } catch (const std::exception& e) {
    return Failure(std::string("render failed: ") + e.what());
  }
}
