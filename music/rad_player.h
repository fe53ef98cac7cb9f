// The RAD v1.0 module player on the machine's OPL2 register port and timer.
//
// Public operations (the programs use only these):
//   RadInitModule(bytes)   0 accepted (plays from the next tick), 1 rejected
//   RadLoadFile(path, offset, size)
//                          0 accepted, 1 rejected, 2 the file could not be read
//   RadSilence()           stops playback, writes 0 to registers 20h-F5h
//   RadInstall(options)    hooks the timer; bit 0: 50 ticks a second
//   RadRemove()            unhooks the timer, releases a loaded module
//   RadTick()              one sequencer step (the timer handler calls it)
//
// The rest of the player's record and its internal operations are declared
// below them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "machine/machine.h"

namespace zl {

class RadPlayer {
 public:
  explicit RadPlayer(Machine& m);

  uint8_t RadInitModule(std::span<const uint8_t> module);
  uint8_t RadLoadFile(const std::string& path, int32_t offset, int32_t size);
  void RadSilence();
  void RadInstall(uint8_t options);
  void RadRemove();
  void RadTick();

  // (the player's state record and internal operations follow)
 private:
  Machine& m_;
};

}  // namespace zl
