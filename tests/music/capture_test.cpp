// OPL2 captures: every format made by the project's writer, read back and
// played on the chip sample for sample as the same writes in a trace; and
// the bad inputs each refused with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "music/capture.h"
#include "music/capture_writer.h"
#include "opl/opl2.h"
#include "opl/trace.h"

namespace zl::music {
namespace {

// A short phrase on channel 0, as 50 Hz trace ticks: the set-up and a note
// at tick 1, a higher note at tick 6, key off at tick 11, a last note at 16.
// Every tick is (k - 1) = a multiple of 5 (0.1 s), a whole number of units
// at 1000, 560, 700 and 44100 a second, so each format can place the writes
// exactly where the trace puts them.
const opl::Trace& Phrase() {
  static const opl::Trace trace = [] {
    opl::Trace t;
    auto add = [&](uint32_t tick, uint8_t reg, uint8_t value) { t.writes.push_back({tick, reg, value}); };
    for (auto [reg, value] : std::vector<std::pair<uint8_t, uint8_t>>{
             {0x01, 0x20}, {0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00}, {0x60, 0xF0},
             {0x63, 0xF4}, {0x80, 0x77}, {0x83, 0x77}, {0xC0, 0x02}, {0xA0, 0x41}, {0xB0, 0x32}}) {
      add(1, reg, value);
    }
    add(6, 0xA0, 0x81);
    add(6, 0xB0, 0x32);
    add(11, 0xB0, 0x12);
    add(16, 0xA0, 0x41);
    add(16, 0xB0, 0x36);
    return t;
  }();
  return trace;
}

// 0.4 s: where tick 21 would begin.
constexpr uint64_t kPhraseSamples = 19886;

std::vector<TimedWrite> PhraseIn(uint32_t rate) {
  std::vector<TimedWrite> out;
  for (const opl::TraceWrite& w : Phrase().writes) {
    const uint64_t tenths = (std::max<uint32_t>(w.tick, 1) - 1) / 5;
    out.push_back({tenths * rate / 10, w.reg, w.value});
  }
  return out;
}

std::vector<int16_t> RenderPhraseTrace() {
  std::vector<int16_t> out;
  opl::Opl2 chip;
  opl::RenderTrace(Phrase(), kPhraseSamples, chip, [&](const int16_t* p, size_t n) { out.insert(out.end(), p, p + n); });
  return out;
}

std::vector<int16_t> Play(const Capture& c, size_t samples, bool loop = false) {
  opl::Opl2 chip;
  CapturePlayer player(c, chip, loop);
  std::vector<int16_t> out(samples);
  out.resize(player.Render(out.data(), out.size()));
  return out;
}

VgmOptions LoopAt(size_t write) {
  VgmOptions o;
  o.loopWrite = write;
  return o;
}

struct FormatCase {
  const char* name;
  const char* file;
  CaptureFormat format;
  uint32_t rate;
  std::function<std::vector<uint8_t>(const std::vector<TimedWrite>&, uint64_t)> write;
};

TEST(Capture, EveryFormatPlaysAsTheSameWritesInATrace) {
  const std::vector<FormatCase> cases = {
      {"DRO 0.1", "a.dro", CaptureFormat::kDro01, 1000, WriteDro01},
      {"DRO 2.0", "a.dro", CaptureFormat::kDro20, 1000, WriteDro20},
      {"IMF type 0 at 560", "a.imf", CaptureFormat::kImf0, 560,
       [](const auto& w, uint64_t end) { return WriteImf(w, end, 0); }},
      {"IMF type 1 at 560", "a.imf", CaptureFormat::kImf1, 560,
       [](const auto& w, uint64_t end) { return WriteImf(w, end, 1); }},
      {"WLF (IMF type 1 at 700)", "A.WLF", CaptureFormat::kImf1, 700,
       [](const auto& w, uint64_t end) { return WriteImf(w, end, 1); }},
      {"VGM", "a.vgm", CaptureFormat::kVgm, 44100, [](const auto& w, uint64_t end) { return WriteVgm(w, end); }},
      {"VGM looped", "a.vgm", CaptureFormat::kVgm, 44100,
       [](const auto& w, uint64_t end) { return WriteVgm(w, end, LoopAt(12)); }},
      {"VGZ", "a.vgz", CaptureFormat::kVgz, 44100,
       [](const auto& w, uint64_t end) { return Gzip(WriteVgm(w, end)); }},
  };
  const std::vector<int16_t> expected = RenderPhraseTrace();
  ASSERT_NE(*std::max_element(expected.begin(), expected.end()), 0);
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = c.write(PhraseIn(c.rate), uint64_t(c.rate) * 4 / 10);
    const CaptureResult r = ReadCapture(bytes, c.file);
    ASSERT_TRUE(r.capture) << r.error;
    EXPECT_EQ(r.capture->format, c.format);
    EXPECT_EQ(r.capture->sourceRate, c.rate);
    EXPECT_EQ(r.capture->samples, kPhraseSamples);
    // IMF carries the waits in records of register 0; only the writes count.
    std::vector<CaptureWrite> writes;
    for (const CaptureWrite& w : r.capture->writes) {
      if (w.reg != 0) writes.push_back(w);
    }
    ASSERT_EQ(writes.size(), Phrase().writes.size());
    for (size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(writes[i].sample, opl::TickSample(Phrase().writes[i].tick)) << "write " << i;
    }
    EXPECT_EQ(Play(*r.capture, kPhraseSamples + 100), expected) << "rendered differently from the trace";
  }
}

TEST(Capture, LoopPointAndTags) {
  VgmOptions options = LoopAt(12);
  options.title = "Night Drive";
  options.author = "zl";
  const CaptureResult vgm = ReadCapture(WriteVgm(PhraseIn(44100), 17640, options), "x.vgm");
  ASSERT_TRUE(vgm.capture) << vgm.error;
  EXPECT_EQ(vgm.capture->chip, "YM3812 (OPL2)");
  EXPECT_EQ(vgm.capture->loopWrite, 12u);
  EXPECT_EQ(vgm.capture->loopSample, UnitsToSamples(4410, 44100));
  EXPECT_EQ(vgm.capture->tags.title, "Night Drive");
  EXPECT_EQ(vgm.capture->tags.author, "zl");
  // Played once it stops at its end; looped it goes on.
  EXPECT_EQ(Play(*vgm.capture, 50000).size(), vgm.capture->samples);
  EXPECT_EQ(Play(*vgm.capture, 50000, true).size(), 50000u);

  const CaptureResult imf = ReadCapture(WriteImf(PhraseIn(560), 224, 1, {"Title", "Composer", "Remarks"}), "x.imf");
  ASSERT_TRUE(imf.capture) << imf.error;
  EXPECT_EQ(imf.capture->tags.title, "Title");
  EXPECT_EQ(imf.capture->tags.author, "Composer");
  EXPECT_EQ(imf.capture->tags.notes, "Remarks");

  VgmOptions opl;
  opl.ym3526 = true;
  const CaptureResult ym3526 = ReadCapture(WriteVgm(PhraseIn(44100), 17640, opl), "x.vgm");
  ASSERT_TRUE(ym3526.capture) << ym3526.error;
  EXPECT_EQ(ym3526.capture->chip, "YM3526 (OPL)");
}

TEST(Capture, OldDroWithOneByteHardwareType) {
  // The earliest 0.1 files: the hardware type is one byte and the data
  // follows at once.
  // Header, 20 ms, 6 data bytes, hardware 0; then B0 32, wait 20 ms, 20 01.
  const std::vector<uint8_t> b = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 0, 0, 1, 0, 20, 0, 0, 0, 6, 0, 0, 0,
                                  0,   0xB0, 0x32, 0x00, 19, 0x20, 0x01};
  const CaptureResult r = ReadCapture(b, "old.dro");
  ASSERT_TRUE(r.capture) << r.error;
  ASSERT_EQ(r.capture->writes.size(), 2u);
  EXPECT_EQ(r.capture->writes[0], (CaptureWrite{0, 0xB0, 0x32}));
  EXPECT_EQ(r.capture->writes[1], (CaptureWrite{994, 0x20, 0x01}));
}

std::vector<uint8_t> Patched(std::vector<uint8_t> b, size_t at, std::vector<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), b.begin() + std::ptrdiff_t(at));
  return b;
}

TEST(Capture, BadInputIsRefusedWithItsReason) {
  const auto phrase = PhraseIn(1000);
  const std::vector<uint8_t> dro = WriteDro20(phrase, 400);
  const std::vector<uint8_t> dro01 = WriteDro01(phrase, 400);
  const std::vector<uint8_t> vgm = WriteVgm(PhraseIn(44100), 17640);
  // Waits of 65535 samples until they pass a day: a capture of years would
  // need only more of them.
  std::vector<TimedWrite> late = {{0, 0xB0, 0x20}, {uint64_t(25) * 3600 * 44100, 0xB0, 0x00}};
  std::vector<uint8_t> bigZeros(kMaxInflatedBytes + 1, 0);
  std::copy_n("Vgm ", 4, bigZeros.begin());
  std::vector<uint8_t> imago(1000, 0);
  std::copy_n("IM10", 4, imago.begin() + 60);
  std::vector<uint8_t> notGzip = Gzip(vgm);
  notGzip.resize(notGzip.size() / 2);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* file;
    std::string message;  // a part of the reason
  } cases[] = {
      {"truncated DRO 2.0", std::vector<uint8_t>(dro.begin(), dro.end() - 3), "a.dro", "pairs claimed"},
      {"truncated DRO 0.1", std::vector<uint8_t>(dro01.begin(), dro01.end() - 1), "a.dro", "bytes claimed"},
      {"DRO header cut", std::vector<uint8_t>(dro.begin(), dro.begin() + 20), "a.dro", "header cut short"},
      {"DRO claiming 4 GB", Patched(dro, 12, {0xFF, 0xFF, 0xFF, 0xFF}), "a.dro", "4294967295 pairs claimed"},
      {"DRO 0.1 claiming 4 GB", Patched(dro01, 16, {0xFF, 0xFF, 0xFF, 0xFF}), "a.dro", "4294967295 bytes claimed"},
      {"DRO of another version", Patched(dro, 8, {3, 0}), "a.dro", "version words 3.0"},
      {"DRO 2.0 for OPL3", Patched(dro, 20, {2}), "a.dro", "made for OPL3 (YMF262)"},
      {"DRO 2.0 for dual OPL2", Patched(dro, 20, {1}), "a.dro", "made for dual OPL2"},
      {"DRO 0.1 for OPL3", Patched(dro01, 20, {1}), "a.dro", "made for OPL3"},
      {"IMF of odd length", std::vector<uint8_t>{0, 0, 0, 0, 0xB0, 0x20, 1}, "a.imf", "not whole 4-byte records"},
      {"VGM loop offset past the end", Patched(vgm, 0x1C, {0xFF, 0xFF, 0, 0}), "a.vgm", "loop offset"},
      {"VGM cut inside a command", std::vector<uint8_t>(vgm.begin(), vgm.begin() + 0x82), "a.vgm", "cut short"},
      {"VGM for OPL3", Patched(Patched(vgm, 0x50, {0, 0, 0, 0}), 0x5C, {0x00, 0x80, 0x6C, 0x00}), "a.vgm",
       "made for YMF262 (OPL3)"},
      {"VGM for YM2612 beside the OPL2", Patched(vgm, 0x2C, {0x00, 0x80, 0x6C, 0x00}), "a.vgm", "YM2612 (OPN2)"},
      {"VGM for two YM3812s", Patched(vgm, 0x53, {0x40}), "a.vgm", "dual YM3812"},
      {"VGM with no OPL at all", Patched(vgm, 0x50, {0, 0, 0, 0}), "a.vgm", "names no YM3812"},
      {"VGM whose delays add up to more than a day", WriteVgm(late, late.back().at), "a.vgm", "more than 24 hours"},
      {"VGZ that does not inflate", notGzip, "a.vgz", "does not inflate"},
      {"VGZ inflating past 64 MiB", Gzip(bigZeros), "a.vgz", "more than 64 MiB"},
      {"VGZ of something else", Gzip(std::vector<uint8_t>(100, 'x')), "a.vgz", "holds no VGM"},
      {"no signature, not an IMF", std::vector<uint8_t>(64, 0x11), "a.vgm", "no VGM signature"},
      {"an Imago Orpheus module named .IMF", imago, "a.imf", "Imago Orpheus tracker module"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CaptureResult r = ReadCapture(c.bytes, c.file);
    ASSERT_FALSE(r.capture);
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace zl::music
