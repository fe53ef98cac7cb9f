// A note repeated on one channel strikes again each time: the player's
// key-off at the start of a note reaches the chip some samples before its
// key-on, as it does on the PC, where each register write takes bus time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "frontends/sound/offline.h"
#include "music/module_writer.h"
#include "music/rad_player.h"
#include "opl/trace.h"

namespace zl::sound {
namespace {

constexpr int kSpeed = 3;
constexpr int kLines = 8;
constexpr double kSeconds = 0.6;

// The same note (A, octave 4) on channel 0 on lines 0 to 7, with a
// percussive sine: carrier attack 15, decay 8 down to nothing (sustain level
// 15, EGT 0), release 5; modulator silent. Over one line (3 ticks, 2983
// samples) the note decays by about 26 dB.
std::vector<uint8_t> RepeatedNoteModule() {
  rad::Module m;
  m.speed = kSpeed;
  m.instruments.push_back({1, {0x01, 0x21, 0x00, 0x3F, 0xF8, 0xF0, 0xF5, 0x0F, 0x00, 0x00, 0x00}});
  m.orders = {0};
  for (int line = 0; line < kLines; ++line) {
    m.patterns[0].lines.push_back({line, {{.channel = 0, .note = 9, .octave = 4, .instrument = 1}}});
  }
  return rad::WriteModule(m);
}

// The first sample of the tick that plays `line`.
size_t LineSample(int line) { return size_t(uint64_t(line) * kSpeed * 49716 / 50); }

int Peak(const std::vector<int16_t>& s, size_t from, size_t to) {
  int peak = 0;
  for (size_t i = from; i < to && i < s.size(); ++i) peak = std::max(peak, std::abs(int(s[i])));
  return peak;
}

// The module through the engine, as radtool render plays it.
std::vector<int16_t> EngineRender(const std::vector<uint8_t>& bytes) {
  OfflineHost host;
  Machine m(host);
  OfflineRenderer r(m, kChipRate);
  RadPlayer player(m);
  player.RadInstall(1);
  EXPECT_EQ(player.RadInitModule(bytes), RadPlayer::kAccepted);
  std::vector<int16_t> s(size_t(kSeconds * kChipRate));
  r.Render(s.data(), s.size());
  player.RadRemove();
  return s;
}

// The same player's writes as a trace, rendered on the trace schedule: all
// of a tick's writes before the tick's sample, so the chip never sees the
// key-off between two notes.
class TraceSink final : public OplSink {
 public:
  void OplWrite(uint8_t reg, uint8_t value) override { trace.writes.push_back({tick, reg, value}); }
  opl::Trace trace;
  uint32_t tick = 0;
};

std::vector<int16_t> KeyOffUnseenRender(const std::vector<uint8_t>& bytes) {
  OfflineHost host;
  Machine m(host);
  TraceSink sink;
  m.opl.Attach(&sink);
  RadPlayer player(m);
  EXPECT_EQ(player.RadInitModule(bytes), RadPlayer::kAccepted);
  for (uint32_t k = 1; k <= uint32_t(kSeconds * 50); ++k) {
    sink.tick = k;
    player.RadTick();
  }
  m.opl.Attach(nullptr);
  return opl::RenderTrace(sink.trace, kSeconds);
}

TEST(RepeatedNote, EachLineStrikesTheNoteAgain) {
  const auto bytes = RepeatedNoteModule();
  const auto played = EngineRender(bytes);
  const auto unseen = KeyOffUnseenRender(bytes);
  ASSERT_EQ(played.size(), unseen.size());
  const int full = Peak(played, 0, played.size());
  ASSERT_GT(full, 3000) << "the note sounds";
  for (int line = 1; line < kLines; ++line) {
    // The 300 samples before the line's tick, and the 300 after its key-on
    // (19 samples into the tick).
    const size_t p = LineSample(line);
    const int before = Peak(played, p - 300, p);
    const int after = Peak(played, p + 19, p + 319);
    EXPECT_GT(after, 8 * before) << "line " << line << ": a new attack";
    EXPECT_GT(after, full * 9 / 10) << "line " << line << ": back up to the note's full level";
    // Had the chip not seen the key-off, the note would only decay on.
    EXPECT_LE(Peak(unseen, p + 19, p + 319), Peak(unseen, p - 300, p)) << "line " << line;
  }
}

}  // namespace
}  // namespace zl::sound
