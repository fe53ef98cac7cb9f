// radtool play: a module on the sound device, with its position and a level
// meter per channel drawn in the terminal, until a key, Ctrl-C or --seconds.
//
// The program side is this thread: it starts the player, then sleeps in
// poll() on standard input and a signal pipe, waking 25 times a second to
// redraw. The music runs in the sound output's audio callback.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontends/sound/offline.h"
#include "frontends/sound/sound_output.h"
#include "machine/host.h"
#include "machine/machine.h"
#include "frontends/sound/piece.h"
#include "music/capture.h"
#include "music/music_streams.h"
#include "music/rad_module.h"
#include "music/rad_player.h"
#include "tools/radtool/arguments.h"
#include "tools/radtool/commands.h"
#include "tools/radtool/module_file.h"

namespace {

constexpr const char* kUsage =
    "usage: radtool play FILE [--seconds S] [--stats] [--imf-rate N]\n"
    "\n"
    "Plays a RAD v1.0 module on the sound device, showing the order position,\n"
    "line, speed and a level meter per channel; an OPL2 capture or a tracker\n"
    "module with its title, format and meters. Any key or Ctrl-C stops it.\n"
    "\n"
    "  --seconds S   stop by itself after S seconds (0 to 86400, a decimal number)\n"
    "  --imf-rate N  FILE is an IMF capture of N ticks a second (default 560,\n"
    "                700 for .WLF files)\n"
    "  --stats       when it stops, print the device, the callbacks, underruns,\n"
    "                ticks and the time from the key to silence in the output\n"
    "\n"
    "The device is SDL's; SDL_AUDIODRIVER picks the driver. Exit 0 when stopped,\n"
    "1 when the module cannot be read or is rejected or there is no sound\n"
    "device, 2 for a usage error.\n";

using SteadyClock = std::chrono::steady_clock;

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

int Usage(const std::string& problem) {
  std::fprintf(stderr, "radtool play: %s (see radtool play --help)\n", problem.c_str());
  return 2;
}

int Failure(const std::string& problem) {
  std::fprintf(stderr, "radtool play: %s\n", problem.c_str());
  return 1;
}

// The machine's host while a module plays: real time, no display, no keys
// for the program (this command reads the terminal itself).
class PlayHost final : public zl::Host {
 public:
  uint64_t NowUs() override { return uint64_t((SteadyNs() - start_) / 1000); }
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  bool RetraceActive() override { return false; }
  void WaitRetrace(bool) override {}
  void WaitForKey() override { throw zl::ProgramExit{3, "no keys for the player"}; }
  void PollInput() override {}
  void LockInterrupts() override { lock_.lock(); }
  void UnlockInterrupts() override { lock_.unlock(); }
  std::recursive_mutex& lock() { return lock_; }

 private:
  int64_t start_ = SteadyNs();
  std::recursive_mutex lock_;
};

// Signals end the playback through this pipe (written by the handler, read by
// the poll loop).
int gSignalPipe[2] = {-1, -1};

extern "C" void OnSignal(int) {
  const char c = 's';
  [[maybe_unused]] ssize_t r = write(gSignalPipe[1], &c, 1);
}

class SignalCatcher {
 public:
  SignalCatcher() {
    if (pipe(gSignalPipe) != 0) return;
    for (int fd : gSignalPipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) sigaction(s, &sa, &old_[Index(s)]);
    installed_ = true;
  }
  ~SignalCatcher() {
    if (!installed_) return;
    for (int s : kSignals) sigaction(s, &old_[Index(s)], nullptr);
    close(gSignalPipe[0]);
    close(gSignalPipe[1]);
    gSignalPipe[0] = gSignalPipe[1] = -1;
  }
  int fd() const { return gSignalPipe[0]; }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  static size_t Index(int s) {
    for (size_t i = 0; i < std::size(kSignals); ++i)
      if (kSignals[i] == s) return i;
    return 0;
  }
  struct sigaction old_[std::size(kSignals)] {};
  bool installed_ = false;
};

// The terminal in character-at-a-time mode without echo, restored however
// this scope is left. Ctrl-C arrives as a key (byte 3) rather than a signal.
class RawTerminal {
 public:
  RawTerminal() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0;
  }
  ~RawTerminal() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }

 private:
  termios saved_{};
  bool active_ = false;
};

// The screen part: hides the cursor and redraws a fixed block of lines in
// place; shows the cursor again at the end. Only on a terminal.
class Screen {
 public:
  explicit Screen(bool enabled) : enabled_(enabled) {
    if (enabled_) std::fputs("\x1b[?25l", stdout);
  }
  ~Screen() {
    if (enabled_) {
      std::fputs("\x1b[?25h", stdout);
      std::fflush(stdout);
    }
  }
  void Draw(const std::vector<std::string>& lines) {
    if (!enabled_) return;
    std::string s;
    if (drawn_ > 0) s += "\r\x1b[" + std::to_string(drawn_) + "A";
    for (const auto& l : lines) s += "\r" + l + "\x1b[K\n";
    std::fputs(s.c_str(), stdout);
    std::fflush(stdout);
    drawn_ = int(lines.size());
  }

 private:
  bool enabled_;
  int drawn_ = 0;
};

// Watches the output after the stop key for the first sample of lasting
// silence: from there on, no sample differs from the one before by more
// than kQuietStep for at least 10 ms. (The output is high-passed, so the
// chip's held level after the cut decays smoothly; its steps stay far below
// those of a sounding note.)
class SilenceWatch {
 public:
  static constexpr int kQuietStep = 32;

  void Arm(int64_t keyNs) {
    std::lock_guard<std::mutex> g(mu_);
    keyNs_ = keyNs;
  }

  // On the audio thread.
  void Observe(const int16_t* s, size_t n, int64_t startNs, uint32_t rate) {
    std::lock_guard<std::mutex> g(mu_);
    const size_t needed = rate / 100;
    if (keyNs_ == 0 || found_) {
      last_ = n ? s[n - 1] : last_;
      return;
    }
    const int64_t bufferNs = int64_t(n) * 1'000'000'000 / rate;
    // Buffers finished before the key cannot carry its silence.
    if (startNs + bufferNs < keyNs_) {
      last_ = n ? s[n - 1] : last_;
      return;
    }
    for (size_t i = 0; i < n; ++i) {
      const int d = std::abs(int(s[i]) - int(last_));
      last_ = s[i];
      if (d > kQuietStep) {
        quiet_ = 0;
        continue;
      }
      if (quiet_ == 0) {
        candidateNs_ = startNs;
        candidateOffset_ = i;
      }
      if (++quiet_ >= needed) {
        found_ = true;
        silentStartNs_ = candidateNs_;
        silentOffset_ = candidateOffset_;
        cv_.notify_all();
        return;
      }
    }
  }

  // Waits (sleeping) until silence was found or `timeout` passed.
  bool Wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lk(mu_);
    return cv_.wait_for(lk, timeout, [this] { return found_; });
  }

  struct Result {
    int64_t keyNs, callbackNs;
    size_t offset;
  };
  std::optional<Result> result() const {
    std::lock_guard<std::mutex> g(mu_);
    if (!found_) return std::nullopt;
    return Result{keyNs_, silentStartNs_, silentOffset_};
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int64_t keyNs_ = 0;
  int16_t last_ = 0;
  size_t quiet_ = 0;
  int64_t candidateNs_ = 0;
  size_t candidateOffset_ = 0;
  bool found_ = false;
  int64_t silentStartNs_ = 0;
  size_t silentOffset_ = 0;
};

struct Args {
  std::optional<std::string> module;
  std::optional<double> seconds;
  bool stats = false;
  std::optional<uint32_t> imfRate;
};

std::optional<int> ParseArgs(int argc, char** argv, Args& a) {
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    std::optional<std::string> inlineValue;
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      inlineValue = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--seconds") {
      std::optional<std::string> v = inlineValue;
      if (!v && i + 1 < argc) v = argv[++i];
      if (!v) return Usage("--seconds needs a value");
      a.seconds = zl::radtool::ParseDecimal(*v, 86400);
      if (!a.seconds) return Usage("--seconds must be a number from 0 to 86400, not '" + *v + "'");
    } else if (arg == "--imf-rate") {
      std::optional<std::string> v = inlineValue;
      if (!v && i + 1 < argc) v = argv[++i];
      if (!v) return Usage("--imf-rate needs a value");
      a.imfRate = zl::radtool::ParseImfRate(*v);
      if (!a.imfRate) return Usage(std::string(zl::radtool::kImfRateProblem) + ", not '" + *v + "'");
    } else if (arg == "--stats" && !inlineValue) {
      a.stats = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option '" + arg + "'");
    } else if (!a.module) {
      a.module = arg;
    } else {
      return Usage("more than one module given ('" + *a.module + "' and '" + arg + "')");
    }
  }
  if (!a.module) return Usage("no module given");
  return std::nullopt;
}


// Why the player would refuse the module, if it would: checked before any
// device is opened.
std::optional<std::string> Rejection(const std::vector<uint8_t>& bytes) {
  const zl::RadCheck check = zl::CheckRadModule(bytes);
  if (check.layout) return std::nullopt;
  return std::string(zl::RadRejectText(check.reason)) + " (at byte " + std::to_string(check.where) + ")";
}

// A bar for a level of 0..1 of full scale, on a decibel scale from -48 dB
// (empty) to 0 dB (full), in eighths of a cell.
std::string Meter(double fraction, int width) {
  constexpr double kRangeDb = 48.0;
  const double db = fraction > 0 ? 20.0 * std::log10(fraction) : -kRangeDb;
  const int full = int(std::lround(std::clamp(1.0 + db / kRangeDb, 0.0, 1.0) * width * 8));
  static const char* kBlocks[] = {" ", "\u258F", "\u258E", "\u258D", "\u258C", "\u258B", "\u258A", "\u2589", "\u2588"};
  std::string s;
  for (int i = 0; i < width; ++i) s += kBlocks[std::clamp(full - i * 8, 0, 8)];
  return s;
}

}  // namespace

int RadtoolPlay(int argc, char** argv) {
  Args a;
  if (const auto done = ParseArgs(argc, argv, a)) return *done;
  std::string error;
  const auto bytes = zl::radtool::ReadPieceFile(*a.module, error);
  if (!bytes) return Failure("cannot read " + *a.module + ": " + error);
  // A tracker module or a capture plays as a music stream beside the chip.
  std::optional<zl::music::StreamMusic> stream;
  const auto kind = zl::sound::PieceKindOf(*a.module, *bytes);
  if (a.imfRate || (kind && *kind != zl::sound::PieceKind::kRad)) {
    if (bytes->size() > zl::music::kMaxCaptureFileBytes) return Failure(*a.module + ": larger than 64 MiB");
    stream = zl::music::OpenStreamMusic(*a.module, *bytes, error, a.imfRate);
    if (!stream) return Failure(*a.module + ": " + error);
  } else if (const auto why = Rejection(*bytes)) {
    return Failure(*a.module + ": the module is rejected: " + *why);
  }

  PlayHost host;
  zl::Machine m(host);
  zl::RadPlayer player(m);
  std::string whyNoSound;
  SilenceWatch watch;
  std::optional<zl::SoundStats> finalStats;
  int64_t keyNs = 0;  // when the stop key (or signal) came; 0 for --seconds
  {
    zl::SoundOptions options;
    options.notice = [&](const std::string& why) { whyNoSound = why; };
    zl::SoundOutput out(m, host.lock(), options);
    if (!out.HasDevice()) return Failure(whyNoSound.empty() ? "no sound device" : whyNoSound);
    const uint32_t rate = out.Stats().deviceRate;
    out.SetOutputObserver([&watch, rate](const int16_t* s, size_t n, int64_t startNs) {
      watch.Observe(s, n, startNs, rate);
    });

    if (stream) {
      m.stream.Attach(stream->stream);
    } else {
      player.RadInstall(1);
      if (player.RadInitModule(*bytes) != zl::RadPlayer::kAccepted) {
        player.RadRemove();
        return Failure(*a.module + ": the module is rejected by the player");
      }
    }

    SignalCatcher signals;
    RawTerminal raw;
    const bool tty = isatty(STDOUT_FILENO);
    Screen screen(tty);
    if (!tty) std::printf("playing %s\n", a.module->c_str());

    const auto startTime = SteadyClock::now();
    const std::optional<SteadyClock::time_point> endTime =
        a.seconds ? std::optional(startTime + std::chrono::nanoseconds(int64_t(*a.seconds * 1e9))) : std::nullopt;
    bool watchStdin = true;
    std::array<double, 9> shown{};
    for (;;) {
      // On a terminal, redraw 25 times a second; otherwise asleep in poll
      // until a key, a signal or the end.
      int timeoutMs = tty ? 40 : -1;
      if (endTime) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*endTime - SteadyClock::now()).count();
        if (left <= 0) break;
        timeoutMs = timeoutMs < 0 ? int(std::min<int64_t>(left, 1 << 30)) : int(std::min<int64_t>(timeoutMs, left));
      }
      pollfd fds[2] = {{signals.fd(), POLLIN, 0}, {STDIN_FILENO, short(watchStdin ? POLLIN : 0), 0}};
      const int r = poll(fds, watchStdin ? 2 : 1, timeoutMs);
      if (r < 0 && errno != EINTR) break;
      if (r > 0 && (fds[0].revents & POLLIN)) {
        keyNs = SteadyNs();
        break;
      }
      if (r > 0 && watchStdin && (fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
        char c;
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got == 1) {
          keyNs = SteadyNs();
          break;
        }
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) watchStdin = false;  // no more keys can come
      }
      if (!tty) continue;
      const auto levels = out.Levels();
      std::vector<std::string> lines;
      char buf[160];
      const auto elapsed = std::chrono::duration<double>(SteadyClock::now() - startTime).count();
      std::snprintf(buf, sizeof buf, "%s  %d:%04.1f   (any key stops)", a.module->c_str(), int(elapsed / 60),
                    std::fmod(elapsed, 60.0));
      lines.emplace_back(buf);
      if (stream) {
        std::string about = stream->format;
        if (!stream->title.empty()) about = stream->title + "  (" + about + ")";
        lines.push_back(about.substr(0, 78));
      } else {
        uint16_t orderPos, orderLen;
        uint8_t line, speed;
        {
          std::lock_guard<std::recursive_mutex> g(host.lock());
          orderPos = player.orderPos;
          orderLen = player.orderListLength;
          line = player.line;
          speed = player.speed;
        }
        std::snprintf(buf, sizeof buf, "order %3u/%-3u  line %2u  speed %2u", unsigned(orderPos),
                      unsigned(orderLen), unsigned(line), unsigned(speed));
        lines.emplace_back(buf);
      }
      for (int c = 0; c < 9; ++c) {
        // Fast rise, slow fall: 20 dB a second (a peak meter's ballistics).
        shown[size_t(c)] = std::max(levels[size_t(c)] / 255.0, shown[size_t(c)] * std::pow(10.0, -1.0 / 25));
        lines.push_back("ch" + std::to_string(c + 1) + " |" + Meter(shown[size_t(c)], 32) + "|");
      }
      screen.Draw(lines);
    }

    watch.Arm(keyNs);
    m.stream.Attach(nullptr);
    player.RadSilence();
    // Let the cut reach the device before closing it (and see it go silent
    // when measuring); a few buffers at most.
    watch.Wait(std::chrono::milliseconds(keyNs ? 250 : 50));
    player.RadRemove();
    finalStats = out.Stats();
  }
  m.RunExitHooks();

  if (a.stats && finalStats) {
    const zl::SoundStats& s = *finalStats;
    std::printf("driver %s  rate %u  buffer %u frames (%.1f ms)\n", s.driver.c_str(), s.deviceRate,
                s.deviceFrames, s.deviceRate ? 1000.0 * s.deviceFrames / s.deviceRate : 0.0);
    std::printf("callbacks %llu  underruns %llu  overlong %llu  ticks %llu  chip samples %llu\n",
                (unsigned long long)s.callbacks, (unsigned long long)s.late, (unsigned long long)s.overlong,
                (unsigned long long)s.ticks, (unsigned long long)s.chipSamples);
    if (const auto r = watch.result()) {
      const double callbackMs = double(r->callbackNs - r->keyNs) / 1e6;
      const double inBufferMs = s.deviceRate ? 1000.0 * double(r->offset) / s.deviceRate : 0.0;
      std::printf("latency key-to-silent-callback %.2f ms\n", callbackMs);
      std::printf("latency key-to-silent-sample %.2f ms\n", callbackMs + inBufferMs);
      std::printf("latency with one device buffer %.2f ms\n",
                  callbackMs + inBufferMs + (s.deviceRate ? 1000.0 * s.deviceFrames / s.deviceRate : 0.0));
    } else if (keyNs) {
      std::printf("latency not measured: the output did not go silent within 250 ms\n");
    }
  }
  return 0;
}
