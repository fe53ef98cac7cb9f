// The engine's clock: where ticks and register writes land in the chip
// stream, seen through a chip that records the sample position of each write.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <mutex>
#include <thread>
#include <vector>

#include "frontends/sound/engine.h"
#include "frontends/sound/offline.h"

namespace zl::sound {
namespace {

struct Logged {
  uint64_t at;
  uint8_t reg;
  uint8_t value;
  bool operator==(const Logged&) const = default;
  friend void PrintTo(const Logged& w, std::ostream* os) {
    *os << "{" << w.at << ", " << std::hex << "0x" << int(w.reg) << ", 0x" << int(w.value) << std::dec << "}";
  }
};

// Counts samples; records each write with the number of samples generated
// before it. Outputs a constant so the stream has something in it.
class RecordingChip final : public Chip {
 public:
  explicit RecordingChip(std::shared_ptr<std::vector<Logged>> log) : log_(std::move(log)) {}
  void Write(uint8_t reg, uint8_t value) override { log_->push_back({pos_, reg, value}); }
  uint8_t Status() override { return 0; }
  void Generate(int16_t* out, size_t n) override {
    for (size_t i = 0; i < n; ++i) out[i] = 100;
    pos_ += n;
  }
  std::array<uint16_t, kChipChannels> ChannelAmplitudes() override { return {}; }

 private:
  std::shared_ptr<std::vector<Logged>> log_;
  uint64_t pos_ = 0;
};

// A machine whose timer interrupt writes register 0x01 with the tick's number
// and, once `engine` is set, notes the stream position it ran at.
struct TickingMachine {
  OfflineHost host;
  Machine m{host};
  int ticks = 0;
  const Engine* engine = nullptr;
  std::vector<uint64_t> ranAt;
  TickingMachine() {
    m.timerVector = [this] {
      if (engine) ranAt.push_back(engine->chipPosition());
      m.opl.Write(0x01, uint8_t(++ticks));
    };
  }
  void SetDivisor(uint16_t d) {
    m.pit.Control(0x36);
    m.pit.Counter0(uint8_t(d & 0xFF));
    m.pit.Counter0(uint8_t(d >> 8));
  }
};

std::vector<uint64_t> TickPositions(const std::vector<Logged>& log) {
  std::vector<uint64_t> at;
  for (const auto& w : log)
    if (w.reg == 0x01) at.push_back(w.at);
  return at;
}

TEST(EngineClock, Fixed50TicksLandOnTheRenderScheduleWhateverTheBlockSizes) {
  // Tick k runs at floor((k - 1) * 49716 / 50); a write made before the
  // first Render lands at 0. Each tick's write lands on the tick's sample,
  // except tick 1's: the start-up write holds the bus for 7/5 sample, so it
  // follows at sample 2.
  std::vector<uint64_t> expected;
  for (uint64_t k = 1; k <= 120; ++k) expected.push_back((k - 1) * 49716 / 50);
  std::vector<uint64_t> expectedWrites = expected;
  expectedWrites[0] = 2;
  for (const std::vector<size_t>& blocks : {std::vector<size_t>{4096}, {1}, {37, 994, 995, 7}, {64, 63, 65}}) {
    TickingMachine t;
    auto log = std::make_shared<std::vector<Logged>>();
    OfflineRenderer r(t.m, kChipRate, std::make_unique<RecordingChip>(log));
    t.engine = &r.engine();
    t.m.opl.Write(0xB0, 0x20);  // a start-up write
    std::vector<int16_t> buf(4096);
    uint64_t done = 0;
    const uint64_t total = 119 * 49716 / 50 + 1;  // up to and including tick 120's sample
    for (size_t i = 0; done < total; ++i) {
      const size_t n = std::min<uint64_t>(blocks[i % blocks.size()], total - done);
      r.Render(buf.data(), n);
      done += n;
    }
    ASSERT_FALSE(log->empty());
    EXPECT_EQ(log->front(), (Logged{0, 0xB0, 0x20})) << "start-up write before tick 1";
    EXPECT_EQ(t.ranAt, expected) << "block pattern starting " << blocks[0];
    EXPECT_EQ(TickPositions(*log), expectedWrites) << "block pattern starting " << blocks[0];
  }
}

// A machine whose timer interrupt makes `perTick` writes to register 0xA0,
// numbered on across ticks, as a tick that starts a note does (key-off,
// instrument, frequency, key-on: 14 writes).
struct BurstMachine {
  OfflineHost host;
  Machine m{host};
  int perTick = 0;
  int written = 0;
  explicit BurstMachine(int n) : perTick(n) {
    m.timerVector = [this] {
      for (int i = 0; i < perTick; ++i) m.opl.Write(0xA0, uint8_t(written++));
    };
  }
};

TEST(EngineBus, ATicksWritesFollowOneAnotherAtTheBusTimeOfAWrite) {
  // Write i of a tick at sample p is applied before sample p + ceil(i * 7/5),
  // whatever the block sizes: the first on the tick's own sample, and no two
  // on the same sample.
  const std::vector<uint64_t> offsets = {0, 2, 3, 5, 6, 7, 9, 10, 12, 13, 14, 16, 17, 19};
  for (const std::vector<size_t>& blocks : {std::vector<size_t>{4096}, {1}, {3, 5}, {993, 2, 18, 1}}) {
    BurstMachine b(int(offsets.size()));
    auto log = std::make_shared<std::vector<Logged>>();
    OfflineRenderer r(b.m, kChipRate, std::make_unique<RecordingChip>(log));
    std::vector<int16_t> buf(4096);
    uint64_t done = 0;
    for (size_t i = 0; done < 2500; ++i) {  // ticks at 0, 994, 1988
      const size_t n = std::min<uint64_t>(blocks[i % blocks.size()], 2500 - done);
      r.Render(buf.data(), n);
      done += n;
    }
    ASSERT_EQ(log->size(), 3 * offsets.size()) << "block pattern starting " << blocks[0];
    for (size_t k = 0; k < 3; ++k) {
      for (size_t i = 0; i < offsets.size(); ++i) {
        const Logged& w = (*log)[k * offsets.size() + i];
        EXPECT_EQ(w, (Logged{k * 49716 / 50 + offsets[i], 0xA0, uint8_t(k * offsets.size() + i)}))
            << "tick " << k + 1 << " write " << i << ", block pattern starting " << blocks[0];
      }
    }
  }
}

TEST(EngineBus, ProgramWritesStillOnTheBusDelayTheTicksWritesInOrder) {
  // Ten program writes taken at sample 990 hold the bus until 1004 (fifths:
  // 4950 + 10 * 7 = 5020); tick 2 still runs at 994, and its writes queue
  // behind them.
  BurstMachine b(3);
  auto log = std::make_shared<std::vector<Logged>>();
  OfflineRenderer r(b.m, kChipRate, std::make_unique<RecordingChip>(log));
  std::vector<int16_t> buf(990);
  r.Render(buf.data(), 990);  // tick 1 at 0: writes 0, 1, 2
  for (int i = 0; i < 10; ++i) b.m.opl.Write(0x40, uint8_t(i));
  r.Render(buf.data(), 30);
  const std::vector<Logged> expected = {
      {0, 0xA0, 0},     {2, 0xA0, 1},     {3, 0xA0, 2},     {990, 0x40, 0},   {992, 0x40, 1},
      {993, 0x40, 2},   {995, 0x40, 3},   {996, 0x40, 4},   {997, 0x40, 5},   {999, 0x40, 6},
      {1000, 0x40, 7},  {1002, 0x40, 8},  {1003, 0x40, 9},  {1004, 0xA0, 3},  {1006, 0xA0, 4},
      {1007, 0xA0, 5}};
  EXPECT_EQ(*log, expected);
  EXPECT_EQ(r.engine().ticks(), 2u);
}

TEST(EngineBus, WithoutOutputWritesReachTheChipInOrderAtOnce) {
  // The clock thread's path: no samples, so no bus time; each tick hands
  // over everything queued, the program's writes first.
  BurstMachine b(4);
  auto log = std::make_shared<std::vector<Logged>>();
  std::recursive_mutex lock;
  Engine e(b.m, std::make_unique<RecordingChip>(log), &lock, EngineConfig{});
  b.m.opl.Attach(&e);
  b.m.opl.Write(0x40, 0x11);
  e.TickWithoutOutput();
  ASSERT_EQ(log->size(), 5u);
  e.TickWithoutOutput();
  std::vector<Logged> expected = {{0, 0x40, 0x11}};
  for (int i = 0; i < 8; ++i) expected.push_back({0, 0xA0, uint8_t(i)});
  EXPECT_EQ(*log, expected);
  EXPECT_EQ(e.chipPosition(), 0u);
  b.m.opl.Attach(nullptr);
}

TEST(EngineClock, FollowsThePitRateAndItsChanges) {
  TickingMachine t;
  auto log = std::make_shared<std::vector<Logged>>();
  std::recursive_mutex lock;
  Engine e(t.m, std::make_unique<RecordingChip>(log), &lock, EngineConfig{});
  t.m.opl.Attach(&e);
  std::vector<int16_t> buf(100);
  auto renderTo = [&](uint64_t pos) {
    while (e.chipPosition() < pos) e.Render(buf.data(), buf.size());
  };
  // Standard divisor: 1193182 / 65536 (about 18.2065) ticks a second, the
  // first one period after the start: samples 2730, 5461, 8191 ...
  auto standard = [](uint64_t j) { return j * 49716 * 65536 / 1193182; };
  renderTo(7001);  // stops at 7100, 1639 samples after tick 2
  EXPECT_EQ(TickPositions(*log), (std::vector<uint64_t>{2730, 5461}));

  // The player's divisor, loaded more than a new period after the last tick:
  // the overdue tick runs at once, then every 49716 / 50 from it.
  t.SetDivisor(23861);
  renderTo(7100 + 3 * 49716 / 50 + 1);
  auto at = TickPositions(*log);
  ASSERT_EQ(at.size(), 6u);
  EXPECT_EQ(std::vector<uint64_t>(at.begin() + 2, at.end()),
            (std::vector<uint64_t>{7100, 7100 + 49716 / 50, 7100 + 2 * 49716 / 50, 7100 + 3 * 49716 / 50}));

  // Back to the standard divisor within a period: the next tick comes one
  // new period after the last.
  t.SetDivisor(0);
  renderTo(at.back() + standard(1) + 1);
  at = TickPositions(*log);
  ASSERT_EQ(at.size(), 7u);
  EXPECT_EQ(at[6], at[5] + standard(1));
  t.m.opl.Attach(nullptr);
}

TEST(EngineClock, ProgramWritesLandAtTheStreamPositionInOrderWithTicks) {
  TickingMachine t;
  auto log = std::make_shared<std::vector<Logged>>();
  OfflineRenderer r(t.m, kChipRate, std::make_unique<RecordingChip>(log));
  std::vector<int16_t> buf(1000);
  r.Render(buf.data(), 1000);  // tick 1 at 0, tick 2 at 994
  t.m.opl.Write(0x40, 0x3F);   // between buffers: lands at 1000
  t.m.opl.Write(0x41, 0x3F);   // one write time (7/5 sample) later: 1002
  r.Render(buf.data(), 1000);  // tick 3 at 1988
  const std::vector<Logged> expected = {
      {0, 0x01, 1}, {994, 0x01, 2}, {1000, 0x40, 0x3F}, {1002, 0x41, 0x3F}, {1988, 0x01, 3}};
  EXPECT_EQ(*log, expected);
}

TEST(EngineClock, WritesFromAnotherThreadUnderTheLockAreNeitherLostNorReordered) {
  // The program thread writes a numbered sequence under the interrupt lock
  // while the "audio thread" renders and ticks; every write must reach the
  // chip once, in order, interleaved with the ticks' own writes.
  TickingMachine t;
  auto log = std::make_shared<std::vector<Logged>>();
  std::recursive_mutex lock;
  Engine e(t.m, std::make_unique<RecordingChip>(log), &lock, EngineConfig{});
  t.m.opl.Attach(&e);
  t.SetDivisor(2000);  // about 600 ticks a second of stream
  constexpr int kWrites = 20000;
  std::thread program([&] {
    for (int i = 0; i < kWrites; ++i) {
      std::lock_guard<std::recursive_mutex> g(lock);
      t.m.opl.Write(0xA0, uint8_t(i));
    }
  });
  std::vector<int16_t> buf(256);
  bool done = false;
  while (!done) {
    e.Render(buf.data(), buf.size());
    std::lock_guard<std::recursive_mutex> g(lock);
    done = std::count_if(log->begin(), log->end(), [](const Logged& w) { return w.reg == 0xA0; }) == kWrites;
    if (!done && e.chipPosition() > 100'000'000) break;
  }
  program.join();
  e.Render(buf.data(), buf.size());
  int next = 0;
  int ticks = 0;
  for (size_t i = 0; i < log->size(); ++i) {
    const Logged& w = (*log)[i];
    // Each write takes the bus for 7/5 sample: never two on one sample.
    if (i > 0) {
      EXPECT_GT(w.at, (*log)[i - 1].at) << "write " << i;
    }
    if (w.reg == 0xA0) {
      ASSERT_EQ(w.value, uint8_t(next)) << "write " << next;
      ++next;
    } else {
      EXPECT_EQ(w.value, uint8_t(++ticks));
    }
  }
  EXPECT_EQ(next, kWrites);
  t.m.opl.Attach(nullptr);
}

}  // namespace
}  // namespace zl::sound
