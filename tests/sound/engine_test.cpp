// The engine's clock: where ticks and register writes land in the chip
// stream, seen through a chip that records the sample position of each write.
#include <gtest/gtest.h>

#include <memory>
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

// A machine whose timer interrupt writes register 0x01 with the tick's number.
struct TickingMachine {
  OfflineHost host;
  Machine m{host};
  int ticks = 0;
  TickingMachine() {
    m.timerVector = [this] { m.opl.Write(0x01, uint8_t(++ticks)); };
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
  // Tick k at floor((k - 1) * 49716 / 50); writes before the first Render at 0.
  std::vector<uint64_t> expected;
  for (uint64_t k = 1; k <= 120; ++k) expected.push_back((k - 1) * 49716 / 50);
  for (const std::vector<size_t>& blocks : {std::vector<size_t>{4096}, {1}, {37, 994, 995, 7}, {64, 63, 65}}) {
    TickingMachine t;
    auto log = std::make_shared<std::vector<Logged>>();
    OfflineRenderer r(t.m, kChipRate, std::make_unique<RecordingChip>(log));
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
    EXPECT_EQ(TickPositions(*log), expected) << "block pattern starting " << blocks[0];
  }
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
  // Standard divisor: 1193080 / 65536 = 18 ticks a second, the first one
  // period after the start.
  const uint64_t p18 = 49716 / 18;
  renderTo(2 * p18 + 1500);  // stops at 7100, 1576 samples after tick 2
  EXPECT_EQ(TickPositions(*log), (std::vector<uint64_t>{p18, 2 * p18}));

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
  renderTo(at.back() + p18 + 1);
  at = TickPositions(*log);
  ASSERT_EQ(at.size(), 7u);
  EXPECT_EQ(at[6], at[5] + p18);
  t.m.opl.Attach(nullptr);
}

TEST(EngineClock, ProgramWritesLandAtTheStreamPositionInOrderWithTicks) {
  TickingMachine t;
  auto log = std::make_shared<std::vector<Logged>>();
  OfflineRenderer r(t.m, kChipRate, std::make_unique<RecordingChip>(log));
  std::vector<int16_t> buf(1000);
  r.Render(buf.data(), 1000);  // tick 1 at 0, tick 2 at 994
  t.m.opl.Write(0x40, 0x3F);   // between buffers: lands at 1000
  t.m.opl.Write(0x41, 0x3F);
  r.Render(buf.data(), 1000);  // tick 3 at 1988
  const std::vector<Logged> expected = {
      {0, 0x01, 1}, {994, 0x01, 2}, {1000, 0x40, 0x3F}, {1000, 0x41, 0x3F}, {1988, 0x01, 3}};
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
  uint64_t lastAt = 0;
  int ticks = 0;
  for (const auto& w : *log) {
    EXPECT_GE(w.at, lastAt);
    lastAt = w.at;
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
