#include "music/rad_pass.h"

#include <unordered_map>

#include "machine/machine.h"
#include "machine/virtual_host.h"
#include "music/rad_player.h"

namespace zl {

std::optional<RadPass> FindRadPass(std::span<const uint8_t> module, uint32_t maxTicks) {
  VirtualHost host;
  Machine m(host);
  RadPlayer player(m);
  if (player.RadInitModule(module) != RadPlayer::kAccepted) return std::nullopt;
  // Key: order position, line and speed of a line about to begin; value: the
  // tick that began it. The same key again means the same lines follow.
  std::unordered_map<uint32_t, uint32_t> begun;
  for (uint32_t tick = 1; tick <= maxTicks; ++tick) {
    if (player.countdown == 0) {
      const uint32_t key = uint32_t(player.orderPos) << 16 | uint32_t(player.line) << 8 | player.speed;
      const auto [it, fresh] = begun.emplace(key, tick);
      if (!fresh) return RadPass{tick - 1, it->second, player.orderPos, player.line};
    }
    player.RadTick();
  }
  return std::nullopt;
}

}  // namespace zl
