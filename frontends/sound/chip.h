// What the sound engine needs of an FM chip: register writes in, samples out.
//
// The engine decides when (it brings the synthesis up to a write's sample
// position before applying it); the chip only counts samples. The OPL2
// emulator is adapted to this by MakeOpl2Chip(); tests use recording fakes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zl::sound {

// The chip's native rate: 14.31818 MHz / 288 = 49715.9 Hz, taken as 49716
// samples a second throughout.
inline constexpr uint32_t kChipRate = 49716;
inline constexpr int kChipChannels = 9;

class Chip {
 public:
  virtual ~Chip() = default;
  virtual void Write(uint8_t reg, uint8_t value) = 0;
  virtual uint8_t Status() = 0;
  virtual void Generate(int16_t* out, size_t n) = 0;
  // How loud each channel sounds now, in output units (0 .. 8168 for an OPL2
  // channel with both operators at full level); for a meter, not for mixing.
  // Called on the rendering thread, between Generate calls.
  virtual std::array<uint16_t, kChipChannels> ChannelAmplitudes() = 0;
};

// The project's OPL2 emulator, freshly reset.
std::unique_ptr<Chip> MakeOpl2Chip();

}  // namespace zl::sound
