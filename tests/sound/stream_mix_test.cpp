// A music stream attached to the machine is mixed into the engine's output:
// at the chip's rate before the conversion, at the output rate after it,
// stereo as the mean of its two sides; detached, it is heard no more.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "frontends/sound/engine.h"
#include "frontends/sound/offline.h"

namespace zl::sound {
namespace {

// A constant level, and a count of the frames it was asked for at each rate.
class LevelStream final : public MusicStream {
 public:
  LevelStream(int channels, uint32_t rate, std::vector<int16_t> frame)
      : channels_(channels), rate_(rate), frame_(std::move(frame)) {}
  int channels() const override { return channels_; }
  uint32_t fixedRate() const override { return rate_; }
  void Render(int16_t* out, size_t frames, uint32_t rate) override {
    askedRate = rate;
    for (size_t i = 0; i < frames; ++i) {
      for (int c = 0; c < channels_; ++c) out[i * size_t(channels_) + size_t(c)] = frame_[size_t(c)];
    }
  }
  std::array<uint8_t, 9> Levels() override { return {}; }
  uint32_t askedRate = 0;

 private:
  int channels_;
  uint32_t rate_;
  std::vector<int16_t> frame_;
};

TEST(StreamMix, StreamsAreMixedAtTheirRateUntilDetached) {
  const struct {
    const char* name;
    int channels;
    uint32_t streamRate;
    uint32_t outputRate;
    std::vector<int16_t> frame;
    int16_t heard;
  } cases[] = {
      {"stereo at the output rate", 2, 0, 48000, {1000, 3000}, 2000},
      {"mono at the chip rate", 1, kChipRate, kChipRate, {1500}, 1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OfflineHost host;
    Machine m(host);
    Engine engine(m, MakeOpl2Chip(), nullptr, EngineConfig{.outputRate = c.outputRate, .ticks = TickSchedule::Fixed50});
    auto stream = std::make_shared<LevelStream>(c.channels, c.streamRate, c.frame);
    m.stream.Attach(stream);
    std::vector<int16_t> out(2000);
    engine.Render(out.data(), out.size());
    EXPECT_EQ(stream->askedRate, c.streamRate ? c.streamRate : c.outputRate);
    EXPECT_EQ(out[1000], c.heard);
    m.stream.Attach(nullptr);
    // The chip's rate goes through the converter, which looks ahead: let
    // what it holds pass before listening for silence.
    engine.Render(out.data(), out.size());
    engine.Render(out.data(), out.size());
    EXPECT_EQ(out[1000], 0);
    EXPECT_EQ(stream.use_count(), 1) << "the engine keeps no reference after its buffer";
  }
}

}  // namespace
}  // namespace zl::sound
