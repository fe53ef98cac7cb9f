// The sound engine: the machine's OPL sink, its timer ticks placed at exact
// positions in the chip stream, the PC speaker, and conversion to the output
// rate. It knows no device and no clock: whoever calls Render sets the pace
// (the audio callback, or an offline renderer that wants every sample).
//
// Time is the chip stream's sample count, an integer. Render(out, n):
//   1. take the register writes queued so far, give each its bus time
//      (below), and apply those whose time has come;
//   2. generate chip samples up to the next tick's position or the next
//      pending write's, whichever comes first (at most 64 at a time,
//      sampling the speaker's state for each run);
//   3. at the tick's position: take the interrupt lock, run the machine's
//      timer interrupt, release it, take the writes the tick made, schedule
//      the next tick; go on with 1;
//   and convert the stream to the output rate on the way.
//
// A music stream attached to the machine (m.stream) is mixed in: one at the
// chip's rate with the chip's samples before the conversion, any other at
// the output rate after it (stereo made mono: the output is one channel).
//
// Bus time: on the PC a register write is an address write, 6 status reads,
// a data write and 22 status reads. A status read is one ISA bus I/O cycle
// of about 1 us, so the 28 reads keep the program busy for about 28 us per
// write, 1.39 chip samples of 20.1 us (the two port writes themselves add a
// little more). The engine counts a write as 7/5 sample (28.2 us), in
// exact fifths of a sample; that is more than the chip needs between writes
// (12 + 84 master clocks, 96 of the 72 in a sample: 4/3 sample), so the
// chip never sees writes closer than it can take them. Each write is stamped
// with the later of the bus position and the stream position at which the
// engine takes it (the tick's position for a tick's writes), and the bus
// position moves on by one write time. A write stamped at t samples is
// applied just before sample ceil(t): the first write of a tick on an idle
// bus lands on the tick's own sample, and the rest follow at 7/5 sample
// intervals. The chip looks at a channel's key once per sample, so the
// player's key-off (B0) at the start of a note stays off for the 13 writes
// before its key-on, about 19 samples, and a repeated note strikes again.
// The writes at the stream start (silence and set-up, 217 writes) hold the
// bus for 304 samples, so tick 1's writes follow them.
//
// Tick schedules:
//   FollowPit   the PIT counter 0 rate (m.pit.Counter0Rate()): ticks at
//               base + floor(j * 49716 / rate) for j = 1, 2 ..., where base is
//               the stream start or the tick at which the rate last changed.
//               A rate change seen between ticks moves the next tick to one
//               new period after the last tick (at once if that has passed).
//   Fixed50     tick k (k = 1, 2 ...) at floor((k - 1) * 49716 / 50): the first
//               right at sample 0, after writes made before the first Render.
//
// Threads: OplWrite may be called from any thread (the program's, under the
// interrupt lock, or the tick's own); writes go through a short queue with
// its own mutex. Render, TickWithoutOutput and the chip belong to one thread
// at a time (the audio callback or the clock thread).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "frontends/sound/chip.h"
#include "frontends/sound/resampler.h"
#include "frontends/sound/speaker.h"
#include "machine/machine.h"

namespace zl::sound {

enum class TickSchedule { FollowPit, Fixed50 };

struct EngineConfig {
  uint32_t outputRate = kChipRate;
  TickSchedule ticks = TickSchedule::FollowPit;
  // Peak (and, for a square wave, RMS) of the speaker in 16-bit sample
  // units: -18 dBFS, about as loud as one OPL2 channel playing a sine at
  // full level (peak 4084, but a square carries 3 dB more than a sine of the
  // same peak), so a beep stands out from the music without drowning it.
  float speakerAmplitude = 4000.0f;
  // A 5 Hz high-pass on the output, as a sound card's coupling capacitor
  // does: the chip holds a constant level after its notes are cut off (its
  // oscillators stop where they are), and without this, starting or closing
  // the device would click. Off for renders, which keep the chip's values.
  bool blockDc = false;
};

class Engine final : public OplSink {
 public:
  // `interruptLock` may be null when nothing else runs (offline rendering).
  Engine(Machine& m, std::unique_ptr<Chip> chip, std::recursive_mutex* interruptLock, const EngineConfig& config);

  void OplWrite(uint8_t reg, uint8_t value) override;
  uint8_t OplStatus() override { return status_.load(std::memory_order_relaxed); }

  // Renders `frames` samples at the output rate, running the ticks that fall
  // in them.
  void Render(int16_t* out, size_t frames);

  // For a clock without output: runs one timer interrupt under the lock and
  // hands the writes it made (and any queued before) to the chip in order,
  // without generating samples (and so without bus time).
  void TickWithoutOutput();

  uint32_t outputRate() const { return resampler_.outRate(); }
  uint64_t chipPosition() const { return chipPos_.load(std::memory_order_relaxed); }
  uint64_t ticks() const { return ticks_.load(std::memory_order_relaxed); }
  // Chip position of the next tick.
  uint64_t nextTick() const { return nextTick_; }

  // The bus time of one register write, in fifths of a chip sample.
  static constexpr uint64_t kBusUnitsPerSample = 5;
  static constexpr uint64_t kWriteBusUnits = 7;

  // Per-channel peak amplitudes since the last call (sampled at least every
  // 64 chip samples), scaled to 0..255 of an OPL2 channel's full output. Any thread;
  // one reader.
  std::array<uint8_t, kChipChannels> Levels();

 private:
  struct Write {
    uint8_t reg;
    uint8_t value;
  };

  // A write taken from the queue, with its bus time in fifths of a sample.
  struct Stamped {
    uint64_t at;
    uint8_t reg;
    uint8_t value;
  };

  void ProduceChip(float* out, size_t n);
  // Adds `n` samples of the stream at `rate` to `dst`.
  void MixStream(float* dst, size_t n, uint32_t rate);
  // Moves the queued writes to the pending list, stamped from stream
  // position `pos` on.
  void TakeWrites(uint64_t pos);
  // Applies the pending writes due by sample `pos` (all of them when `all`).
  void ApplyPending(uint64_t pos, bool all = false);
  // The sample before which the next pending write is applied, or no limit.
  uint64_t NextWriteSample() const;
  void RunTick();
  void ScheduleAfterTick();
  void FollowRateChange();
  uint64_t TickAt(uint64_t j) const { return base_ + rate_.TimeOf(j, kChipRate); }

  Machine& m_;
  std::unique_ptr<Chip> chip_;
  std::recursive_mutex* lock_;
  TickSchedule schedule_;
  Resampler resampler_;
  Speaker speaker_;

  std::mutex queueMutex_;
  std::vector<Write> queue_;
  std::vector<Write> draining_;  // swapped with queue_ to stamp outside the mutex

  // Render thread only: writes waiting for their bus time, in order, from
  // pendingHead_ on; and the bus position (fifths of a sample) at which the
  // next write can start.
  std::vector<Stamped> pending_;
  size_t pendingHead_ = 0;
  uint64_t busAt_ = 0;

  std::vector<int16_t> chipBuf_;
  std::vector<float> mixBuf_;
  // The music stream of this Render, and its samples.
  std::shared_ptr<MusicStream> stream_;
  std::vector<int16_t> streamBuf_;

  // DC blocker y[n] = x[n] - x[n-1] + r * y[n-1] (r = 0 when off).
  double dcR_ = 0.0;
  double dcX_ = 0.0;
  double dcY_ = 0.0;

  // Tick schedule: ticks at base_ + floor(j * kChipRate / rate_).
  Pit::TickRate rate_;
  uint64_t base_ = 0;
  uint64_t j_ = 0;          // index of the next tick
  uint64_t lastTick_ = 0;   // position of the last tick run (or the base)
  uint64_t nextTick_ = 0;

  std::atomic<uint64_t> chipPos_{0};
  std::atomic<uint64_t> ticks_{0};
  std::atomic<uint8_t> status_{0};
  std::array<uint16_t, kChipChannels> peaks_{};  // this Render's, render thread only
  std::array<std::atomic<uint8_t>, kChipChannels> levels_{};
};

}  // namespace zl::sound
