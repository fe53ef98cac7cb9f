// How long a RAD module plays before it starts again: the player itself run
// without a timer or a chip, line by line through the order list with its
// jump markers and line jumps, until a line begins at an order position,
// line and speed it has begun at before.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zl {

struct RadPass {
  uint32_t ticks = 0;      // ticks of one pass (tick 1 .. ticks)
  uint32_t loopTick = 0;   // the tick the second pass goes on from
  uint16_t loopOrder = 0;  // and its order position and line
  uint8_t loopLine = 0;
};

// Nothing for a module the player rejects, or one that plays for more than
// `maxTicks` without coming back (an hour at 50 Hz by default).
std::optional<RadPass> FindRadPass(std::span<const uint8_t> module, uint32_t maxTicks = 50 * 3600);

}  // namespace zl
