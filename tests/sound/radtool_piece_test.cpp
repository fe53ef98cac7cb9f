// radtool on OPL2 captures and tracker modules, and the one-pass length of
// RAD modules, run as a user runs it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frontends/sound/audio_file.h"
#include "music/capture_writer.h"
#include "music/mod_writer.h"
#include "sound_test_util.h"

namespace zl::sound {
namespace {

using test::Radtool;
using test::TempDir;
using test::WriteBytes;

// A note keyed on at once and changed at 0.5 s, as a VGM of one second.
std::vector<music::TimedWrite> NoteWrites(uint32_t rate) {
  // Eleven writes in all: nine at time 0, numbered 0 to 8, then two at half a second. Tests rely
  // on that count and on write 9 being the first late one. Times are in units of 1 / rate second,
  // so 560 puts the change at 280 and 44100 puts it at 22050.
  std::vector<music::TimedWrite> w;
  for (auto [reg, value] : std::vector<std::pair<uint8_t, uint8_t>>{
           {0x20, 0x01}, {0x23, 0x01}, {0x43, 0x00}, {0x60, 0xF0}, {0x63, 0xF0}, {0x80, 0x77}, {0x83, 0x77},
           {0xA0, 0x41}, {0xB0, 0x32}}) {
    w.push_back({0, reg, value});
  }
  // B0 gets the same 0x32 again, so the key-on bit (0x20) stays set and no new attack starts. Only
  // the low F-number byte differs: 0x241 becomes 0x281, 577 to 641, which lifts the pitch from
  // about 438 Hz to 486 Hz.
  w.push_back({rate / 2, 0xA0, 0x81});
  w.push_back({rate / 2, 0xB0, 0x32});
  return w;
}

// Stereo samples come back interleaved, so the size is frames times channels. The checks are
// EXPECTs because gtest's ASSERT macros cannot be used in a function that returns a value; an
// unreadable file yields an empty vector, and the caller goes on.
std::vector<int16_t> Samples(const std::filesystem::path& p, int channels) {
  std::string error;
  const auto d = ReadAudioFile(p, error);
  EXPECT_TRUE(d) << error;
  if (!d) return {};
  EXPECT_EQ(d->channels, channels);
  return d->samples;
}

TEST(RadtoolPieces, InfoTellsFormatChipLengthAndTags) {
  const auto dir = TempDir();
  music::VgmOptions tags;
  tags.title = "Cold Start";
  tags.author = "zl";
  // A zero-based write index: it skips the nine writes at time 0 and names the first one at 22050
  // of 44100 samples, hence 0:00.500 in the expected text.
  tags.loopWrite = 9;
  WriteBytes(dir / "a.vgm", music::WriteVgm(NoteWrites(44100), 44100, tags));
  WriteBytes(dir / "a.dro", music::WriteDro20(NoteWrites(1000), 1000));
  music::ModSong song;
  song.title = "mod title";
  // The sample's name doubles as the text that info prints under "message:", so changing it here
  // means changing the expected part below.
  song.samples.push_back({"the message", std::vector<int8_t>(64, 50), 64, 0, 64});
  song.orders = {0};
  song.patterns.resize(1);
  // No speed or tempo is set, so the usual MOD defaults hold: 64 rows of 6 ticks at 20 ms each
  // make the 7.68 s expected below.
  song.patterns[0][0][0] = {music::ModPeriod(12), 1, 0, 0};
  WriteBytes(dir / "a.mod", music::WriteMod(song));
  WriteBytes(dir / "a.rad", test::OneNoteModule(4, 4));
  std::vector<uint8_t> opl3 = music::WriteDro20(NoteWrites(1000), 1000);
  // Byte 20 of a DRO 2.0 header is the hardware type. Everything else stays a valid capture, so
  // the rejection can only come from this byte.
  opl3[20] = 2;
  WriteBytes(dir / "opl3.dro", opl3);

  const struct {
    const char* file;
    int code;
    std::vector<std::string> parts;
  } cases[] = {
      {"a.vgm", 0, {"VGM capture", "chip: YM3812 (OPL2)", "length: 0:01.000", "loop: to write 9 at 0:00.500",
                    "title: Cold Start", "author: zl"}},
      {"a.dro", 0, {"DRO 2.0 capture", "writes: 11", "length: 0:01.000", "loop: none"}},
      {"a.mod", 0, {"MOD", "libopenmpt", "title: mod title", "message:\n  the message", "length: 0:07.680"}},
      // 64 lines at speed 4, and back to the start.
      {"a.rad", 0, {"accepted", "length: 0:05.120 (256 ticks", "loop: to order position 0 line 0 at 0:00.000"}},
      {"opl3.dro", 1, {"rejected: made for OPL3 (YMF262)"}},
  };
  for (const auto& c : cases) {
    const auto r = Radtool("info '" + (dir / c.file).string() + "'");
    EXPECT_EQ(r.code, c.code) << c.file << ": " << r.err;
    for (const std::string& part : c.parts) EXPECT_NE(r.out.find(part), std::string::npos) << part << " in\n" << r.out;
  }
  // A rejection shows up twice: as info's result on standard output, checked in the loop, and as
  // an error on standard error, checked here.
  EXPECT_NE(Radtool("info '" + (dir / "opl3.dro").string() + "'").err.find("OPL3"), std::string::npos);
}

TEST(RadtoolPieces, ACaptureRendersAsItsTrace) {
  const auto dir = TempDir();
  WriteBytes(dir / "a.imf", music::WriteImf(NoteWrites(560), 560, 0));
  const auto trace = Radtool("trace '" + (dir / "a.imf").string() + "'");
  ASSERT_EQ(trace.code, 0) << trace.err;
  EXPECT_EQ(trace.out.substr(0, 9), "@0 20 01\n");
  // Capture traces are stamped in chip samples, not in the capture's own ticks: 280 of 560 ticks
  // is half a second, and 49716 / 2 = 24858.
  EXPECT_NE(trace.out.find("@24858 B0 32\n"), std::string::npos) << trace.out;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before radtool opens it below.
  std::ofstream(dir / "a.trace") << trace.out;

  ASSERT_EQ(Radtool("render '" + (dir / "a.imf").string() + "' -o '" + (dir / "c.wav").string() + "'").code, 0);
  // The last line of the trace is at half a second and nothing in it marks an end, so the length
  // has to be given to match the capture's full second.
  const auto traced = Radtool("render --trace '" + (dir / "a.trace").string() + "' --seconds 1 -o '" +
                              (dir / "t.wav").string() + "'");
  ASSERT_EQ(traced.code, 0) << traced.err;
  const std::vector<int16_t> capture = Samples(dir / "c.wav", 1);
  EXPECT_EQ(capture.size(), 49716u) << "one pass: to the end of the capture";
  EXPECT_EQ(capture, Samples(dir / "t.wav", 1));
  // Two silent renders would also compare equal; this makes sure the note was heard.
  EXPECT_GT(*std::max_element(capture.begin(), capture.end()), 1000);

  // --seconds past the end: silence after it, to the length asked.
  ASSERT_EQ(Radtool("render '" + (dir / "a.imf").string() + "' --seconds 1.5 -o '" + (dir / "l.wav").string() + "'").code, 0);
  EXPECT_EQ(Samples(dir / "l.wav", 1).size(), 74574u);
}

TEST(RadtoolPieces, TrackerModulesRenderInStereoAndRadOnePassOnRequest) {
  const auto dir = TempDir();
  music::ModSong song;
  std::vector<int8_t> square(32);
  // One period of a square wave, looped over its whole length, so the note holds on instead of
  // ending after 32 samples.
  for (size_t i = 0; i < square.size(); ++i) square[i] = i < 16 ? 60 : -60;
  song.samples.push_back({"sq", square, 64, 0, 32});
  song.orders = {0};
  song.patterns.resize(1);
  song.patterns[0][0][0] = {music::ModPeriod(12), 1, 0, 0};
  WriteBytes(dir / "a.xm.mod", music::WriteMod(song));
  const auto r = Radtool("render '" + (dir / "a.xm.mod").string() + "' --rate 48000 -o '" + (dir / "m.wav").string() + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<int16_t> stereo = Samples(dir / "m.wav", 2);
  // Halved because left and right alternate in the vector. It is a lower bound, 368640 frames, so
  // a longer tail does not fail the test.
  EXPECT_GE(stereo.size() / 2, size_t(7.68 * 48000));
  EXPECT_GT(*std::max_element(stereo.begin(), stereo.end()), 1000);

  WriteBytes(dir / "a.rad", test::OneNoteModule(4, 4));
  const auto pass = Radtool("render '" + (dir / "a.rad").string() + "' --pass -o '" + (dir / "r.wav").string() + "'");
  ASSERT_EQ(pass.code, 0) << pass.err;
  // 256 ticks at 50 a second, rounded down by the integer division: 12727296 / 50 = 254545
  // samples.
  EXPECT_EQ(Samples(dir / "r.wav", 1).size(), 256u * 49716 / 50);

  std::vector<uint8_t> junk(2000, 0x33);
  WriteBytes(dir / "junk.s3m", junk);
  const auto refused = Radtool("render '" + (dir / "junk.s3m").string() + "' -o '" + (dir / "j.wav").string() + "'");
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("libopenmpt"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "j.wav"));
}

TEST(RadtoolPieces, ImfRateFromTheNameOrTheOption) {
  const auto dir = TempDir();
  // One second at 700 ticks a second: the name says 560 for .IMF, 700 for .WLF.
  const auto bytes = music::WriteImf(NoteWrites(700), 700, 1);
  // Both files hold the same bytes, so a different length can only come from the name or the
  // option: 700 ticks last 1.25 s at 560 a second and 1 s at 700.
  WriteBytes(dir / "a.imf", bytes);
  WriteBytes(dir / "a.wlf", bytes);
  // The value 7 is a whole number and is still refused with the same message as x, so the option
  // has a lower limit too.
  const struct {
    std::string args;
    int code;
    std::string says;  // in standard output, or standard error for a usage error
  } cases[] = {
      {"info '" + (dir / "a.imf").string() + "'", 0, "length: 0:01.250"},
      {"info '" + (dir / "a.wlf").string() + "'", 0, "length: 0:01.000"},
      {"info '" + (dir / "a.imf").string() + "' --imf-rate 700", 0, "length: 0:01.000"},
      {"trace '" + (dir / "a.imf").string() + "' --imf-rate=700", 0, "@24858 B0 32"},
      {"info '" + (dir / "a.imf").string() + "' --imf-rate 7", 2, "--imf-rate takes a whole number"},
      {"render '" + (dir / "a.imf").string() + "' --imf-rate x -o '" + (dir / "x.wav").string() + "'", 2,
       "--imf-rate takes a whole number"},
  };
  for (const auto& c : cases) {
    const auto r = Radtool(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
    EXPECT_NE((c.code == 2 ? r.err : r.out).find(c.says), std::string::npos) << c.args << "\n" << r.out << r.err;
  }
  ASSERT_EQ(Radtool("render '" + (dir / "a.imf").string() + "' --imf-rate 700 -o '" + (dir / "r.wav").string() + "'").code,
            0);
  // Shows that the option reaches render as well; at the .IMF rate of 560 the file would have
  // 62145 samples.
  EXPECT_EQ(Samples(dir / "r.wav", 1).size(), 49716u);
}

}  // namespace
}  // namespace zl::sound
