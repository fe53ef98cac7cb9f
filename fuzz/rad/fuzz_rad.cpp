// Fuzz target: arbitrary bytes as a RAD module, started and played for a few
// thousand ticks. The player must accept or reject it, never read outside it,
// never loop and never crash.
//
// Input that does not begin with "RAD " is played after a valid 17-byte
// signature and version, so the fuzzer spends its time on the structure
// rather than on finding the magic bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "machine/machine.h"
#include "machine/virtual_host.h"
#include "music/rad_player.h"

namespace {

// Keeps the writes observable so they are not optimised away.
class SumSink final : public zl::OplSink {
 public:
  void OplWrite(uint8_t reg, uint8_t value) override { sum = sum * 31 + (uint32_t(reg) << 8 | value); }
  uint32_t sum = 0;
};

constexpr int kTicks = 3000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zl::VirtualHost host;
  static zl::Machine machine(host);
  SumSink sink;
  machine.opl.Attach(&sink);

  // An exactly sized heap copy, so that any read past the end is caught.
  static constexpr char kHead[] = "RAD by REALiTY!!\x10";
  const bool raw = size >= 4 && std::memcmp(data, kHead, 4) == 0;
  const size_t prefix = raw ? 0 : 17;
  const size_t total = prefix + size;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[total == 0 ? 1 : total]);
  std::memcpy(bytes.get(), kHead, prefix);
  if (size) std::memcpy(bytes.get() + prefix, data, size);

  {
    zl::RadPlayer player(machine);
    if (player.RadInitModule({bytes.get(), total}) == 0) {
      for (int i = 0; i < kTicks; ++i) player.RadTick();
    }
    // Starting a second module over the first exercises the carried-over
    // channel state.
    if (total > 32 && player.RadInitModule({bytes.get(), total / 2 + 16}) == 0) {
      for (int i = 0; i < kTicks / 3; ++i) player.RadTick();
    }
  }
  machine.opl.Attach(nullptr);
  return 0;
}
