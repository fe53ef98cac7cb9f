#include "opl/meter.h"

#include <cmath>
#include <cstddef>

namespace zl::opl {

namespace {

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

std::array<uint16_t, Opl2::kChannels> ChannelAmplitudes(const Opl2& chip) {
  const auto& amp = AmplitudeTable();
  std::array<uint16_t, Opl2::kChannels> a{};
  for (int ch = 0; ch < Opl2::kChannels; ++ch) {
    uint32_t v = amp[chip.attenuation(Opl2::CarrierOf(ch))];
    if (chip.reg(uint8_t(0xC0 + ch)) & 1) v += amp[chip.attenuation(Opl2::ModulatorOf(ch))];
    a[size_t(ch)] = uint16_t(v);
  }
  return a;
}

}  // namespace zl::opl
