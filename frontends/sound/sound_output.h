// The machine's sound and timer on a real front end (window, terminal).
//
// A SoundOutput attaches the OPL2 emulator as the machine's OPL sink and runs
// the machine's timer interrupt at the PIT counter 0 rate for as long as it
// lives.
//
// With a sound device (SDL2 audio): the chip's 49716 Hz stream, plus the PC
// speaker's square wave, is resampled to the device rate inside the audio
// callback. Each timer tick runs at its exact sample position in the chip
// stream: the callback renders up to the tick, takes the interrupt lock, runs
// m.TimerInterrupt(), releases it and renders on, so the tempo does not depend
// on how the callback is scheduled. Register writes made by the program
// thread (under the interrupt lock) are queued and reach the chip from the
// stream position where the callback next picks them up. Every write, the
// ticks' and the program's, takes the bus time a write takes on the PC (7/5
// chip sample), so a tick's writes are spread over the samples after it, in
// order, and the chip sees a note's key-off before its key-on. The device output
// is high-passed at 5 Hz, as a sound card's output is, so the level the chip
// holds after its notes are cut does not click when the device closes.
//
// Without a device (--mute, no audio driver, or the device would not open):
// a clock thread sleeps until each tick is due and runs it under the interrupt
// lock; register writes are handed to the emulator after each tick. `notice`
// is called once with a one-line message saying why there is no sound.
//
// The PC speaker (PIT counter 2 gated by port 0x61) is read every 64 chip
// samples (1.3 ms) from the audio callback; no notification is needed.
//
// Threads: construct and destroy on the front end's thread. Destroy it only
// after the program thread has stopped touching the machine, and not while
// holding the interrupt lock: the destructor waits for a callback or tick in
// progress (which may be waiting for that lock), then detaches the sink.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "machine/machine.h"

namespace zl {

struct SoundOptions {
  bool mute = false;
  // Told once, on the constructing thread, when there is no sound.
  std::function<void(const std::string&)> notice;
  // What to ask of the device; it may grant another rate (the stream is
  // resampled to whatever it grants). 512 frames at 48 kHz is 10.7 ms.
  uint32_t deviceRate = 48000;
  uint16_t deviceFrames = 512;
};

struct SoundStats {
  bool device = false;        // a device is open and running
  std::string driver;         // SDL audio driver name ("" without a device)
  uint32_t deviceRate = 0;    // granted rate (0 without a device)
  uint32_t deviceFrames = 0;  // granted buffer size in frames
  uint64_t callbacks = 0;     // audio callbacks run
  uint64_t late = 0;          // callbacks that came more than one buffer late
                              // (after the first 4, which fill the device): it
                              // played silence meanwhile (underrun)
  uint64_t overlong = 0;      // callbacks whose own work took longer than a buffer
  uint64_t ticks = 0;         // timer interrupts run
  uint64_t chipSamples = 0;   // chip samples rendered
};

// Per-channel loudness for a meter: 0 (silent) .. 255 (a channel's full
// output), the peak of each channel's level in the chip since the last
// Levels() call.
using ChannelLevels = std::array<uint8_t, 9>;

namespace sound {
class Device;
}

class SoundOutput {
 public:
  SoundOutput(Machine& m, std::recursive_mutex& interruptLock, const SoundOptions& options = {});
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // True when the output goes to a sound device; false when running ticks
  // from the clock thread.
  bool HasDevice() const;

  SoundStats Stats() const;
  // Holds the music (true): no timer tick runs and the device plays nothing
  // until it is let go on (false), from where it stood.
  void SetPaused(bool paused);
  // Peaks since the last call (one reader: the meter).
  ChannelLevels Levels();

  // Called from the audio callback after each buffer is filled, with the
  // buffer's samples at the device rate and the steady-clock time (in
  // nanoseconds) at which the callback began. Used by measurements; set it
  // before playback matters and keep it cheap; it must not call back into
  // this object. Null to clear.
  using OutputObserver = std::function<void(const int16_t* samples, size_t frames, int64_t callbackStartNs)>;
  void SetOutputObserver(OutputObserver observer);

 private:
  std::unique_ptr<sound::Device> impl_;
};

}  // namespace zl
