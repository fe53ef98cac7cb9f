// radtool: describe, trace, render and play RAD v1.0 modules, and OPL2
// captures and tracker modules beside them.
//
//   radtool info FILE             what the module holds; why it is rejected
//   radtool trace FILE --ticks N  every register write of start-up and N ticks
//   radtool render ... / play ... (tools/radtool/cmd_render.cpp, cmd_play.cpp)
//
// Exit codes: 0 success; 1 a rejected module or trace (render and play: also
// an input they cannot read, an output file they cannot write, no sound
// device); 2 a usage error, or for info and trace a FILE that cannot be read;
// 2 for every command whose standard output cannot be written.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "machine/virtual_host.h"
#include "machine/machine.h"
#include "music/rad_module.h"
#include "music/rad_player.h"
#include "tools/radtool/arguments.h"
#include "tools/radtool/commands.h"
#include "tools/radtool/module_file.h"
#include "tools/radtool/module_text.h"
#include "tools/radtool/piece_text.h"
#include "frontends/sound/piece.h"
#include "music/capture.h"
#include "version/version.h"

namespace {

constexpr const char* kUsage =
    "usage: radtool COMMAND FILE [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  info FILE             the module's description, speed, instruments, order\n"
    "                        list and patterns; a rejected module says why\n"
    "  trace FILE --ticks N  runs the player for N ticks without a timer and\n"
    "                        prints every register write as `T RR VV` (T = 0 for\n"
    "                        the start-up writes, k for the k-th tick); a capture's\n"
    "                        writes as `@S RR VV` at chip sample S\n"
    "  render FILE --seconds S -o OUT.wav|OUT.flac [--rate HZ]\n"
    "                        plays the module through the OPL2 emulator into a\n"
    "                        .wav or .flac file, by its extension\n"
    "  play FILE             plays the module on the sound device\n"
    "\n"
    "An IMF capture plays at 560 ticks a second (.WLF files at 700); info, trace,\n"
    "render and play take --imf-rate N for another rate.\n"
    "\n"
    "Options:\n"
    "  --help                this text\n"
    "  --version             the version\n"
    "\n"
    "Exit codes: 0 success; 1 the module (or the --trace file) is rejected, and\n"
    "for render and play an input that cannot be read, an output file that\n"
    "cannot be written or no sound device; 2 a usage error, a FILE that info or\n"
    "trace cannot read, or standard output that cannot be written.\n"
    "\n"
    "Each command's options: radtool COMMAND --help; everything: man radtool.\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "radtool: %s (try radtool --help)\n", message.c_str());
  return 2;
}

// Prints each register write as "T RR VV".
class TraceSink final : public zl::OplSink {
 public:
  explicit TraceSink(std::FILE* out) : out_(out) {}
  void OplWrite(uint8_t reg, uint8_t value) override {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char line[32];
    int n = std::snprintf(line, sizeof line, "%llu ", static_cast<unsigned long long>(tick));
    line[n++] = kHex[reg >> 4];
    line[n++] = kHex[reg & 15];
    line[n++] = ' ';
    line[n++] = kHex[value >> 4];
    line[n++] = kHex[value & 15];
    line[n++] = '\n';
    std::fwrite(line, 1, size_t(n), out_);
  }
  uint64_t tick = 0;

 private:
  std::FILE* out_;
};


// Takes `--imf-rate N` or `--imf-rate=N` at argv[i] (moving i past its
// value): true when argv[i] was that option; `problem` is set when its value
// is missing or wrong.
bool TakeImfRate(int& i, int argc, char** argv, std::optional<uint32_t>& rate, std::string& problem) {
  const std::string a = argv[i];
  std::string value;
  if (a.rfind("--imf-rate=", 0) == 0) {
    value = a.substr(11);
  } else if (a == "--imf-rate") {
    if (i + 1 >= argc) {
      problem = "--imf-rate needs a number";
      return true;
    }
    value = argv[++i];
  } else {
    return false;
  }
  rate = zl::radtool::ParseImfRate(value);
  if (!rate) problem = std::string(zl::radtool::kImfRateProblem) + ", not '" + value + "'";
  return true;
}

int Info(int argc, char** argv) {
  std::string file;
  std::optional<uint32_t> imfRate;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      std::fputs("usage: radtool info FILE [--imf-rate N]\n", stdout);
      return 0;
    }
    std::string problem;
    if (TakeImfRate(i, argc, argv, imfRate, problem)) {
      if (!problem.empty()) return UsageError("info: " + problem);
      continue;
    }
    if (a.size() > 1 && a[0] == '-') return UsageError("info: unknown option '" + a + "'");
    if (!file.empty()) return UsageError("info: only one FILE, not '" + a + "' as well");
    file = a;
  }
  if (file.empty()) return UsageError("info: a FILE is missing");
  std::string error;
  const auto read = zl::radtool::ReadPieceFile(file, error);
  if (!read) {
    std::fprintf(stderr, "radtool: %s: cannot read: %s\n", file.c_str(), error.c_str());
    return 2;
  }
  const std::vector<uint8_t>& bytes = *read;
  std::string text = "file: " + file + "\n";
  auto kind = zl::sound::PieceKindOf(file, bytes);
  if (imfRate) kind = zl::sound::PieceKind::kCapture;
  bool accepted = false;
  if (kind && *kind != zl::sound::PieceKind::kRad) {
    accepted = zl::radtool::DescribePiece(file, bytes, text, imfRate);
  } else {
    // The player looks at the first 65535 bytes only.
    const auto module = std::span(bytes).first(std::min(bytes.size(), zl::kRadMaxModuleBytes));
    accepted = zl::radtool::DescribeModule(module, text);
    if (accepted) zl::radtool::DescribeRadPass(module, text);
  }
  std::fputs(text.c_str(), stdout);
  if (!accepted) {
    // The reason is the one line a script wants on standard error too.
    const size_t at = text.find("rejected: ");
    std::fprintf(stderr, "radtool: %s: %s", file.c_str(), text.c_str() + at);
  }
  return accepted ? 0 : 1;
}

// A capture's writes, each at its chip sample ("@S RR VV"); with --ticks N
// only those before where tick N + 1 would begin.
int TraceCapture(const std::string& file, const std::vector<uint8_t>& bytes, long long ticks,
                 std::optional<uint32_t> imfRate) {
  const zl::music::CaptureResult r = zl::music::ReadCapture(bytes, file, imfRate);
  if (!r.capture) {
    std::fprintf(stderr, "radtool: %s: %s\n", file.c_str(), r.error.c_str());
    return 1;
  }
  const uint64_t end = ticks < 0 ? UINT64_MAX : uint64_t(ticks) * zl::music::kCaptureRate / 50;
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  for (const zl::music::CaptureWrite& w : r.capture->writes) {
    if (w.sample >= end) break;
    std::printf("@%llu %02X %02X\n", static_cast<unsigned long long>(w.sample), w.reg, w.value);
  }
  return 0;
}

int Trace(int argc, char** argv) {
  std::string file;
  long long ticks = -1;
  std::optional<uint32_t> imfRate;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    std::string value;
    bool hasValue = false;
    if (a == "--help") {
      std::fputs("usage: radtool trace FILE --ticks N\n       radtool trace CAPTURE [--ticks N] [--imf-rate N]\n", stdout);
      return 0;
    }
    std::string problem;
    if (TakeImfRate(i, argc, argv, imfRate, problem)) {
      if (!problem.empty()) return UsageError("trace: " + problem);
      continue;
    }
    if (a.rfind("--ticks=", 0) == 0) {
      value = a.substr(8);
      hasValue = true;
      a = "--ticks";
    }
    if (a == "--ticks") {
      if (!hasValue) {
        if (i + 1 >= argc) return UsageError("trace: --ticks needs a number");
        value = argv[++i];
      }
      char* end = nullptr;
      errno = 0;
      const long long n = std::strtoll(value.c_str(), &end, 10);
      if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || *end != '\0' ||
          errno != 0 || n < 0 || n > 1000000000LL) {
        return UsageError("trace: --ticks takes a whole number 0 to 1000000000, not '" + value + "'");
      }
      ticks = n;
      continue;
    }
    if (a.size() > 1 && a[0] == '-') return UsageError("trace: unknown option '" + a + "'");
    if (!file.empty()) return UsageError("trace: only one FILE, not '" + a + "' as well");
    file = a;
  }
  if (file.empty()) return UsageError("trace: a FILE is missing");

  // Check readability first so that a file error prints no writes at all.
  std::string error;
  auto read = zl::radtool::ReadPieceFile(file, error);
  if (!read) {
    std::fprintf(stderr, "radtool: %s: cannot read: %s\n", file.c_str(), error.c_str());
    return 2;
  }
  const auto kind = imfRate ? zl::sound::PieceKind::kCapture : zl::sound::PieceKindOf(file, *read);
  if (kind == zl::sound::PieceKind::kCapture) return TraceCapture(file, *read, ticks, imfRate);
  if (kind == zl::sound::PieceKind::kTracker) {
    std::fprintf(stderr, "radtool: %s: a tracker module makes no register writes to trace\n", file.c_str());
    return 1;
  }
  if (ticks < 0) return UsageError("trace: --ticks N is missing");
  // An empty file is read like any other: the player rejects it after its
  // start-up writes, as info, render and play reject it.
  if (read->size() > zl::kRadMaxModuleBytes) read->resize(zl::kRadMaxModuleBytes);
  const std::vector<uint8_t>& bytes = *read;

  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  zl::VirtualHost host({2, "radtool: no keyboard"});
  zl::Machine machine(host);
  TraceSink sink(stdout);
  machine.opl.Attach(&sink);
  zl::RadPlayer player(machine);
  const uint8_t result = player.RadInitModule(bytes);
  for (long long k = 1; k <= ticks; ++k) {
    sink.tick = uint64_t(k);
    player.RadTick();
  }
  machine.opl.Attach(nullptr);
  if (result != zl::RadPlayer::kAccepted) {
    std::fprintf(stderr, "radtool: %s: the module is rejected (radtool info says why)\n", file.c_str());
    return 1;
  }
  return 0;
}

int Dispatch(int argc, char** argv) {
  if (argc < 2) return UsageError("a command is missing");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("%s\n", zl::VersionLine("radtool").c_str());
    return 0;
  }
  char** rest = argv + 2;
  const int restCount = argc - 2;
  if (command == "info") return Info(restCount, rest);
  if (command == "trace") return Trace(restCount, rest);
  if (command == "render") return RadtoolRender(restCount, rest);
  if (command == "play") return RadtoolPlay(restCount, rest);
  if (command[0] == '-') return UsageError("unknown option '" + command + "'");
  return UsageError("unknown command '" + command + "'");
}

// Whatever a command printed must have reached standard output: a full disk
// there is an error, not a success.
bool OutputWritten() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "radtool: cannot write the output: %s\n", error != 0 ? std::strerror(error) : "write error");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int code = Dispatch(argc, argv);
  if (!OutputWritten()) return 2;
  return code;
}
