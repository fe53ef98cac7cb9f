// ANSI music: PLAY strings read into tones, and those tones played by the
// machine's speaker on the timer interrupt, rendered offline and measured
// for pitch and length.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "art/ansi_music.h"
#include "frontends/sound/offline.h"
#include "sound_test_util.h"

namespace zl::viewer {
namespace {

struct PlayCase {
  const char* play;
  std::vector<MusicTone> want;
};

TEST(AnsiMusic, PlayStringsToTones) {
  const double a3 = 440.0, c3 = PlayNoteHz(37), a4 = 880.0;
  const PlayCase cases[] = {
      // A quarter at 120 is 500 ms: 7/8 sounding, 1/8 silent.
      {"T120 L4 O3 A", {{a3, 437500}, {0, 62500}}},
      {"ml o3 a", {{a3, 500000}}},
      {"MS O3 A8", {{a3, 187500}, {0, 62500}}},
      {"ML O3 A4.", {{a3, 750000}}},
      {"ML O3 A4..", {{a3, 1125000}}},
      {"ML O3 G#", {{PlayNoteHz(45), 500000}}},
      {"ML O3 B-", {{PlayNoteHz(47), 500000}}},
      {"ML O2 > A < < > A", {{a3, 500000}, {PlayNoteHz(34), 500000}}},
      {"ML N46 N0 N37", {{a3, 500000}, {0, 500000}, {c3, 500000}}},
      {"P2 P8.", {{0, 1000000}, {0, 375000}}},
      {"ML T240 O4 A", {{a4, 250000}}},
      // Out of range: the setting stays as it was.
      {"ML T0 O3 A", {{a3, 500000}}},
      {"ML T9999 O9 L0 L65 A", {{a4, 500000}}},
      {"ML N85 N-1", {}},
      {"ML O0 C- O6 B#", {{PlayNoteHz(1), 500000}, {PlayNoteHz(84), 500000}}},
      // MF and MB play as they come; other bytes are skipped.
      {"MFML;O3 A xyz", {{a3, 500000}}},
  };
  for (const PlayCase& c : cases) {
    PlayParser parser;
    const auto got = parser.Parse(c.play);
    ASSERT_EQ(got.size(), c.want.size()) << c.play;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].hz, c.want[i].hz, 0.01) << c.play << " " << i;
      EXPECT_EQ(got[i].us, c.want[i].us) << c.play << " " << i;
    }
  }
  EXPECT_NEAR(PlayNoteHz(37), 261.63, 0.01);  // middle C starts octave 3
}

TEST(AnsiMusic, SettingsCarryOverAndNotesAreBounded) {
  PlayParser parser;
  parser.Parse("T240 O5 L8 ML");
  const auto next = parser.Parse("C");
  ASSERT_EQ(next.size(), 1u);
  EXPECT_NEAR(next[0].hz, PlayNoteHz(61), 0.01);
  EXPECT_EQ(next[0].us, 125000u);
  std::string many;
  for (int i = 0; i < 6000; ++i) many += "C64";
  EXPECT_EQ(parser.Parse(many).size(), 6000u);
  EXPECT_EQ(parser.Parse(many).size(), kMaxMusicNotes - 6001);
  EXPECT_EQ(parser.notes(), kMaxMusicNotes);
  EXPECT_TRUE(parser.Parse("A B C").empty());
  // A number of many digits is one number (its first five kept), read in
  // one pass.
  EXPECT_TRUE(PlayParser().Parse("T" + std::string(100000, '9')).empty());
}

// The speaker at 50 timer ticks a second, as the offline renderer runs them.
struct Speaker {
  static constexpr uint32_t kRate = 48000;
  sound::OfflineHost host;
  Machine m{host};
  sound::OfflineRenderer renderer{m, kRate};
  Speaker() {
    const uint16_t divisor = 23861;  // 50 ticks a second, as the music player sets them
    m.pit.Control(0x36);
    m.pit.Counter0(uint8_t(divisor & 0xFF));
    m.pit.Counter0(uint8_t(divisor >> 8));
  }
  std::vector<float> Render(double seconds) {
    std::vector<int16_t> out(size_t(seconds * kRate));
    renderer.Render(out.data(), out.size());
    return sound::test::ToFloat(out);
  }
};

TEST(AnsiMusic, PlaysOnTheSpeakerAtItsPitchAndLength) {
  Speaker s;
  PlayParser parser;
  // 437.5 ms of A (440 Hz), a silence to 1 s, 437.5 ms of the A above, silence.
  s.m.PlayTones(SpeakerTones(parser.Parse("T120 O3 A4 P4 O4 A4")));
  const auto out = s.Render(2.0);
  const size_t ms = Speaker::kRate / 1000;
  using sound::test::Rms;
  using sound::test::ZeroCrossingHz;
  EXPECT_NEAR(ZeroCrossingHz(out, 20 * ms, 400 * ms, Speaker::kRate), 440.0, 1.0);
  EXPECT_NEAR(ZeroCrossingHz(out, 1020 * ms, 1400 * ms, Speaker::kRate), 880.0, 2.0);
  // Lengths to within a timer tick (20 ms): a tone starts on a tick and
  // lasts at least as long as asked.
  EXPECT_GT(Rms(out, 400 * ms, 417 * ms), 1000.0);
  EXPECT_EQ(Rms(out, 465 * ms, 990 * ms), 0.0);
  EXPECT_GT(Rms(out, 1400 * ms, 1417 * ms), 1000.0);
  EXPECT_EQ(Rms(out, 1465 * ms, 2000 * ms), 0.0);
  EXPECT_FALSE(s.m.TonesPlaying());
}

TEST(AnsiMusic, StopsWhenTheFileIsLeft) {
  Speaker s;
  PlayParser parser;
  s.m.PlayTones(SpeakerTones(parser.Parse("ML T32 O3 L1 A A A A A A A A A A")));  // 75 s
  const auto playing = s.Render(0.5);
  EXPECT_GT(sound::test::Rms(playing, 100, playing.size()), 1000.0);
  EXPECT_TRUE(s.m.TonesPlaying());
  s.m.StopTones();
  const auto after = s.Render(0.5);
  EXPECT_EQ(sound::test::Rms(after, 480, after.size()), 0.0);
  EXPECT_FALSE(s.m.TonesPlaying());
}

}  // namespace
}  // namespace zl::viewer
