#include "frontends/headless/headless.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "console/console.h"
#include "display/display.h"
#include "frontends/common/keyscript.h"
#include "render/frame.h"

namespace zl {
namespace {

namespace fs = std::filesystem;

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::array<int, 3> At(int x, int y) const {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
};

Image ReadPng(const fs::path& path) {
  Image img;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    ADD_FAILURE() << "cannot read " << path << ": " << png.message;
    return img;
  }
  png.format = PNG_FORMAT_RGBA;
  img.width = int(png.width);
  img.height = int(png.height);
  img.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, img.rgba.data(), 0, nullptr)) ADD_FAILURE() << png.message;
  return img;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 16-line font of our own: glyph c, line k.
uint8_t Glyph(int c, int k) { return uint8_t(c == ' ' ? 0 : (c * 29 + k * 7) | 0x81); }
std::vector<uint8_t> OwnFont() {
  std::vector<uint8_t> f(256 * 16);
  for (int c = 0; c < 256; ++c)
    for (int k = 0; k < 16; ++k) f[size_t(c * 16 + k)] = Glyph(c, k);
  return f;
}

struct HeadlessFixture : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    // The process id too: other checkouts may run the same test at once.
    dir = fs::path(::testing::TempDir()) /
          ("zl_headless_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  ProgramOutcome Run(const std::string& script, const ProgramMain& program) {
    FrontendConfig config;
    config.programName = "test";
    config.keys = std::make_shared<const KeyScript>(ParseKeyScript(script));
    config.startDir = dir;
    HeadlessFrontend frontend(config);
    return frontend.RunForOutcome(program);
  }
};

TEST_F(HeadlessFixture, PackedScreenFadedScrolledSnappedAndShot) {
  // "Hi" in bright white on blue at row 1, "Lo" in red on black at row 2.
  const std::vector<uint8_t> packed = {0x0F, 0x11, 'H', 'i', 0x18, 0x04, 0x10, 'L', 'o'};
  std::vector<uint64_t> times;
  std::vector<DacEntry> dac15;
  const auto outcome = Run(
      "{snap before.bin}{shot before.png}a"
      "{shot faded.png}b"
      "{shot back.png}c"
      "{shot scrolled.png}{snap scrolled.bin}d",
      [&](Machine& m) {
        Console con(m);
        Display d(m);
        con.StartConsole();
        const auto font = OwnFont();
        d.LoadFont(font.data(), 16);
        d.HideCursor();
        d.UnpackScreen(packed.data(), 0, uint16_t(packed.size()));
        d.SavePalette();
        EXPECT_EQ(con.GetKey(), 'a');
        times.push_back(m.host().NowUs());
        d.FadeOut();
        times.push_back(m.host().NowUs());
        dac15.push_back(m.vga.dac[63]);
        EXPECT_EQ(con.GetKey(), 'b');
        d.FadeIn();
        dac15.push_back(m.vga.dac[63]);
        EXPECT_EQ(con.GetKey(), 'c');
        d.SetScrollOffset(4);
        EXPECT_EQ(con.GetKey(), 'd');
        return 0;
      });
  EXPECT_EQ(outcome.code, 0) << outcome.message;

  // A fade is 64 frames of virtual time.
  ASSERT_EQ(times.size(), 2u);
  EXPECT_NEAR(double(times[1] - times[0]), 64 * 1e6 / 70.086, 1e6 / 70.086);
  EXPECT_EQ(dac15[0], (DacEntry{0, 0, 0}));
  EXPECT_EQ(dac15[1], DefaultPalette()[63]);

  // The snap is the whole text memory as it stood before the first key.
  const auto snap = ReadBytes(dir / "before.bin");
  ASSERT_EQ(snap.size(), 32768u);
  EXPECT_EQ(snap[0], 'H');
  EXPECT_EQ(snap[1], 0x1F);
  EXPECT_EQ(snap[160], 'L');
  EXPECT_EQ(snap[161], 0x04);
  EXPECT_EQ(snap[4], ' ');  // the cleared screen around the picture
  EXPECT_EQ(ReadBytes(dir / "scrolled.bin"), snap);  // scrolling moves no memory

  // The shot: the glyph's set bits in the DAC colour of its foreground.
  const Image before = ReadPng(dir / "before.png");
  ASSERT_EQ(before.width, 720);
  ASSERT_EQ(before.height, 400);
  const auto rgb = [](int textColour) {
    const DacEntry e = DefaultPalette()[kTextColourMap[size_t(textColour)]];
    return std::array<int, 3>{DacTo8Bit(e.r), DacTo8Bit(e.g), DacTo8Bit(e.b)};
  };
  for (int k = 0; k < 16; ++k)
    for (int b = 0; b < 8; ++b) {
      const bool set = (Glyph('H', k) >> (7 - b)) & 1;
      ASSERT_EQ(before.At(b, k), rgb(set ? 15 : 1)) << k << " " << b;
      const bool setL = (Glyph('L', k) >> (7 - b)) & 1;
      ASSERT_EQ(before.At(b, 16 + k), rgb(setL ? 4 : 0)) << k << " " << b;
    }

  // Faded: entries 1-255 black, so everything is black.
  const Image faded = ReadPng(dir / "faded.png");
  for (int y = 0; y < 400; y += 3)
    for (int x = 0; x < 720; x += 5) ASSERT_EQ(faded.At(x, y), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(ReadPng(dir / "back.png").rgba, before.rgba);

  // Scrolled by four scan lines: the picture moved up by four lines.
  const Image scrolled = ReadPng(dir / "scrolled.png");
  for (int y = 0; y < 396; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(scrolled.At(x, y), before.At(x, y + 4)) << x << " " << y;
}

TEST_F(HeadlessFixture, ScriptUsedUpEndsTheRunWithCode3) {
  int keys = 0;
  bool hookRan = false;
  const auto outcome = Run("ab", [&](Machine& m) {
    m.exitHook = [&] { hookRan = true; };
    Console con(m);
    con.StartConsole();
    for (;;) {
      con.GetKey();
      ++keys;
    }
    return 0;
  });
  EXPECT_EQ(outcome.code, 3);
  EXPECT_EQ(outcome.message, "key script ended");
  EXPECT_EQ(keys, 2);
  EXPECT_TRUE(hookRan);

  // A trailing wait and snap still happen before the end.
  const auto trailing = Run("a{wait 500}{snap end.bin}", [&](Machine& m) {
    Console con(m);
    con.StartConsole();
    con.GetKey();
    con.PutText("seen");
    con.GetKey();
    return 0;
  });
  EXPECT_EQ(trailing.code, 3);
  EXPECT_EQ(ReadBytes(dir / "end.bin")[0], 's');

  // A key test with nothing left also ends the run rather than spinning.
  const auto polled = Run("", [&](Machine& m) {
    Console con(m);
    con.StartConsole();
    while (!con.KeyWaiting()) con.WaitMs(10);
    return 0;
  });
  EXPECT_EQ(polled.code, 3);
}

TEST_F(HeadlessFixture, KeysAreHandedOverOnDemand) {
  const auto outcome = Run("x{wait 250}y", [&](Machine& m) {
    Console con(m);
    con.StartConsole();
    EXPECT_TRUE(m.keyboard.Empty());  // nothing is delivered before it is asked for
    EXPECT_TRUE(con.KeyWaiting());
    EXPECT_EQ(m.keyboard.Size(), 1u);
    EXPECT_EQ(m.host().NowUs(), 0u);
    EXPECT_EQ(con.GetKey(), 'x');
    EXPECT_EQ(m.keyboard.Port60(), 0x2D | 0x80);  // pressed and released
    EXPECT_EQ(con.GetKey(), 'y');
    EXPECT_EQ(m.host().NowUs(), 250'000u);
    return 7;
  });
  EXPECT_EQ(outcome.code, 7);
}

TEST_F(HeadlessFixture, AWaitLetsAProgramTestingForKeysWorkOnTheClock) {
  const auto outcome = Run("{wait 100}x{wait 50}y", [&](Machine& m) {
    Console con(m);
    con.StartConsole();
    // Testing for a key and sleeping between: the wait runs on the clock.
    int tests = 0;
    while (!con.KeyWaiting()) {
      ++tests;
      m.host().SleepMs(10);
    }
    EXPECT_EQ(tests, 10);
    EXPECT_EQ(m.host().NowUs(), 100'000u);
    EXPECT_EQ(con.GetKey(), 'x');
    // Testing again and again with no time passing: the wait passes at once.
    EXPECT_FALSE(con.KeyWaiting());
    EXPECT_TRUE(con.KeyWaiting());
    EXPECT_EQ(m.host().NowUs(), 150'000u);
    EXPECT_EQ(con.GetKey(), 'y');
    return 7;
  });
  EXPECT_EQ(outcome.code, 7);
}

TEST_F(HeadlessFixture, HeldKeyIsDownForItsTime) {
  const auto outcome = Run("{hold Up 300}q", [&](Machine& m) {
    Console con(m);
    con.StartConsole();
    EXPECT_EQ(con.GetKey(), 0);
    EXPECT_EQ(con.GetKey(), 0x48);
    EXPECT_EQ(m.keyboard.Port60(), 0x48);
    con.WaitMs(200);
    EXPECT_FALSE(con.KeyWaiting());  // the next key waits for the release
    EXPECT_EQ(m.keyboard.Port60(), 0x48);
    con.WaitMs(100);
    EXPECT_EQ(m.keyboard.Port60(), 0x48 | 0x80);
    EXPECT_EQ(con.GetKey(), 'q');
    return 0;
  });
  EXPECT_EQ(outcome.code, 0) << outcome.message;

  // A key read while the key is still held: time moves on to the release.
  const auto early = Run("{hold Down 400}w", [&](Machine& m) {
    Console con(m);
    con.StartConsole();
    con.GetKey();
    con.GetKey();
    EXPECT_EQ(con.GetKey(), 'w');
    EXPECT_EQ(m.host().NowUs(), 400'000u);
    return 0;
  });
  EXPECT_EQ(early.code, 0) << early.message;
}

TEST_F(HeadlessFixture, CtrlBreakEndsWith255ThroughTheExitHooks) {
  std::vector<uint8_t> pageAtExit;
  const auto outcome = Run("a{Ctrl-Break}b", [&](Machine& m) {
    m.exitHook = [&] { pageAtExit.assign(m.page.bytes().begin(), m.page.bytes().end()); };
    Console con(m);
    con.StartConsole();
    con.GetKey();
    con.GetKey();
    ADD_FAILURE() << "the break did not end the program";
    return 0;
  });
  EXPECT_EQ(outcome.code, 255);
  EXPECT_TRUE(outcome.message.empty());
  ASSERT_EQ(pageAtExit.size(), 32768u);
  EXPECT_EQ(pageAtExit[0], '^');
  EXPECT_EQ(pageAtExit[2], 'C');
}

TEST_F(HeadlessFixture, StandardTimerRateIsThePcs) {
  // 1193182 / 65536 ticks a second (about 18.2065), not a whole 18: over
  // 1000 s the ticks at 0, 1/18.2065 s ... 18206/18.2065 s.
  uint32_t biosTicks = 0;
  const auto outcome = Run("", [&](Machine& m) {
    for (int i = 0; i < 1000; ++i) m.host().SleepMs(1000);
    biosTicks = m.bios.tickCount;
    return 0;
  });
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(biosTicks, 18207u);
}

TEST_F(HeadlessFixture, TimerTicksFollowTheCounterRate) {
  std::vector<uint64_t> at;
  uint32_t biosTicks = 0;
  const auto outcome = Run("", [&](Machine& m) {
    // Standard rate: 18 a second.
    m.host().SleepMs(1000);
    biosTicks = m.bios.tickCount;
    // 50 a second from now on, as the music installs it.
    const uint64_t t0 = m.host().NowUs();
    {
      InterruptGuard g(m);
      const uint16_t divisor = 1193080 / 50;
      m.pit.Control(0x36);
      m.pit.Counter0(uint8_t(divisor));
      m.pit.Counter0(uint8_t(divisor >> 8));
      m.timerVector = [&] { at.push_back(m.host().NowUs() - t0); };
    }
    m.host().SleepMs(100);
    // Interrupts disabled across a wait: one tick is held, and runs on enabling.
    const size_t before = at.size();
    m.host().LockInterrupts();
    m.host().SleepMs(200);
    EXPECT_EQ(at.size(), before);
    m.host().UnlockInterrupts();
    EXPECT_EQ(at.size(), before + 1);
    return 0;
  });
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(biosTicks, 19u);  // ticks at 0, 1/18 s ... 18/18 s
  ASSERT_GE(at.size(), 6u);
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(at[k], k * 20'000) << k;
}

TEST_F(HeadlessFixture, RetraceWaitsStepOneFrame) {
  const auto outcome = Run("", [&](Machine& m) {
    Host& h = m.host();
    EXPECT_TRUE(h.RetraceActive());  // frame 0 begins with its retrace
    h.WaitRetrace(false);
    EXPECT_FALSE(h.RetraceActive());
    h.WaitRetrace(true);
    EXPECT_EQ(h.NowUs(), FrameStartUs(1));
    h.WaitRetrace(true);  // already in it: at once
    EXPECT_EQ(h.NowUs(), FrameStartUs(1));
    h.WaitRetrace(false);
    h.WaitRetrace(true);
    EXPECT_EQ(h.NowUs(), FrameStartUs(2));
    // A program polling the signal moves on.
    h.WaitRetrace(false);
    int polls = 0;
    while (!h.RetraceActive()) ++polls;
    EXPECT_GT(polls, 1000);
    EXPECT_EQ(FrameAtUs(h.NowUs()), 3u);
    return 0;
  });
  EXPECT_EQ(outcome.code, 0);
}

TEST_F(HeadlessFixture, SnapToAnUnwritablePlaceEndsWithAMessage) {
  const auto outcome = Run("{snap no/such/dir/x.bin}a", [&](Machine& m) {
    Console con(m);
    con.StartConsole();
    con.GetKey();
    return 0;
  });
  EXPECT_EQ(outcome.code, 1);
  EXPECT_NE(outcome.message.find("no/such/dir/x.bin"), std::string::npos) << outcome.message;
}

TEST_F(HeadlessFixture, WritesOutsideTextMemoryAndOddFontsAreHarmless) {
  const auto outcome = Run("{shot odd.png}a", [&](Machine& m) {
    Display d(m);
    std::vector<uint8_t> big(300 * 256, 0xFF);
    d.LoadFont(big.data(), 0);
    d.LoadFont(big.data(), 33);
    d.LoadFont(big.data(), 255);
    const std::vector<uint8_t> runs = {0x1A, 0xFF, 'x', 0x1A, 0xFF, 'y'};
    d.UnpackScreen(runs.data(), kTextPageBytes - 2, uint16_t(runs.size()));
    d.UnpackScreen(runs.data(), 0xFFFFFFF0u, uint16_t(runs.size()));
    d.PaintAttributes(1, 255, 255, 7, 7);
    d.SetScrollOffset(65535);  // start past the page: shows black
    Console con(m);
    con.StartConsole();
    con.GetKey();
    return 0;
  });
  EXPECT_EQ(outcome.code, 0) << outcome.message;
  const Image img = ReadPng(dir / "odd.png");
  EXPECT_EQ(img.width, 720);
  EXPECT_EQ(img.At(0, 0), (std::array<int, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace zl
