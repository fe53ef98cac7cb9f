// The OPL2 emulator behind the engine's Chip interface.
#include <cmath>

#include "frontends/sound/chip.h"
#include "opl/opl2.h"

namespace zl::sound {

static_assert(opl::Opl2::kSampleRate == int(kChipRate));
static_assert(opl::Opl2::kChannels == kChipChannels);

namespace {

using opl::Opl2;

// Amplitude of an operator at an attenuation of `units` (0.1875 dB each, 511
// silent), in output units: an operator peaks at 4084. Tabulated once from
// 4084 * 10^(-units * 0.1875 / 20).
const std::array<uint16_t, 512>& AmplitudeTable() {
  static const std::array<uint16_t, 512> table = [] {
    std::array<uint16_t, 512> t{};
    for (int u = 0; u < 511; ++u) t[size_t(u)] = uint16_t(4084.0 * std::pow(10.0, -u * 0.1875 / 20.0) + 0.5);
    t[511] = 0;
    return t;
  }();
  return table;
}

}  // namespace

// The carrier's amplitude at its whole attenuation (envelope, total level,
// key scaling, tremolo) as the chip holds it now, plus the modulator's in
// additive mode, where it is heard too. Rhythm-mode drums are not told
// apart from the channels they use.
std::array<uint16_t, kChipChannels> Opl2ChannelAmplitudes(const Opl2& chip) {
  const auto& amp = AmplitudeTable();
  std::array<uint16_t, kChipChannels> a{};
  for (int ch = 0; ch < kChipChannels; ++ch) {
    uint32_t v = amp[chip.attenuation(Opl2::CarrierOf(ch))];
    if (chip.reg(uint8_t(0xC0 + ch)) & 1) v += amp[chip.attenuation(Opl2::ModulatorOf(ch))];
    a[size_t(ch)] = uint16_t(v);
  }
  return a;
}

namespace {

class Opl2Chip final : public Chip {
 public:
  Opl2Chip() { chip_.Reset(); }

  void Write(uint8_t reg, uint8_t value) override { chip_.Write(reg, value); }
  uint8_t Status() override { return chip_.ReadStatus(); }
  void Generate(int16_t* out, size_t n) override { chip_.Generate(out, n); }

  std::array<uint16_t, kChipChannels> ChannelAmplitudes() override { return Opl2ChannelAmplitudes(chip_); }

 private:
  Opl2 chip_;
};

}  // namespace

std::unique_ptr<Chip> MakeOpl2Chip() { return std::make_unique<Opl2Chip>(); }

}  // namespace zl::sound
