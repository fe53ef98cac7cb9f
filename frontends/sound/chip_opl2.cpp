// The OPL2 emulator behind the engine's Chip interface.
#include "frontends/sound/chip.h"
#include "opl/meter.h"
#include "opl/opl2.h"

namespace zl::sound {

// The engine computes tick positions and sizes its meter arrays from the chip.h constants, so a
// mismatch must stop the build.
static_assert(opl::Opl2::kSampleRate == int(kChipRate));
static_assert(opl::Opl2::kChannels == kChipChannels);

namespace {

using opl::Opl2;

class Opl2Chip final : public Chip {
 public:
  Opl2Chip() { chip_.Reset(); }

  void Write(uint8_t reg, uint8_t value) override { chip_.Write(reg, value); }
  uint8_t Status() override { return chip_.ReadStatus(); }
  void Generate(int16_t* out, size_t n) override { chip_.Generate(out, n); }

  // The opl:: qualifier is needed: unqualified, the name would find this member, which takes no
  // argument.
  std::array<uint16_t, kChipChannels> ChannelAmplitudes() override { return opl::ChannelAmplitudes(chip_); }

 private:
  Opl2 chip_;
};

}  // namespace

std::unique_ptr<Chip> MakeOpl2Chip() { return std::make_unique<Opl2Chip>(); }

}  // namespace zl::sound
