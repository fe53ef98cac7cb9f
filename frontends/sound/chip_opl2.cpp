// The OPL2 emulator behind the engine's Chip interface.
#include <cmath>

#include "frontends/sound/chip.h"
#include "opl/opl2.h"

namespace zl::sound {

static_assert(opl::Opl2::kSampleRate == int(kChipRate));
static_assert(opl::Opl2::kChannels == kChipChannels);

namespace {

// Amplitude of an operator at total level TL (0.75 dB a step), in output
// units: an operator peaks at 4084.
constexpr std::array<uint16_t, 64> kLevelAmplitude = [] {
  std::array<uint16_t, 64> t{};
  // 10^(-0.75 TL / 20) by repeated multiplication with 10^(-0.0375).
  double a = 4084.0;
  for (int tl = 0; tl < 64; ++tl) {
    t[size_t(tl)] = uint16_t(a + 0.5);
    a *= 0.9172759353897796;
  }
  return t;
}();

class Opl2Chip final : public Chip {
 public:
  Opl2Chip() { chip_.Reset(); }
  void Write(uint8_t reg, uint8_t value) override { chip_.Write(reg, value); }
  uint8_t Status() override { return chip_.ReadStatus(); }
  void Generate(int16_t* out, size_t n) override { chip_.Generate(out, n); }

  // From the register shadows: a keyed channel sounds at its carrier's total
  // level (plus the modulator's in additive mode); a released one is silent.
  // The envelope's attack, decay and release are not followed.
  std::array<uint16_t, kChipChannels> ChannelAmplitudes() const override {
    std::array<uint16_t, kChipChannels> a{};
    for (int ch = 0; ch < kChipChannels; ++ch) {
      if (!(chip_.reg(uint8_t(0xB0 + ch)) & 0x20)) continue;
      auto level = [&](int op) {
        return kLevelAmplitude[chip_.reg(uint8_t(0x40 + opl::Opl2::kOperatorOffset[size_t(op)])) & 0x3F];
      };
      uint32_t v = level(opl::Opl2::CarrierOf(ch));
      if (chip_.reg(uint8_t(0xC0 + ch)) & 1) v += level(opl::Opl2::ModulatorOf(ch));
      a[size_t(ch)] = uint16_t(v);
    }
    return a;
  }

 private:
  opl::Opl2 chip_;
};

}  // namespace

std::unique_ptr<Chip> MakeOpl2Chip() { return std::make_unique<Opl2Chip>(); }

}  // namespace zl::sound
