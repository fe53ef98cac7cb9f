// Test rig for the player: a machine on a trivial host, a sink that records
// every register write with the tick it came in, and helpers to build
// modules with the module writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/host.h"
#include "machine/machine.h"
#include "music/module_writer.h"
#include "music/rad_player.h"

namespace zl::testing {

// Time never moves; the interrupt lock is a depth counter so tests can check
// who holds it.
class TestHost final : public Host {
 public:
  uint64_t NowUs() override { return 0; }
  void SleepMs(uint32_t) override {}
  bool RetraceActive() override { return false; }
  void WaitRetrace(bool) override {}
  void WaitForKey() override { throw ProgramExit{3, "no keys"}; }
  void PollInput() override {}
  void LockInterrupts() override { ++lockDepth; }
  void UnlockInterrupts() override { --lockDepth; }
  int lockDepth = 0;
};

struct Write {
  int tick;
  uint8_t reg;
  uint8_t value;
  bool locked;  // the interrupt lock was held
};

class RecordingSink final : public OplSink {
 public:
  explicit RecordingSink(const TestHost& host) : host_(host) {}
  void OplWrite(uint8_t reg, uint8_t value) override { writes.push_back({tick, reg, value, host_.lockDepth > 0}); }
  std::vector<Write> writes;
  int tick = 0;

 private:
  const TestHost& host_;
};

// "RR=VV" for each write of `tick`, separated by spaces.
inline std::string WritesAt(const std::vector<Write>& writes, int tick) {
  std::string s;
  for (const Write& w : writes) {
    if (w.tick != tick) continue;
    char b[8];
    std::snprintf(b, sizeof b, "%02X=%02X", w.reg, w.value);
    if (!s.empty()) s += ' ';
    s += b;
  }
  return s;
}

struct Rig {
  TestHost host;
  Machine m{host};
  RecordingSink sink{host};
  RadPlayer player{m};
  std::vector<uint8_t> bytes;

  Rig() { m.opl.Attach(&sink); }

  uint8_t Start(const rad::Module& module) {
    bytes = rad::WriteModule(module);
    return Start(bytes);
  }
  // Starts `b` in place (the caller keeps it alive). The writes recorded so
  // far are dropped: the start-up writes are tick 0, the next tick is 1.
  uint8_t Start(const std::vector<uint8_t>& b) {
    sink.writes.clear();
    sink.tick = 0;
    return player.RadInitModule(b);
  }
  // Runs ticks 1..n after the last one run.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      ++sink.tick;
      player.RadTick();
    }
  }
  std::string At(int tick) const { return WritesAt(sink.writes, tick); }
  // Per-tick write strings of ticks first..last.
  std::vector<std::string> Range(int first, int last) const {
    std::vector<std::string> r;
    for (int t = first; t <= last; ++t) r.push_back(At(t));
    return r;
  }
  // Ticks (from 1 to the last run) that wrote register `reg`.
  std::vector<int> TicksWriting(uint8_t reg) const {
    std::vector<int> r;
    for (const Write& w : sink.writes) {
      if (w.tick > 0 && w.reg == reg && (r.empty() || r.back() != w.tick)) r.push_back(w.tick);
    }
    return r;
  }
};

// An entry; note values 1..12 are C# up to the C above, 15 key off.
inline rad::Entry E(int channel, int note, int octave, int instrument = 0, int effect = 0, int parameter = 0) {
  return rad::Entry{channel, note, octave, instrument, effect, parameter};
}

// Set volume on channel 0: a marker whose write (0x43 = 63 - v) shows which
// tick read the line it is on.
inline rad::Entry Marker(int v, int channel = 0) { return E(channel, 0, 0, 0, 12, v); }

// Instrument bytes 0x01..0x0B with carrier level byte b2 given.
inline rad::InstrumentBytes TestInstrument(uint8_t carrierLevel = 0x03, uint8_t first = 0x01) {
  rad::InstrumentBytes b{};
  for (int i = 0; i < 11; ++i) b[size_t(i)] = uint8_t(first + i);
  b[2] = carrierLevel;
  return b;
}

// The 11 writes LoadInstrument makes on channel 0 for TestInstrument(level).
inline std::string Channel0InstrumentWrites(uint8_t carrierLevel = 0x03) {
  char b[160];
  std::snprintf(b, sizeof b, "20=02 23=01 40=04 43=%02X 60=06 63=05 80=08 83=07 E0=0B E3=0A C0=09", carrierLevel);
  return b;
}

// A module with one pattern (0) of the given lines, order list {0}.
inline rad::Module OnePattern(int speed, std::vector<rad::Line> lines,
                              std::vector<rad::InstrumentRecord> instruments = {{1, TestInstrument()}}) {
  rad::Module m;
  m.speed = speed;
  m.instruments = std::move(instruments);
  m.orders = {0};
  m.patterns[0].lines = std::move(lines);
  return m;
}

}  // namespace zl::testing
