// How loud each channel of an OPL2 sounds now, for a level meter.
#pragma once

#include <array>
#include <cstdint>

#include "opl/opl2.h"

namespace zl::opl {

// In output units (0 .. 8168 for a channel with both operators at full
// level): the carrier's amplitude at its whole attenuation (envelope, total
// level, key scaling, tremolo) as the chip holds it now, plus the
// modulator's in additive mode, where it is heard too. Rhythm-mode drums are
// not told apart from the channels they use. For a meter, not for mixing.
std::array<uint16_t, Opl2::kChannels> ChannelAmplitudes(const Opl2& chip);

}  // namespace zl::opl
