// The speaker in the mix, and the sound output's two ways of keeping time:
// the audio callback with a device, the clock thread without one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "frontends/sound/offline.h"
#include "machine/host.h"
#include "frontends/sound/sound_output.h"
#include "music/rad_player.h"
#include "sound_test_util.h"

namespace zl::sound {
namespace {

using test::Rms;
using test::ZeroCrossingHz;

// What the console's StartTone does: counter 2 in square-wave mode, the
// divisor, both speaker bits.
void StartTone(Machine& m, uint16_t divisor) {
  m.pit.Control(0xB6);
  m.pit.Counter2(uint8_t(divisor & 0xFF));
  m.pit.Counter2(uint8_t(divisor >> 8));
  m.pit.SetPort61(m.pit.Port61() | 3);
}

TEST(SpeakerMix, ToneSoundsAtItsFrequencyAndStopsCleanly) {
  for (const uint32_t rate : {49716u, 48000u}) {
    OfflineHost host;
    Machine m(host);
    OfflineRenderer r(m, rate);
    std::vector<int16_t> out(rate / 2);
    // 2000 Hz, the bell: divisor 1193181 / 2000 = 596 -> 2001.98 Hz.
    StartTone(m, 596);
    r.Render(out.data(), out.size());
    const auto on = test::ToFloat(out);
    EXPECT_NEAR(ZeroCrossingHz(on, rate / 100, on.size(), rate), 1193182.0 / 596, 0.05) << rate;
    EXPECT_NEAR(Rms(on, rate / 100, on.size()), 4000.0, 200.0);
    EXPECT_LT(*std::max_element(out.begin(), out.end()), 32767) << "no clipping";

    m.pit.SetPort61(m.pit.Port61() & ~3);
    r.Render(out.data(), out.size());
    const auto off = test::ToFloat(out);
    // The fade takes 64 chip samples; after 5 ms nothing is left.
    EXPECT_EQ(Rms(off, rate / 200, off.size()), 0.0) << rate;
    // The level ramps down over the first 64 chip samples instead of
    // dropping to zero at once (a click): the wave is still there, weaker.
    auto peak = [&](size_t from, size_t to) {
      int p = 0;
      for (size_t i = from; i < to; ++i) p = std::max(p, std::abs(int(out[i])));
      return p;
    };
    EXPECT_GT(peak(0, 16), 2000) << rate;
    EXPECT_LT(peak(40, 56), peak(0, 16)) << rate;
  }
}

TEST(SpeakerMix, ToneAboveHalfTheSampleRateIsSilent) {
  OfflineHost host;
  Machine m(host);
  OfflineRenderer r(m, 48000);
  StartTone(m, 20);  // 59659 Hz
  std::vector<int16_t> out(4800);
  r.Render(out.data(), out.size());
  EXPECT_EQ(Rms(test::ToFloat(out), 0, out.size()), 0.0);
}

// A machine that counts its timer interrupts, at the player's 50 Hz divisor.
struct CountingMachine {
  OfflineHost host;
  Machine m{host};
  std::recursive_mutex lock;
  std::atomic<int> ticks{0};
  CountingMachine() {
    m.timerVector = [this] { ++ticks; };
    m.pit.Control(0x36);
    m.pit.Counter0(0x35);
    m.pit.Counter0(0x5D);  // 23861: 50 a second
  }
};

TEST(SoundOutput, WithoutADeviceTheClockThreadTicksAtThePitRate) {
  CountingMachine c;
  std::vector<std::string> notices;
  SoundOptions o;
  o.mute = true;
  o.notice = [&](const std::string& s) { notices.push_back(s); };
  const auto start = std::chrono::steady_clock::now();
  {
    SoundOutput out(c.m, c.lock, o);
    EXPECT_FALSE(out.HasDevice());
    // Register writes are taken (by the emulator), not refused or lost.
    ASSERT_NE(c.m.opl.sink(), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Due times are absolute, so a late wake-up does not lose a tick: the
    // count is the number of whole periods passed, give or take one.
    EXPECT_NEAR(c.ticks.load(), elapsed * 50, 2.0);
    EXPECT_EQ(out.Stats().ticks, uint64_t(c.ticks.load()));
  }
  const int after = c.ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(c.ticks.load(), after) << "no tick after the output is gone";
  EXPECT_EQ(c.m.opl.sink(), nullptr);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("no sound"), std::string::npos);
}

TEST(SoundOutput, NoAudioDriverFallsBackToTheClock) {
  CountingMachine c;
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::string notice;
  SoundOptions o;
  o.notice = [&](const std::string& s) { notice = s; };
  {
    SoundOutput out(c.m, c.lock, o);
    EXPECT_FALSE(out.HasDevice());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_NE(notice.find("no sound"), std::string::npos) << notice;
  EXPECT_GE(c.ticks.load(), 8);
}

TEST(SoundOutput, OnSdlsDummyDeviceTheCallbackRunsTheTicks) {
  CountingMachine c;
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SoundOptions o;
  std::string notice;
  o.notice = [&](const std::string& s) { notice = s; };
  {
    SoundOutput out(c.m, c.lock, o);
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(out.HasDevice()) << notice;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const SoundStats s = out.Stats();
    EXPECT_EQ(s.driver, "dummy");
    EXPECT_GT(s.callbacks, 10u);
    // Ticks follow the stream: one per 49716 / 50 chip samples rendered (the
    // two counters are read while the callback may be running: one apart).
    EXPECT_NEAR(double(s.ticks), double(s.chipSamples) * 50 / 49716, 1.5) << s.chipSamples;
    EXPECT_GT(s.ticks, 10u);
  }
}

}  // namespace
}  // namespace zl::sound

namespace zl::sound {
namespace {

// The channel meter follows what the channel really sounds like: a
// percussive note (decaying while held, EGT 0) and its key-off, compared
// with the peak of the chip's own output, 10 ms at a time.
TEST(ChannelMeter, FollowsTheNotesEnvelope) {
  rad::Module mod;
  mod.speed = 6;
  // Carrier: percussive, attack 15, decay 4, sustain level 4 (12 dB), release 3.
  mod.instruments.push_back({1, {0x01, 0x21, 0x00, 0x3F, 0xF4, 0xF0, 0x43, 0x0F, 0x00, 0x00, 0x00}});
  mod.orders = {0};
  mod.patterns[0].lines.push_back({0, {{.channel = 0, .note = 9, .octave = 4, .instrument = 1}}});
  mod.patterns[0].lines.push_back({40, {{.channel = 0, .note = rad::kKeyOff}}});
  const auto bytes = rad::WriteModule(mod);

  OfflineHost host;
  Machine m(host);
  OfflineRenderer r(m, kChipRate);
  RadPlayer player(m);
  player.RadInstall(1);
  ASSERT_EQ(player.RadInitModule(bytes), 0);
  std::vector<int16_t> buf(497);  // 10 ms
  int compared = 0;
  double worstDb = 0;
  for (int i = 0; i < 300; ++i) {
    r.Render(buf.data(), buf.size());
    int peak = 0;
    for (int16_t v : buf) peak = std::max(peak, std::abs(int(v)));
    const int meter = r.engine().Levels()[0];
    const double actual = peak * 255.0 / 8168;
    if (actual > 8 && meter > 0) {
      // Within 3 dB while the note is above -30 dB.
      worstDb = std::max(worstDb, std::abs(20 * std::log10(meter / actual)));
      ++compared;
    }
    if (actual < 0.5) {
      EXPECT_LE(meter, 3) << "meter lit over silence at " << i * 10 << " ms";
    }
  }
  EXPECT_GT(compared, 30);
  EXPECT_LT(worstDb, 3.0);
}

TEST(ChannelMeter, AHitThatEndedBeforeTheMeterLooksStillShows) {
  // A percussive note that decays to nothing within about 30 ms (decay rate
  // 11, sustain level 15), read by the meter only after 100 ms of buffers.
  rad::Module mod;
  mod.speed = 6;
  mod.instruments.push_back({1, {0x01, 0x21, 0x00, 0x3F, 0xFB, 0xF0, 0xFF, 0x0F, 0x00, 0x00, 0x00}});
  mod.orders = {0};
  mod.patterns[0].lines.push_back({0, {{.channel = 4, .note = 9, .octave = 4, .instrument = 1}}});
  OfflineHost host;
  Machine m(host);
  OfflineRenderer r(m, 48000);
  RadPlayer player(m);
  player.RadInstall(1);
  // The player reads the module where it lies for as long as it plays.
  const auto bytes = rad::WriteModule(mod);
  ASSERT_EQ(player.RadInitModule(bytes), 0);
  std::vector<int16_t> buf(480);
  for (int i = 0; i < 10; ++i) r.Render(buf.data(), buf.size());
  // Over by the last buffer (the chip's silence is 0 and -1).
  EXPECT_LE(*std::max_element(buf.begin(), buf.end()), 1);
  EXPECT_GE(*std::min_element(buf.begin(), buf.end()), -1);
  const auto levels = r.engine().Levels();
  EXPECT_GT(levels[4], 60) << "the hit's peak is kept until read";
  EXPECT_EQ(levels[0], 0);
  EXPECT_EQ(r.engine().Levels()[4], 0) << "and cleared by the reading";
}

}  // namespace
}  // namespace zl::sound

namespace zl::sound {
namespace {

// After the player's silence writes the chip holds a constant level (its
// oscillators stop with F-number 0, the envelopes hold with release rate 0;
// -3939 for this note). Renders keep that value; the device output,
// high-passed like a sound card's output, lets it fade within a fraction of
// a second instead of stepping when the device is closed.
TEST(DeviceOutput, TheChipsHeldLevelAfterSilenceFadesAway) {
  const auto bytes = test::OneNoteModule(0, 6);
  for (const bool device : {false, true}) {
    OfflineHost host;
    Machine m(host);
    Engine e(m, MakeOpl2Chip(), nullptr,
             EngineConfig{.outputRate = 48000, .ticks = TickSchedule::Fixed50, .blockDc = device});
    m.opl.Attach(&e);
    RadPlayer player(m);
    player.RadInstall(1);
    ASSERT_EQ(player.RadInitModule(bytes), 0);
    std::vector<int16_t> buf(24000);
    e.Render(buf.data(), buf.size());
    EXPECT_GT(Rms(test::ToFloat(buf), 0, buf.size()), 1000.0) << "the note sounds";
    player.RadSilence();
    e.Render(buf.data(), buf.size());  // 0.5 s
    e.Render(buf.data(), buf.size());  // and the next 0.5 s
    const int16_t lo = *std::min_element(buf.begin(), buf.end());
    const int16_t hi = *std::max_element(buf.begin(), buf.end());
    EXPECT_EQ(hi - lo, 0) << "no sound after the silence writes";
    if (device) {
      EXPECT_EQ(hi, 0) << "device output back at rest";
    }
    m.opl.Attach(nullptr);
  }
}

}  // namespace
}  // namespace zl::sound

namespace zl::sound {
namespace {

// The player driven as a program drives it, from its own thread, while the
// device callback runs the ticks: starts and stops in a loop, then a last
// silence, after which the output must be flat. (Run under ThreadSanitizer
// this also shows the two threads share nothing unguarded.)
// A host whose "interrupts disabled" is the lock the sound output runs the
// ticks under, as the interactive front ends' host is.
class LockingHost final : public Host {
 public:
  uint64_t NowUs() override { return 0; }
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  bool RetraceActive() override { return false; }
  void WaitRetrace(bool) override {}
  void WaitForKey() override {}
  void PollInput() override {}
  void LockInterrupts() override { lock.lock(); }
  void UnlockInterrupts() override { lock.unlock(); }
  std::recursive_mutex lock;
};

TEST(SoundOutput, ProgramThreadPlayerCallsAndCallbackTicksInterleave) {
  LockingHost host;
  Machine m(host);
  std::recursive_mutex& lock = host.lock;
  RadPlayer player(m);
  const auto bytes = test::OneNoteModule(1, 2);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SoundOutput out(m, lock, SoundOptions{});
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_TRUE(out.HasDevice());
  std::mutex seen;
  int flatBuffers = 0;
  bool counting = false;
  out.SetOutputObserver([&](const int16_t* s, size_t n, int64_t) {
    std::lock_guard<std::mutex> g(seen);
    if (!counting) return;
    if (std::all_of(s, s + n, [&](int16_t v) { return std::abs(v - s[0]) <= 1; })) ++flatBuffers;
  });
  // The player's operations take the interrupt guard themselves.
  player.RadInstall(1);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(player.RadInitModule(bytes), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    player.RadSilence();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the high-pass settles
  {
    std::lock_guard<std::mutex> g(seen);
    counting = true;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // about 47 buffers
  player.RadRemove();
  std::lock_guard<std::mutex> g(seen);
  EXPECT_GE(flatBuffers, 10);
  EXPECT_GT(out.Stats().ticks, 30u);
}

}  // namespace
}  // namespace zl::sound
