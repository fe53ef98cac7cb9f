// The YM3812 (OPL2) FM synthesis chip: register writes in, 16-bit samples out
// at the chip's own rate (3.579545 MHz / 72 = 49716 Hz). The chip knows nothing
// of time: the host writes registers and asks for samples; the timers advance
// with the samples generated.
//
// Register map (all registers write-only; "op" = operator offset 00-05, 08-0D,
// 10-15, channel "ch" = 0-8):
//
//   reg      b7      b6      b5      b4      b3      b2      b1      b0
//   01       test    test    WSE     -       test    test    test    test
//   02       timer 1 preset (counts up every 4 samples, period 256 - N)
//   03       timer 2 preset (counts up every 16 samples, period 256 - N)
//   04       IRQRST  MASK1   MASK2   -       -       -       ST2     ST1
//   08       CSM     NTS     -       -       -       -       -       -
//   20+op    AM      VIB     EGT     KSR     MULT ---------------------
//   40+op    KSL ----------  TL ------------------------------------------
//   60+op    AR ---------------------------  DR ---------------------------
//   80+op    SL ---------------------------  RR ---------------------------
//   A0+ch    F-number bits 7-0
//   B0+ch    -       -       KEYON   BLOCK ------------------  F-num 9-8 --
//   BD       AMDEP   VIBDEP  RHYTHM  BD      SD      TOM     TC      HH
//   C0+ch    -       -       -       -       FB ----------------------  CON
//   E0+op    -       -       -       -       -       -       WS -----------
//
//   status   IRQ     FLAG1   FLAG2   -       -       1       1       -
//
//   WSE      E0-F5 writes are accepted only while it is set; the waveform
//            already stored keeps playing when it is cleared.
//   EGT      1 = sustained (hold the sustain level until key-off),
//            0 = percussive (release right after reaching it).
//   KSL      bit order reversed on the chip: 0 = off, 1 = 3, 2 = 1.5, 3 = 6 dB
//            per octave.
//   CON      0 = FM (modulator drives the carrier's phase), 1 = additive.
//   test     01 bits 7, 6, 3-0 are factory test bits. Modelled: b2 holds the
//            phase accumulators at 0, b1 steps the timers every sample, b0
//            forces every attenuation to 0 (full level). b7 (LFOs and noise
//            held), b6 (debug data on status bit 0) and b3 (LFOs every
//            sample) are stored and have no effect.
//
// Operators: channel c uses the modulator at offset (c mod 3) + 8 (c div 3)
// and the carrier 3 higher. In rhythm mode (BD.5) channel 6 is the bass drum
// (both operators), operator 11h the hi-hat, 14h the snare, 12h the tom-tom
// and 15h the top cymbal.
//
// Units used throughout: phase in 1/2^19 cycle (10-bit table phase = bits
// 18-9), envelope in 0.1875 dB steps (9 bits, 511 = silent), log-domain
// attenuation in 1/256 octave of amplitude (8 log units per envelope step),
// operator output 13-bit signed.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace zl::opl {

// One field of a register byte: `count` bits from bit `lo` up.
constexpr unsigned Field(uint8_t byte, unsigned lo, unsigned count) {
  return (byte >> lo) & ((1u << count) - 1u);
}

class Opl2 {
 public:
  static constexpr int kSampleRate = 49716;
  static constexpr int kChannels = 9;
  static constexpr int kOperators = 18;

  Opl2();

  // Power-on state: every register 0, envelopes silent, phases, LFOs,
  // envelope counter and noise generator at their start values, timers
  // stopped, status clear.
  void Reset();

  // One write: address port `reg`, then data port `value`.
  void Write(uint8_t reg, uint8_t value);

  // The status byte (a read of the address port).
  uint8_t ReadStatus() const;

  // Renders `count` samples at kSampleRate; timers advance with them.
  void Generate(int16_t* out, size_t count);

  // Models the YM3014B DAC's floating-point format (10-bit mantissa, 3-bit
  // exponent, low bits cut off). Off by default: the output is then the
  // clipped linear sum that enters the DAC. A host setting: Reset keeps it.
  void SetDacQuantisation(bool on) { dac_quantisation_ = on; }
  bool dac_quantisation() const { return dac_quantisation_; }

  // The last value written to a register (what the chip holds; E0-F5 writes
  // refused while WSE is clear do not land here).
  uint8_t reg(uint8_t r) const { return regs_[r]; }

  // Read-only views of an operator (op = 0-17, see below) for level meters:
  // its envelope level and its whole attenuation (envelope + 4 TL + KSL + AM,
  // capped at 511), both in 0.1875 dB units from 0 (full) to 511 (silent).
  // Its amplitude is about 4084 * 10^(-units * 0.1875 / 20).
  uint16_t envelope_level(int op) const { return lanes_.env[op]; }
  uint16_t attenuation(int op) const {
    return static_cast<uint16_t>(std::min(511, lanes_.env[op] + lanes_.level[op] + (tremolo_ & lanes_.am_mask[op])));
  }

  // Operators are numbered in channel order: 2 ch is channel ch's modulator,
  // 2 ch + 1 its carrier. kOperatorOffset gives each one's offset within a
  // register group (20-35, 40-55, ...): (ch mod 3) + 8 (ch div 3), +3 for the
  // carrier.
  static constexpr std::array<uint8_t, kOperators> kOperatorOffset = {
      0x00, 0x03, 0x01, 0x04, 0x02, 0x05, 0x08, 0x0B, 0x09,
      0x0C, 0x0A, 0x0D, 0x10, 0x13, 0x11, 0x14, 0x12, 0x15};
  static constexpr int ModulatorOf(int ch) { return 2 * ch; }
  static constexpr int CarrierOf(int ch) { return 2 * ch + 1; }

 private:
  enum class EnvState : uint8_t { kAttack, kDecay, kSustain, kRelease };

  // Key sources ORed into an operator's key.
  static constexpr uint8_t kKeyChannel = 1;  // B0.5
  static constexpr uint8_t kKeyDrum = 2;     // BD.4-0 in rhythm mode
  static constexpr uint8_t kKeyCsm = 4;      // one-sample pulse on timer-1 overflow

  // An operator's state apart from the per-sample hot values in Lanes.
  struct Operator {
    EnvState state = EnvState::kRelease;
    uint8_t key = 0;         // kKey* bits
    int32_t out = 0;         // last output, 13-bit signed (modulators only)
    int32_t fb_sum = 0;      // it plus the one before: what feedback scales

    // Derived from the registers; refreshed by the writes that feed them.
    uint8_t rate[4] = {};    // effective envelope rate 0-63 per EnvState (0 = no steps)
    uint8_t sustain = 0;     // decay ends when env >> 4 reaches this
    bool instant_attack = false;  // effective attack rate 60-63
    const uint16_t* wave = nullptr;  // the waveform's table, sign in bit 13 (a kWave13 row in opl2.cpp)
    int16_t fb_mul = 0;      // modulator: feedback factor 2^(FB-1), 0 for FB 0
    int32_t fm_mask = -1;    // modulator: -1 for FM, 0 for additive
    int32_t add_mask = 0;    // modulator: ~fm_mask (its output heard directly)
  };

  // Lane counts of the vector loops: the 18 operators padded to whole 8 x
  // 16-bit vectors (kLanes) and 4 x 32-bit vectors (kLanes32), so no loop has
  // a scalar tail. The padding lanes stay silent (env 511, level 0, no AM,
  // step 0) and nothing reads their results.
  static constexpr int kLanes = 24;
  static constexpr int kLanes32 = 20;

  // The values every operator touches every sample, side by side so that
  // the attenuation and phase of all 18 are computed in vector loops.
  struct Lanes {
    uint32_t phase[kLanes32];  // 19-bit accumulator, 1/2^19 cycle
    uint32_t step[kLanes32];   // phase increment per sample, vibrato applied (derived)
    uint16_t env[kLanes];      // envelope level, 9 bits, 0.1875 dB units, 511 = silent
    uint16_t level[kLanes];    // 4 TL + KSL term, envelope units (derived)
    uint16_t am_mask[kLanes];  // 0xFFFF when AM is set (derived)
    uint64_t wake[kOperators];     // samples to look at the envelope on (see WakeMask)
  };

  // Register fields, one accessor each (op = operator index 0-17).
  uint8_t OpReg(uint8_t base, int op) const { return regs_[base + kOperatorOffset[op]]; }
  bool am(int op) const { return Field(OpReg(0x20, op), 7, 1); }
  bool vib(int op) const { return Field(OpReg(0x20, op), 6, 1); }
  bool egt(int op) const { return Field(OpReg(0x20, op), 5, 1); }
  bool ksr(int op) const { return Field(OpReg(0x20, op), 4, 1); }
  unsigned mult(int op) const { return Field(OpReg(0x20, op), 0, 4); }
  unsigned ksl(int op) const { return Field(OpReg(0x40, op), 6, 2); }
  unsigned total_level(int op) const { return Field(OpReg(0x40, op), 0, 6); }
  unsigned attack_rate(int op) const { return Field(OpReg(0x60, op), 4, 4); }
  unsigned decay_rate(int op) const { return Field(OpReg(0x60, op), 0, 4); }
  unsigned sustain_level(int op) const { return Field(OpReg(0x80, op), 4, 4); }
  unsigned release_rate(int op) const { return Field(OpReg(0x80, op), 0, 4); }
  unsigned waveform(int op) const { return Field(OpReg(0xE0, op), 0, 2); }
  unsigned fnum(int ch) const {
    return regs_[0xA0 + ch] | (Field(regs_[0xB0 + ch], 0, 2) << 8);
  }
  unsigned block(int ch) const { return Field(regs_[0xB0 + ch], 2, 3); }
  bool key_on(int ch) const { return Field(regs_[0xB0 + ch], 5, 1); }
  unsigned feedback(int ch) const { return Field(regs_[0xC0 + ch], 1, 3); }
  bool additive(int ch) const { return Field(regs_[0xC0 + ch], 0, 1); }
  bool am_depth() const { return Field(regs_[0xBD], 7, 1); }
  bool vib_depth() const { return Field(regs_[0xBD], 6, 1); }
  bool rhythm() const { return Field(regs_[0xBD], 5, 1); }
  unsigned drum_keys() const { return Field(regs_[0xBD], 0, 5); }
  bool csm() const { return Field(regs_[0x08], 7, 1); }
  bool nts() const { return Field(regs_[0x08], 6, 1); }
  bool wse() const { return Field(regs_[0x01], 5, 1); }

  static constexpr int ChannelOf(int op) { return op / 2; }

  void RefreshStep(int op);
  void RefreshLevel(int op);
  void RefreshRates(int op);
  void RefreshChannel(int ch);  // pitch-dependent values of both operators
  void RefreshConnection(int ch);  // C0: kept in the channel's modulator
  void RefreshDrumKeys();
  void WriteTimerControl(uint8_t value);

  template <bool kRhythm>
  void Render(int16_t* out, size_t count);
  void StartSample();
  void EndSample();
  void UpdateTremolo();
  void LatchEnvelopeCounter(uint32_t c);
  void EnvelopeEdge(int op);
  void Envelope(int op);
  uint64_t WakeMask(int op) const;
  void WakeAll();

  // One sample's attenuation (log units) and table phase of each operator.
  struct Frame {
    uint16_t att[kLanes];
    uint32_t phase[kLanes32];  // 32-bit lanes, as the accumulators: no narrowing
  };
  void Advance(Frame& f);
  static int32_t Output(const Operator& o, uint32_t att, uint32_t table_phase);
  static int32_t OutputKept(Operator& o, uint32_t att, uint32_t table_phase);
  int32_t Modulator(int ch, const Frame& f);
  int32_t Channel(int ch, const Frame& f);

  std::array<uint8_t, 256> regs_{};
  std::array<Operator, kOperators> ops_{};
  Lanes lanes_{};
  Frame frame_{};  // scratch of the sample being made, kept beside the operators

  uint64_t sample_ = 0;        // samples since reset; LFOs and timers derive from it
  uint32_t eg_counter_ = 0;    // envelope counter, advances every second sample
  uint32_t eg_latch_ = 0;      // its value as the envelope steps see it
  int eg_column_ = 0;          // tables::EgColumn(false, ...) of eg_latch_; +56 on ticks
  uint32_t noise_ = 1;         // 23-bit LFSR, x^23 + x^14 + 1 in right-shift form
  uint64_t noise_behind_ = 0;  // samples made without rhythm since the LFSR was last clocked
  uint16_t tremolo_ = 0;       // current AM term, envelope units
  uint8_t tremolo_pos_ = 0;    // tremolo position 0-209
  bool tremolo_dirty_ = true;  // a BD write since the last tremolo update (depth may differ)
  uint8_t vib_pos_ = 0;        // vibrato position 0-7
  const uint8_t* steps_ = nullptr;  // this sample's envelope step row, by rate
  uint64_t step_mask_ = 0;     // bit r: rate r steps this sample; bit 0 always set
  uint64_t wake_any_ = 0;      // OR of every lanes_.wake mask: no bit shared, no envelope to look at
  uint16_t cymbal_bits_ = 0;   // top-cymbal phase of the previous sample (HH uses it)
  uint32_t phase_mask_ = 0x7FFFF;  // accumulator width; 0 while test bit 01.2 holds them
  uint16_t att_mask_ = 0xFFFF;     // 0 while test bit 01.0 forces full level

  // Timers and status (index 0 = timer 1).
  uint8_t timer_count_[2] = {};  // counts up from the preset; 255 -> overflow
  bool timer_run_[2] = {};
  bool timer_mask_[2] = {};
  uint8_t status_ = 0;         // flags: b6 timer 1, b5 timer 2
  bool csm_pending_ = false;   // timer-1 overflow in CSM mode: key on at next sample
  bool csm_active_ = false;    // CSM key bit set during this sample

  bool dac_quantisation_ = false;
};

}  // namespace zl::opl
