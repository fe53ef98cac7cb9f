// Tracker modules through libopenmpt: a MOD the project writes itself,
// heard at the pitch its note and sample say, for one pass; refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "music/mod_writer.h"
#include "music/tracker.h"

namespace zl::music {
namespace {

constexpr int kCycle = 32;  // bytes of one period of the sample's sine

// One note of a looped sine on channel 0, 64 rows at speed 6 and 125 BPM:
// 7.68 s a pass.
std::vector<uint8_t> SineMod(int note) {
  ModSong song;
  song.title = "sine test";
  ModSample sine;
  sine.name = "a message in names";
  for (int i = 0; i < kCycle * 4; ++i) sine.data.push_back(int8_t(std::lround(100 * std::sin(2 * std::numbers::pi * i / kCycle))));
  sine.loopLength = sine.data.size();
  song.samples = {sine};
  song.orders = {0};
  song.patterns.resize(1);
  song.patterns[0][0][0] = {ModPeriod(note), 1, 0, 0};
  return WriteMod(song);
}

TEST(Tracker, AGeneratedModPlaysItsNoteForOnePass) {
  const std::vector<uint8_t> bytes = SineMod(12);  // the middle C, period 428
  std::string error;
  auto module = TrackerModule::Open(bytes, error);
  ASSERT_TRUE(module) << error;
  EXPECT_EQ(module->info().title, "sine test");
  EXPECT_NE(module->info().format.find("MOD"), std::string::npos) << module->info().format;
  EXPECT_NE(module->info().message.find("a message in names"), std::string::npos);
  EXPECT_EQ(module->info().channels, 4);
  EXPECT_NEAR(module->info().seconds, 7.68, 0.01);

  constexpr uint32_t kRate = 48000;
  std::vector<int16_t> out(size_t(kRate) * 10 * 2);
  const size_t frames = module->Render(kRate, out.data(), kRate * 10);
  // One pass, then the end (the library lets the last row ring out a little).
  EXPECT_GE(double(frames) / kRate, 7.68);
  EXPECT_LT(double(frames) / kRate, 8.0);

  // One second from the middle: loud on the left (channel 0 of a MOD is
  // panned left), and its rising zero crossings at the sample's pitch.
  double left = 0, right = 0;
  int crossings = 0;
  for (size_t i = kRate; i < 2 * kRate; ++i) {
    left += double(out[2 * i]) * out[2 * i];
    right += double(out[2 * i + 1]) * out[2 * i + 1];
    if (out[2 * i - 2] < 0 && out[2 * i] >= 0) ++crossings;
  }
  EXPECT_GT(std::sqrt(left / kRate), 1000.0);
  EXPECT_GT(left, right);
  const double pitch = kModPeriodClock / 428 / kCycle;  // 259 Hz
  EXPECT_NEAR(crossings, pitch, pitch * 0.01);
}

TEST(Tracker, NamesAndRefusals) {
  for (const char* name : {"A.MOD", "b.xm", "dir.x/c.s3m", "d.It", "e.mptm", "f.669"}) EXPECT_TRUE(IsTrackerName(name)) << name;
  for (const char* name : {"e.rad", "f.txt", "mod", "g.", "mod/file"}) EXPECT_FALSE(IsTrackerName(name)) << name;

  std::string error;
  EXPECT_FALSE(TrackerModule::Open(std::vector<uint8_t>(3000, 0x5A), error));
  EXPECT_NE(error.find("libopenmpt"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(TrackerModule::Open(std::vector<uint8_t>(kMaxTrackerFileBytes + 1), error));
  EXPECT_NE(error.find("64 MiB"), std::string::npos) << error;
}

}  // namespace
}  // namespace zl::music
