// The threaded host with a program on a thread of its own, as the window and
// terminal front ends run it; this test plays the front end.
#include "frontends/threaded/threaded_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "frontends/common/keyscript.h"
#include "frontends/threaded/program_thread.h"
#include "frontends/threaded/script_feeder.h"

namespace zl {
namespace {

struct Rig {
  ThreadedHost host;
  Machine m{host};
  Rig() { host.Attach(m); }
};

TEST(ThreadedHost, KeysTypedDuringASleepWaitInTheBuffer) {
  Rig r;
  std::atomic<bool> slept{false};
  std::vector<uint16_t> got;
  uint8_t port60 = 0;
  ProgramThread t(r.host, r.m, [&](Machine& m) {
    m.host().SleepMs(150);
    slept = true;
    // Both keys came during the sleep and wait in order; the port shows
    // the last thing the keyboard sent, the release of the second.
    while (m.keyboard.Size() < 2) m.host().WaitForKey();
    port60 = m.keyboard.Port60();
    while (!m.keyboard.Empty()) got.push_back(m.keyboard.Pop().word());
    return 7;
  }, nullptr);
  r.host.QueueKey(KeyWord{0, 0x50}, 0x50);
  r.host.QueueKey(KeyWord{'a', 0x1E}, 0x1E);
  r.host.QueueRelease(0x1E);
  t.Join();
  EXPECT_TRUE(slept);
  EXPECT_EQ(t.outcome().code, 7);
  EXPECT_EQ(got, (std::vector<uint16_t>{0x5000, 0x1E61}));
  EXPECT_EQ(port60, 0x9E);
}

TEST(ThreadedHost, ExitRequestEndsABlockedWaitAndRunsTheHooks) {
  Rig r;
  std::atomic<bool> hookRan{false};
  ProgramThread t(r.host, r.m, [&](Machine& m) {
    m.exitHook = [&] { hookRan = true; };
    for (;;) m.host().WaitForKey(), m.keyboard.Flush();
    return 0;
  }, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  r.host.RequestExit(128 + 15);
  t.Join();
  EXPECT_EQ(t.outcome().code, 143);
  EXPECT_TRUE(hookRan);
}

TEST(ThreadedHost, UserBreakQueuesZeroAndCallsTheVector) {
  Rig r;
  std::atomic<bool> vector{false};
  uint16_t word = 0xFFFF;
  ProgramThread t(r.host, r.m, [&](Machine& m) {
    m.ctrlBreakVector = [&] { vector = true; };
    m.host().WaitForKey();
    word = m.keyboard.Pop().word();
    return 0;
  }, nullptr);
  r.host.QueueBreak();
  t.Join();
  EXPECT_TRUE(vector);
  EXPECT_EQ(word, 0x0000);
}

TEST(ThreadedHost, RetraceWaitsEndAtFrameBoundaries) {
  Rig r;
  std::vector<uint64_t> frames;
  bool activeAfterStart = false;
  ProgramThread t(r.host, r.m, [&](Machine& m) {
    auto& h = static_cast<ThreadedHost&>(m.host());
    for (int i = 0; i < 5; ++i) {
      m.host().WaitRetrace(false);
      m.host().WaitRetrace(true);
      frames.push_back(h.FrameAt(ThreadedHost::Clock::now()));
    }
    m.host().WaitRetrace(true);
    activeAfterStart = true;  // returns at once while the retrace lasts, or at the next one
    return 0;
  }, nullptr);
  t.Join();
  ASSERT_EQ(frames.size(), 5u);
  // One retrace each: consecutive frames (a thread that wakes late may see a
  // later frame, never the same one twice).
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i], frames[i - 1]);
  EXPECT_TRUE(activeAfterStart);
}

TEST(ThreadedHost, PublishesTheStateTheProgramWaitsIn) {
  Rig r;
  std::mutex mu;
  std::condition_variable cv;
  int published = 0;
  r.host.SetPublishListener([&] {
    std::lock_guard lock(mu);
    ++published;
    cv.notify_all();
  });
  ProgramThread t(r.host, r.m, [&](Machine& m) {
    m.page.SetCell(0, TextCell{'Z', 0x1F});
    m.host().WaitForKey();  // blocks: the frame is published with the Z
    return 0;
  }, nullptr);
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return published > 0; });
  }
  DisplaySnapshot s;
  uint64_t seen = 0;
  ASSERT_TRUE(r.host.TakeSnapshot(s, seen));
  EXPECT_EQ(s.page.Cell(0), (TextCell{'Z', 0x1F}));
  EXPECT_FALSE(r.host.TakeSnapshot(s, seen));  // nothing newer
  r.host.QueueKey(KeyWord{13, 0x1C}, 0x1C);
  t.Join();
}

TEST(ThreadedHost, KeyScriptFeedsOnDemandAndHoldsAtThePort) {
  Rig r;
  FrontendConfig config;
  config.keys = std::make_shared<const KeyScript>(ParseKeyScript("{hold Down 200}x"));
  auto feeder = MakeScriptFeeder(config, r.host);
  r.host.SetFeeder(feeder.get());
  std::vector<uint8_t> port;
  std::vector<uint16_t> words;
  ProgramThread t(r.host, r.m, [&](Machine& m) {
    m.host().WaitForKey();
    words.push_back(m.keyboard.Pop().word());
    port.push_back(m.keyboard.Port60());  // held: the make code
    m.host().PollInput();                  // held: the script waits, nothing new
    EXPECT_TRUE(m.keyboard.Empty());
    m.host().SleepMs(250);
    port.push_back(m.keyboard.Port60());  // released during the sleep
    m.host().WaitForKey();
    words.push_back(m.keyboard.Pop().word());
    return 0;
  }, nullptr);
  t.Join();
  EXPECT_EQ(words, (std::vector<uint16_t>{0x5000, 0x2D78}));
  EXPECT_EQ(port, (std::vector<uint8_t>{0x50, 0xD0}));
}

TEST(ThreadedHost, PausedTheProgramAndItsClockStand) {
  Rig r;
  std::atomic<bool> slept{false};
  uint64_t before = 0, after = 0;
  ProgramThread t(r.host, r.m, [&](Machine& m) {
    before = m.host().NowUs();
    m.host().SleepMs(100);
    after = m.host().NowUs();
    slept = true;
    return 0;
  }, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  r.host.SetPaused(true);
  const uint64_t frozen = r.host.NowUs();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  // Past the sleep's end in real time, but the program's clock stood.
  EXPECT_FALSE(slept);
  EXPECT_EQ(r.host.NowUs(), frozen);
  r.host.SetPaused(false);
  t.Join();
  EXPECT_TRUE(slept);
  // The sleep took its 100 ms of machine time, not the 250 ms of the pause.
  EXPECT_GE(after - before, 100'000u);
  EXPECT_LT(after - before, 240'000u);
}

TEST(ThreadedHost, PausedAProgramToldToEndEndsAndItsHooksRun) {
  Rig r;
  std::atomic<bool> hookSlept{false};
  ProgramThread t(r.host, r.m, [&](Machine& m) {
    m.exitHook = [&] {
      m.host().SleepMs(30);  // a hook that waits (a timer shut-down, say)
      hookSlept = true;
    };
    for (;;) m.host().WaitForKey(), m.keyboard.Flush();
    return 0;
  }, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  r.host.SetPaused(true);
  r.host.RequestExit(128 + 1);
  t.Join();
  EXPECT_EQ(t.outcome().code, 129);
  EXPECT_TRUE(hookSlept);
  r.host.SetPaused(false);
}

TEST(ThreadedHost, PausedKeysAlreadyQueuedWait) {
  Rig r;
  std::atomic<bool> got{false};
  ProgramThread t(r.host, r.m, [&](Machine& m) {
    while (m.keyboard.Empty()) m.host().WaitForKey();
    got = true;
    return 0;
  }, nullptr);
  r.host.SetPaused(true);
  r.host.QueueKey(KeyWord{'a', 0x1E}, 0x1E);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(got);
  r.host.SetPaused(false);
  t.Join();
  EXPECT_TRUE(got);
}

TEST(ThreadedHost, HeldKeyLastsItsFramesThenReleases) {
  Rig r;
  int steps = 0;
  size_t words = 0;
  uint8_t after = 0;
  std::atomic<bool> ready{false};
  ProgramThread t(r.host, r.m, [&](Machine& m) {
    ready = true;
    while (m.keyboard.Empty()) m.host().WaitForKey();
    words = m.keyboard.Size();
    // The file view's held-key loop: a step a frame while port 0x60 shows
    // the key.
    for (;;) {
      m.host().PollInput();
      if (m.keyboard.Port60() != 0x50) break;
      m.keyboard.Flush();
      m.host().WaitRetrace(false);
      m.host().WaitRetrace(true);
      ++steps;
    }
    after = m.keyboard.Port60();
    return 0;
  }, nullptr);
  while (!ready) std::this_thread::yield();
  r.host.QueueHeldKey(KeyWord{0, 0x50}, 0x50, 3, 6);
  t.Join();
  EXPECT_EQ(words, 3u);
  EXPECT_EQ(steps, 6);
  EXPECT_EQ(after, 0xD0);
}

TEST(ThreadedHost, HeldKeyEndsWhenTheProgramWaitsWithNothingQueued) {
  Rig r;
  std::vector<uint16_t> keys;
  uint8_t port = 0;
  ProgramThread t(r.host, r.m, [&](Machine& m) {
    // The menu: it takes the three words one by one, then waits again.
    while (keys.size() < 3) {
      m.host().WaitForKey();
      keys.push_back(m.keyboard.Pop().word());
    }
    port = m.keyboard.Port60();
    m.host().WaitForKey();  // nothing queued: the hold is over
    port = uint8_t(port << 4 | (m.keyboard.Port60() >> 4));
    m.keyboard.Flush();
    return 0;
  }, nullptr);
  r.host.QueueHeldKey(KeyWord{0, 0x48}, 0x48, 3, 6);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  r.host.QueueKey(KeyWord{'q', 0x10}, 0);
  t.Join();
  EXPECT_EQ(keys, (std::vector<uint16_t>{0x4800, 0x4800, 0x4800}));
  EXPECT_EQ(port, 0x8C);  // 0x48 while taking them, then 0xC8
}

TEST(ThreadedHost, ClicksGoToTheProgramsMouseHandlerOnItsThread) {
  Rig r;
  std::thread::id handlerThread, programThread;
  std::vector<std::pair<int, int>> clicks;
  ProgramThread t(r.host, r.m, [&](Machine& m) {
    programThread = std::this_thread::get_id();
    m.mouseHandler = [&](const MouseClick& c) {
      handlerThread = std::this_thread::get_id();
      clicks.emplace_back(c.row, c.clicks);
      m.keyboard.Push(KeyWord{13, 0x1C});
    };
    m.host().WaitForKey();
    return m.keyboard.Pop().word() == 0x1C0D ? 0 : 1;
  }, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  r.host.QueueClick(MouseClick{4, 19, 2});
  t.Join();
  EXPECT_EQ(t.outcome().code, 0);
  EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{19, 2}}));
  EXPECT_EQ(handlerThread, programThread);
}

TEST(ThreadedHost, StatusIsPublishedWithTheFrame) {
  Rig r;
  ProgramThread t(r.host, r.m, [&](Machine& m) {
    m.status.title = "LONG_NAME.ANS";
    m.status.keys = {{"Tab", "details"}};
    m.host().WaitRetrace(false);
    m.host().WaitRetrace(true);
    m.host().SleepMs(30);
    return 0;
  }, nullptr);
  t.Join();
  const ProgramStatus s = r.host.TakeStatus();
  EXPECT_EQ(s.title, "LONG_NAME.ANS");
  EXPECT_EQ(s.keys, (std::vector<KeyHelp>{{"Tab", "details"}}));
}

}  // namespace
}  // namespace zl
