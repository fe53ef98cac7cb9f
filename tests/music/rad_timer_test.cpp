// The timer hook, the exit-hook chain and loading modules from files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "music/module_writer.h"
#include "music/rad_player.h"
#include "tests/music/music_rig.h"

namespace zl::testing {
namespace {

namespace fs = std::filesystem;

TEST(RadTimer, FastInstallProgramsThePitAndPassesOnByTheAccumulator) {
  Rig rig;
  rig.player.RadInstall(1);
  EXPECT_EQ(rig.host.lockDepth, 0);
  EXPECT_EQ(rig.m.pit.lastControl(), 0x36);
  EXPECT_EQ(rig.m.pit.divisor0(), 23861);  // low byte 0x35 first, then 0x5D
  EXPECT_EQ(rig.player.timerDivisor, 23861);
  const uint32_t ticksBefore = rig.m.bios.tickCount;
  std::vector<uint16_t> sums;
  std::vector<uint32_t> passed;
  for (int i = 0; i < 3; ++i) {
    rig.m.TimerInterrupt();
    sums.push_back(rig.player.chainAccumulator);
    passed.push_back(rig.m.bios.tickCount - ticksBefore);
  }
  EXPECT_EQ(sums, (std::vector<uint16_t>{23861, 47722, 6047}));
  EXPECT_EQ(passed, (std::vector<uint32_t>{0, 0, 1}));  // the third tick is the first passed on
  for (int i = 3; i < 65536; ++i) rig.m.TimerInterrupt();
  EXPECT_EQ(rig.m.bios.tickCount - ticksBefore, 23861u);  // the old rate on average

  rig.player.RadRemove();
  EXPECT_EQ(rig.m.pit.lastControl(), 0x36);
  EXPECT_EQ(rig.m.pit.divisor0(), 0);  // 65536: the standard rate
  rig.m.TimerInterrupt();
  EXPECT_EQ(rig.m.bios.tickCount - ticksBefore, 23862u);  // the BIOS handler is back
}

TEST(RadTimer, SlowInstallLeavesThePitAloneAndPassesOnEveryTick) {
  Rig rig;
  rig.player.RadInstall(0xFE);  // bit 0 clear; the other bits mean nothing
  EXPECT_EQ(rig.m.pit.lastControl(), 0);
  for (int i = 0; i < 5; ++i) rig.m.TimerInterrupt();
  EXPECT_EQ(rig.m.bios.tickCount, 5u);
  rig.player.RadRemove();
  EXPECT_EQ(rig.m.pit.lastControl(), 0);
  EXPECT_EQ(rig.m.pit.divisor0(), 0);
}

TEST(RadTimer, TheHandlerTicksThePlayerBeforeThePassOn) {
  Rig rig;
  std::vector<std::string> order;
  rig.m.timerVector = [&] { order.push_back("previous"); };
  rig.player.RadInstall(0);
  ASSERT_EQ(rig.Start(OnePattern(1, {{0, {Marker(1)}}})), 0);
  rig.m.opl.Attach(nullptr);
  struct Sink : OplSink {
    std::vector<std::string>* order;
    void OplWrite(uint8_t, uint8_t) override { order->push_back("write"); }
  } sink;
  sink.order = &order;
  rig.m.opl.Attach(&sink);
  rig.m.TimerInterrupt();
  EXPECT_EQ(order, (std::vector<std::string>{"write", "previous"}));
  rig.player.RadRemove();
}

TEST(RadTimer, RemoveRunsOnceAndKeepsTheExitChain) {
  Rig rig;
  int earlier = 0;
  rig.m.exitHook = [&] { ++earlier; };
  rig.player.RadInstall(1);
  rig.player.RadRemove();
  EXPECT_FALSE(rig.player.installed);
  // What others hooked after the first removal stays untouched by a second.
  int otherTicks = 0;
  rig.m.timerVector = [&] { ++otherTicks; };
  rig.m.pit.Control(0x76);
  rig.player.RadRemove();
  rig.m.TimerInterrupt();
  EXPECT_EQ(otherTicks, 1);
  EXPECT_EQ(rig.m.pit.lastControl(), 0x76);
  rig.m.RunExitHooks();
  EXPECT_EQ(earlier, 1);
  EXPECT_EQ(rig.m.pit.lastControl(), 0x76);  // the removal did not run again
}

TEST(RadTimer, ProgramEndRunsTheRemovalThenTheEarlierHooks) {
  Rig rig;
  std::vector<std::string> order;
  rig.m.exitHook = [&] { order.push_back(rig.player.installed ? "earlier, still installed" : "earlier, removed"); };
  rig.player.RadInstall(1);
  ASSERT_EQ(rig.Start(OnePattern(1, {{0, {E(0, 1, 4)}}})), 0);
  rig.m.TimerInterrupt();
  const size_t writes = rig.sink.writes.size();
  rig.m.RunExitHooks();
  EXPECT_EQ(order, (std::vector<std::string>{"earlier, removed"}));
  EXPECT_EQ(rig.m.pit.divisor0(), 0);
  EXPECT_FALSE(rig.player.playing);
  EXPECT_EQ(rig.sink.writes.size(), writes);  // the removal does not silence the chip
  rig.m.TimerInterrupt();
  EXPECT_EQ(rig.m.bios.tickCount, 1u);  // the BIOS handler is back
}

TEST(RadTimer, AHookChainedAfterTheInstallSurvivesAnEarlyRemove) {
  Rig rig;
  std::vector<std::string> order;
  rig.m.exitHook = [&] { order.push_back("earlier"); };
  rig.player.RadInstall(1);
  // A later component chains itself in front, following the put-back rule.
  auto saved = rig.m.exitHook;
  rig.m.exitHook = [&, saved] {
    order.push_back("later");
    rig.m.exitHook = saved;
  };
  rig.player.RadRemove();
  rig.m.RunExitHooks();
  EXPECT_EQ(order, (std::vector<std::string>{"later", "earlier"}));
}

TEST(RadTimer, ALinkLeftInTheChainOutlivesItsPlayer) {
  TestHost host;
  Machine m(host);
  std::vector<std::string> order;
  m.exitHook = [&] { order.push_back("earlier"); };
  {
    RadPlayer player(m);
    player.RadInstall(1);
    auto saved = m.exitHook;
    m.exitHook = [&, saved] {
      order.push_back("later");
      m.exitHook = saved;
    };
  }  // destroyed while installed: removed, its link stays under "later"
  EXPECT_EQ(m.pit.divisor0(), 0);
  m.RunExitHooks();
  EXPECT_EQ(order, (std::vector<std::string>{"later", "earlier"}));
}

TEST(RadTimer, ASecondInstallIsRefused) {
  Rig rig;
  rig.player.RadInstall(1);
  rig.player.RadInstall(1);  // would make the handler pass ticks on to itself
  for (int i = 0; i < 3; ++i) rig.m.TimerInterrupt();
  EXPECT_EQ(rig.m.bios.tickCount, 1u);
  rig.player.RadRemove();
  rig.m.TimerInterrupt();
  EXPECT_EQ(rig.m.bios.tickCount, 2u);
}

TEST(RadTimer, SilenceWritesOperatorAndChannelRegistersOnly) {
  Rig rig;
  rig.player.RadSilence();
  ASSERT_EQ(rig.sink.writes.size(), 214u);
  for (size_t i = 0; i < 214; ++i) {
    EXPECT_EQ(rig.sink.writes[i].reg, 0x20 + i);
    EXPECT_EQ(rig.sink.writes[i].value, 0);
    EXPECT_TRUE(rig.sink.writes[i].locked);
  }
}

// ---------------------------------------------------------------------------
// RadLoadFile
// ---------------------------------------------------------------------------

class RadLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zl_rad_load_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_ / "readonly.rad", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p.string();
  }
  static std::vector<uint8_t> Tune() { return rad::WriteModule(OnePattern(1, {{0, {Marker(1)}}})); }

  fs::path dir_;
};

TEST_F(RadLoad, ResultsForFilesThatCannotBeRead) {
  const std::vector<uint8_t> tune = Tune();
  const std::string good = File("good.rad", tune);
  const std::string empty = File("empty.rad", {});
  const std::string fifo = (dir_ / "fifo.rad").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    int32_t offset;
    int32_t size;
  };
  const Case cases[] = {
      {"missing", (dir_ / "missing.rad").string(), 0, 0},
      {"empty", empty, 0, 0},
      {"a directory", dir_.string(), 0, 0},
      {"a FIFO (no writer: opening it must not wait)", fifo, 0, 0},
      {"offset at the end", good, int32_t(tune.size()), 0},
      {"offset past the end", good, int32_t(tune.size()) + 10, 0},
      {"size past the end", good, 0, int32_t(tune.size()) + 1},
      {"offset and size past the end", good, 4, int32_t(tune.size()) - 3},
      {"negative offset", good, -1, 0},
      {"negative size", good, 0, -5},
      {"size above 65535", good, 0, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.player.RadInstall(1);
    EXPECT_EQ(rig.player.RadLoadFile(c.path, c.offset, c.size), RadPlayer::kUnreadable);
    EXPECT_FALSE(rig.player.ownsBuffer);
    EXPECT_FALSE(rig.player.playing);
    EXPECT_TRUE(rig.sink.writes.empty());
    rig.player.RadRemove();
  }
}

TEST_F(RadLoad, LoadsFromAnOffsetAndOwnsTheBufferUntilRemove) {
  std::vector<uint8_t> bytes(100, 0xEE);
  const std::vector<uint8_t> tune = Tune();
  bytes.insert(bytes.end(), tune.begin(), tune.end());
  bytes.resize(bytes.size() + 50, 0xEE);
  const std::string path = File("offset.rad", bytes);
  Rig rig;
  rig.player.RadInstall(1);
  EXPECT_EQ(rig.player.RadLoadFile(path, 100, int32_t(tune.size())), RadPlayer::kAccepted);
  EXPECT_TRUE(rig.player.ownsBuffer);
  EXPECT_EQ(rig.player.ownedSize, tune.size());
  for (const Write& w : rig.sink.writes) EXPECT_TRUE(w.locked);
  rig.sink.writes.clear();
  rig.m.TimerInterrupt();
  EXPECT_EQ(WritesAt(rig.sink.writes, 0), "43=3E");
  rig.player.RadRemove();
  EXPECT_FALSE(rig.player.ownsBuffer);
  EXPECT_EQ(rig.player.ownedBuffer, nullptr);
  EXPECT_TRUE(rig.player.module.empty());
  rig.sink.writes.clear();
  rig.m.TimerInterrupt();
  EXPECT_TRUE(rig.sink.writes.empty());
}

TEST_F(RadLoad, SizeZeroLoadsAtMost65535Bytes) {
  std::vector<uint8_t> bytes = Tune();
  bytes.resize(70000, 0);
  const std::string path = File("long.rad", bytes);
  Rig rig;
  rig.player.RadInstall(1);
  EXPECT_EQ(rig.player.RadLoadFile(path, 0, 0), RadPlayer::kAccepted);
  EXPECT_EQ(rig.player.ownedSize, 65535);
  EXPECT_EQ(rig.player.module.size(), 65535u);
  // From an offset, the rest of the file when it is below 65536 bytes.
  EXPECT_EQ(rig.player.RadLoadFile(path, 70000 - 1000, 0), RadPlayer::kRejected);
  EXPECT_EQ(rig.player.ownedSize, 1000);
  rig.player.RadRemove();
}

TEST_F(RadLoad, ANonModuleIsReadRejectedAndKeptUntilRemove) {
  const std::string path = File("notes.txt", std::vector<uint8_t>(300, 'a'));
  Rig rig;
  rig.player.RadInstall(1);
  EXPECT_EQ(rig.player.RadLoadFile(path, 0, 0), RadPlayer::kRejected);
  EXPECT_TRUE(rig.player.ownsBuffer);
  EXPECT_EQ(rig.sink.writes.size(), 214u + 3u);  // silent
  rig.m.TimerInterrupt();
  EXPECT_EQ(rig.sink.writes.size(), 214u + 3u);
  rig.player.RadRemove();
  EXPECT_FALSE(rig.player.ownsBuffer);
}

TEST_F(RadLoad, AReadOnlyFileLoads) {
  const std::string path = File("readonly.rad", Tune());
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Rig rig;
  rig.player.RadInstall(1);
  EXPECT_EQ(rig.player.RadLoadFile(path, 0, 0), RadPlayer::kAccepted);
  rig.player.RadRemove();
  // The file was never opened for writing: it is unchanged.
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> after{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(after, Tune());
}

TEST_F(RadLoad, ASecondLoadReplacesThePlayingBufferSafely) {
  const std::string a = File("a.rad", Tune());
  const std::string b = File("b.rad", rad::WriteModule(OnePattern(1, {{0, {Marker(9)}}})));
  Rig rig;
  rig.player.RadInstall(1);
  ASSERT_EQ(rig.player.RadLoadFile(a, 0, 0), RadPlayer::kAccepted);
  rig.m.TimerInterrupt();
  ASSERT_EQ(rig.player.RadLoadFile(b, 0, 0), RadPlayer::kAccepted);
  rig.sink.writes.clear();
  rig.m.TimerInterrupt();
  EXPECT_EQ(WritesAt(rig.sink.writes, 0), "43=36");
  rig.player.RadRemove();
}

}  // namespace
}  // namespace zl::testing
