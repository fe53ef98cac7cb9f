// radtool render and play, run as a user runs them.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/sound/audio_file.h"
#include "opl/trace.h"
#include "sound_test_util.h"

namespace zl::sound {
namespace {

using test::Radtool;
using test::ReadText;
using test::TempDir;
using test::WriteBytes;

// Failures are recorded without stopping the test, and the result is then empty. Two empty results
// compare equal, so a test that compares two files should also check a size or look for sound.
std::vector<int16_t> ReadMono(const std::filesystem::path& p, uint32_t expectedRate) {
  std::string error;
  const auto d = ReadAudioFile(p, error);
  EXPECT_TRUE(d) << p << ": " << error;
  if (!d) return {};
  EXPECT_EQ(d->channels, 1);
  EXPECT_EQ(d->rate, expectedRate);
  return d->samples;
}

// The tick in which the trace of `module` first keys a channel on.
uint32_t FirstKeyOnTick(const std::filesystem::path& module) {
  const auto r = Radtool("trace '" + module.string() + "' --ticks 200");
  EXPECT_EQ(r.code, 0) << r.err;
  std::istringstream in(r.out);
  unsigned t, reg, value;
  // Ticks are decimal, registers and values hexadecimal. The stream keeps the last base set, so
  // std::dec has to come back on each pass; otherwise tick 20 on a later line would be read as 32.
  while (in >> std::dec >> t >> std::hex >> reg >> value) {
    // B0 to B8 are the nine channels' key-on registers and 0x20 is the key-on bit. A write there
    // without the bit is a key-off or a frequency change, and is passed over.
    if (reg >= 0xB0 && reg <= 0xB8 && (value & 0x20)) return t;
  }
  ADD_FAILURE() << "no key-on in the trace";
  // Ticks count from 1, so 0 cannot match the tick a caller expects.
  return 0;
}

TEST(RadtoolRender, SameModuleGivesTheSameBytesInWavAndFlac) {
  const auto dir = TempDir();
  WriteBytes(dir / "det.rad", test::OneNoteModule(2, 4));
  for (const char* ext : {"wav", "flac"}) {
    // Two separate runs per format. Whole files are compared, headers included, so a time stamp or
    // other run-dependent field would fail the test just as differing samples would.
    for (const char* name : {"a", "b"}) {
      const auto r = Radtool("render '" + (dir / "det.rad").string() + "' --seconds 1.5 -o '" +
                             (dir / (std::string(name) + "." + ext)).string() + "'");
      ASSERT_EQ(r.code, 0) << r.err;
    }
    const std::string a = ReadText(dir / (std::string("a.") + ext));
    // Two missing or empty files would otherwise count as equal.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, ReadText(dir / (std::string("b.") + ext))) << ext;
  }
  // FLAC holds exactly the WAV's samples.
  const auto wav = ReadMono(dir / "a.wav", 49716);
  EXPECT_EQ(wav.size(), size_t(1.5 * 49716));
  EXPECT_EQ(ReadMono(dir / "a.flac", 49716), wav);
  EXPECT_NE(std::count(wav.begin(), wav.end(), 0), std::ptrdiff_t(wav.size())) << "the note sounds";
}

TEST(RadtoolRender, NoteOnsetFallsOnItsTicksSampleAfterTheWritesBeforeTheKeyOn) {
  // A note on a later line starts in tick k, at floor((k - 1) * 49716 / 50),
  // and its key-on is the tick's 14th write (key-off, 11 instrument writes,
  // frequency, key-on): 13 bus times of 7/5 sample after the tick, 18.2
  // samples, so the chip keys it on at sample 19 of the tick. Silence
  // before that, sound within the first few samples after it (the
  // oscillator starts at phase 0).
  struct Case {
    int line, speed;
  };
  const auto dir = TempDir();
  // Different mixes of line and speed, so that neither can be ignored: the notes start in ticks
  // 16, 7 and 35, all inside the one second rendered.
  for (const Case c : {Case{5, 3}, Case{1, 6}, Case{17, 2}}) {
    const auto module = dir / ("onset" + std::to_string(c.line) + ".rad");
    WriteBytes(module, test::OneNoteModule(c.line, c.speed));
    const uint32_t tick = FirstKeyOnTick(module);
    EXPECT_EQ(tick, uint32_t(1 + c.line * c.speed)) << "line " << c.line << " at speed " << c.speed;
    const auto out = dir / "onset.wav";
    const auto r = Radtool("render '" + module.string() + "' --seconds 1 -o '" + out.string() + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto s = ReadMono(out, 49716);
    // For tick 16: 15 * 49716 / 50 = 14914 after rounding down, plus 19, gives sample 14933. The
    // division comes before the 19 is added because the tick's start is what gets rounded.
    const size_t expected = size_t(uint64_t(tick - 1) * 49716 / 50) + 19;
    // This depends on the output being exactly 0 until the key-on; an offset of even 1 before the
    // note would be taken for its onset.
    const auto first = std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; });
    ASSERT_NE(first, s.end());
    const size_t onset = size_t(first - s.begin());
    EXPECT_GE(onset, expected) << "line " << c.line;
    EXPECT_LE(onset, expected + 3) << "line " << c.line;
  }
}

TEST(RadtoolRender, AnotherRateIsResampledToTheRightLengthAndPitch) {
  const auto dir = TempDir();
  WriteBytes(dir / "pitch.rad", test::OneNoteModule(0, 6));
  ASSERT_EQ(Radtool("render '" + (dir / "pitch.rad").string() + "' --seconds 1.5 -o '" +
                    (dir / "native.wav").string() + "'")
                .code,
            0);
  const auto r = Radtool("render '" + (dir / "pitch.rad").string() + "' --seconds 1.5 --rate 22050 -o '" +
                         (dir / "low.wav").string() + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto native = test::ToFloat(ReadMono(dir / "native.wav", 49716));
  const auto low = test::ToFloat(ReadMono(dir / "low.wav", 22050));
  EXPECT_EQ(low.size(), 33075u);  // floor(1.5 * 22050)
  // F-number 577, block 4: 577 * 49716 / 2^16 = 437.7 Hz, at either rate.
  const double f = 577.0 * 49716 / 65536;
  // Measuring starts 0.1 s in for both files, at sample 4972 or 2205, which leaves out the note's
  // attack and the resampler's start. The same starting points serve the level comparison below,
  // where resampling may change the loudness by 1 % at most.
  EXPECT_NEAR(test::ZeroCrossingHz(native, 4972, native.size(), 49716), f, 0.05);
  EXPECT_NEAR(test::ZeroCrossingHz(low, 2205, low.size(), 22050), f, 0.05);
  EXPECT_NEAR(test::Rms(low, 2205, low.size()), test::Rms(native, 4972, native.size()),
              test::Rms(native, 4972, native.size()) * 0.01);
}

TEST(RadtoolRender, TracePlaysOnTheSameSchedule) {
  const auto dir = TempDir();
  // The sine instrument on channel 0, keyed on in tick 3 and off in tick 20.
  const std::string text =
      "0 20 21\n0 23 21\n0 40 3F\n0 43 00\n0 60 F0\n0 63 F0\n0 80 0F\n0 83 0F\n"
      "3 A0 41\n3 B0 32\n20 B0 12\n";
  // The stream is a temporary, closed at the end of the statement, so the file is complete when
  // radtool reads it.
  std::ofstream(dir / "t.trace") << text;
  const auto parsed = opl::ParseTrace(text);
  ASSERT_TRUE(parsed.trace) << parsed.error;
  // The reference is rendered inside the test by the library, from the same text. The tool's file
  // must match it sample for sample, which covers its parsing, its schedule and its length at the
  // chip's own rate.
  const auto expected = opl::RenderTrace(*parsed.trace, 0.8);

  ASSERT_EQ(Radtool("render --trace '" + (dir / "t.trace").string() + "' --seconds 0.8 -o '" +
                    (dir / "t.wav").string() + "'")
                .code,
            0);
  const auto s = ReadMono(dir / "t.wav", 49716);
  EXPECT_EQ(s, expected);
  const auto first = std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; });
  // Tick 3 begins two whole ticks in, at 99432 / 50 = sample 1988. Nothing may sound sooner,
  // although the instrument's registers are written in tick 0.
  EXPECT_GE(first - s.begin(), 2 * 49716 / 50);

  const auto r = Radtool("render --trace '" + (dir / "t.trace").string() + "' --seconds 0.8 --rate 48000 -o '" +
                         (dir / "t48.flac").string() + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadMono(dir / "t48.flac", 48000).size(), 38400u);
}

TEST(RadtoolRender, BadArgumentsAndInputsAreReportedWithTheirExitCode) {
  const auto dir = TempDir();
  const std::string good = (dir / "good.rad").string();
  WriteBytes(dir / "good.rad", test::OneNoteModule(0, 6));
  std::vector<uint8_t> bad = test::OneNoteModule(0, 6);
  // One byte is changed in an otherwise valid module, so that the version check alone has to
  // reject it.
  bad[16] = 0x21;  // version
  WriteBytes(dir / "bad.rad", bad);
  WriteBytes(dir / "empty.rad", {});
  const std::string out = (dir / "x.wav").string();
  // Exit code 2 stands for a wrong command line, 1 for a file or trace that cannot be read,
  // accepted or written. The text in says has to appear on standard error.
  struct Case {
    std::string args;
    int code;
    std::string says;
  };
  // A module goes round without end, so render wants a length. The values 0x10, 1e1 and ' 5' are
  // there because strtod would accept them; a number parser built on it alone would fail these
  // cases.
  const std::vector<Case> cases = {
      {"render", 2, "no module"},
      {"render '" + good + "' -o '" + out + "'", 2, "--seconds"},
      {"render '" + good + "' --seconds 1", 2, "-o"},
      {"render '" + good + "' --seconds abc -o '" + out + "'", 2, "--seconds"},
      {"render '" + good + "' --seconds -1 -o '" + out + "'", 2, "--seconds"},
      {"render '" + good + "' --seconds 4000 -o '" + out + "'", 2, "--seconds"},
      {"render '" + good + "' --seconds 1 --rate 12.5 -o '" + out + "'", 2, "--rate"},
      {"render '" + good + "' --seconds 1 --rate 10 -o '" + out + "'", 2, "--rate"},
      {"render '" + good + "' --seconds 1 -o '" + (dir / "x.mp3").string() + "'", 2, ".wav or .flac"},
      {"render '" + good + "' --seconds 1 --loud -o '" + out + "'", 2, "--loud"},
      {"render '" + good + "' --trace t --seconds 1 -o '" + out + "'", 2, "not both"},
      {"render '" + good + "' --seconds", 2, "--seconds needs a value"},
      {"render '" + (dir / "missing.rad").string() + "' --seconds 1 -o '" + out + "'", 1, "cannot read"},
      {"render '" + dir.string() + "' --seconds 1 -o '" + out + "'", 1, "directory"},
      {"render '" + (dir / "bad.rad").string() + "' --seconds 1 -o '" + out + "'", 1, "rejected"},
      {"render /dev/zero --seconds 1 -o '" + out + "'", 1, "rejected"},  // endless input: read no more than a module
      {"render '" + good + "' --seconds 1 -o '" + (dir / "no/such/dir/x.wav").string() + "'", 1, "cannot write"},
      {"render --trace '" + good + "' --seconds 1 -o '" + out + "'", 1, "line 1"},
      {"render --trace '" + (dir / "missing.trace").string() + "' --seconds 1 -o '" + out + "'", 1, "cannot read"},
      {"render --trace /dev/zero --seconds 1 -o '" + out + "'", 1, "256 MiB"},  // endless input
      {"render '" + good + "' --seconds 0x10 -o '" + out + "'", 2, "--seconds"},  // decimal numbers only
      {"render '" + good + "' --seconds 1e1 -o '" + out + "'", 2, "--seconds"},
      {"render '" + good + "' --seconds ' 5' -o '" + out + "'", 2, "--seconds"},
      {"render '" + (dir / "empty.rad").string() + "' --seconds 1 -o '" + out + "'", 1, "rejected"},
      {"play", 2, "no module"},
      {"play '" + good + "' --seconds 0x10", 2, "--seconds"},
      {"play '" + good + "' --seconds 1.5.2", 2, "--seconds"},
      {"play '" + (dir / "empty.rad").string() + "'", 1, "rejected"},
      {"play '" + good + "' --seconds x", 2, "--seconds"},
      {"play '" + good + "' --volume 3", 2, "--volume"},
      {"play '" + (dir / "missing.rad").string() + "'", 1, "cannot read"},
      {"play '" + (dir / "bad.rad").string() + "'", 1, "rejected"},
  };
  for (const Case& c : cases) {
    // Clears the path before each run, so the check at the end of the loop speaks for this case
    // and not for an earlier one.
    std::filesystem::remove(out);
    // The dummy driver keeps the play cases independent of the machine's sound hardware; render
    // cases get it too, as they share the loop.
    const auto r = Radtool(c.args, "SDL_AUDIODRIVER=dummy");
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    // Only usage errors have to point to the help text; for a bad file it would not help the user.
    if (c.code == 2) {
      EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(out)) << "no output left by a failed render: " << c.args;
  }
  // Help that was asked for is a success: it goes to standard output with code 0, while the errors
  // above go to standard error.
  for (const char* cmd : {"render --help", "play --help"}) {
    const auto r = Radtool(cmd);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("usage: radtool"), std::string::npos);
  }
}

TEST(RadtoolPlay, PlaysOnSdlsDummyDeviceAndRefusesWithoutADevice) {
  const auto dir = TempDir();
  const std::string module = (dir / "play.rad").string();
  WriteBytes(dir / "play.rad", test::OneNoteModule(0, 6));

  // SoundOutput by itself falls back to its clock thread when there is no driver. The play command
  // must not go on silently like that: it has to report the lack of sound and exit with 1.
  const auto none = Radtool("play '" + module + "'", "SDL_AUDIODRIVER=no-such-driver");
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.err.find("no sound"), std::string::npos) << none.err;

  const auto r = Radtool("play '" + module + "' --seconds 0.6 --stats", "SDL_AUDIODRIVER=dummy");
  ASSERT_EQ(r.code, 0) << r.err;
  std::smatch m;
  // The match holds iterators into r.out, so r has to stay alive and unchanged until both numbers
  // are taken out.
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("ticks ([0-9]+)  chip samples ([0-9]+)"))) << r.out;
  const double ticks = std::stod(m[1]), samples = std::stod(m[2]);
  // The ticks follow the chip stream, one per 49716 / 50 samples...
  EXPECT_NEAR(ticks, samples * 50 / 49716, 1.0) << r.out;
  // ...and the stream follows the device, which plays about 0.65 s (0.6 s,
  // then the wait for the cut to reach it) on the wall clock.
  EXPECT_GT(ticks, 20) << r.out;
  // 0.65 s at 50 a second is about 32 ticks; the bounds of 20 and 45 leave room for buffering and
  // a busy machine, yet catch a stream that runs at twice the speed.
  EXPECT_LT(ticks, 45) << r.out;
  EXPECT_NE(r.out.find("driver dummy"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace zl::sound

namespace zl::sound {
namespace {

// radtool play in a terminal: the display shows, a key (or Ctrl-C, which
// arrives as a key while the terminal is raw) stops it at once, and the
// terminal's settings are as they were.
TEST(RadtoolPlay, AKeyInTheTerminalStopsItAndRestoresTheTerminal) {
  const auto dir = TempDir();
  const std::string module = (dir / "tty.rad").string();
  WriteBytes(dir / "tty.rad", test::OneNoteModule(0, 6));
  const std::string tool = test::RadtoolPath();
  // Each key gets its own process and terminal. Byte 3 is Ctrl-C, which a terminal in its normal
  // mode turns into SIGINT instead of handing it to the program.
  for (const char key : {'q', '\x03'}) {
    int master = -1;
    // The child gets the new terminal as its controlling terminal and as its standard input,
    // output and error; the parent keeps the master end, where it types keys and reads the screen.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      execl(tool.c_str(), tool.c_str(), "play", module.c_str(), static_cast<char*>(nullptr));
      // Reached only if exec fails. _exit ends the copied test process at once, without running
      // the remaining tests or flushing inherited output a second time.
      _exit(127);
    }
    // On Linux the master end reports the settings of the terminal the child uses, so the parent
    // can watch them from outside.
    termios before{};
    tcgetattr(master, &before);
    std::string screen;
    // Collects output for up to ms milliseconds. It adds to screen and never clears it, so later
    // searches see everything since the start. Reading also keeps the child from blocking on a
    // full terminal buffer.
    auto readFor = [&](int ms) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      char buf[4096];
      while (std::chrono::steady_clock::now() < until) {
        pollfd p{master, POLLIN, 0};
        // Waits in slices of 20 ms, so that a quiet terminal cannot hold the loop much past its
        // deadline.
        if (poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = read(master, buf, sizeof buf);
        // Once the child has closed its end, read fails on Linux; there is nothing more to wait
        // for, so the remaining time is given up.
        if (n <= 0) return;
        screen.append(buf, size_t(n));
      }
    };
    readFor(600);
    EXPECT_NE(screen.find("order"), std::string::npos) << screen;
    EXPECT_NE(screen.find("ch9 |"), std::string::npos);
    termios during{};
    tcgetattr(master, &during);
    // With ICANON off, input arrives byte by byte. The single key written below has no newline
    // after it and would otherwise stay in the line buffer.
    EXPECT_EQ(during.c_lflag & ICANON, 0u) << "raw while playing";
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_EQ(write(master, &key, 1), 1);
    int status = 0;
    pid_t done = 0;
    // waitpid gives 0 while the child runs and its pid once it has ended. readFor serves as the
    // pause between polls, so the closing output is still being drained and cannot hold up the
    // exit.
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - pressed < std::chrono::seconds(3)) {
      readFor(20);
    }
    ASSERT_EQ(done, pid) << "still playing 3 s after the key";
    if (done != pid) kill(pid, SIGKILL);
    // Being killed by a signal does not count as an exit, so Ctrl-C has to end the program in the
    // same orderly way as q.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(1));
    // Read after the child has been reaped, so these are the settings it left behind and nothing
    // can change them any more.
    termios after{};
    tcgetattr(master, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "key " << int(key);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    // Fetches what the child wrote just before it ended, which may still be waiting in the
    // terminal's buffer; the cursor sequence is expected among it.
    readFor(50);
    EXPECT_NE(screen.find("\x1b[?25h"), std::string::npos) << "cursor shown again";
    close(master);
  }
}

}  // namespace
}  // namespace zl::sound
