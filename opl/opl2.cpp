#include "opl/opl2.h"

#include <algorithm>
#include <bit>

#include "opl/tables.h"

namespace zl::opl {

#if defined(__GNUC__)
#define ZL_OPL_HOT [[gnu::always_inline]] inline
#else
#define ZL_OPL_HOT inline
#endif

namespace {

using tables::kEgStep;
using tables::kExpFull;
using tables::kWave;

// The output stage in one load. kWave13 is kWave with the sign moved from
// bit 15 to bit 13: an entry plus an attenuation (<= 8 x 511 log units; with
// the entry's own attenuation < 8192, see kExpFull) then indexes kSignedOut,
// which holds the magnitude kExpFull[a] in its lower half and its one's
// complement (-x - 1, so silence there reads -1) in the negative upper half.
constexpr std::array<std::array<uint16_t, 1024>, 4> kWave13 = [] {
  std::array<std::array<uint16_t, 1024>, 4> t{};
  for (int w = 0; w < 4; ++w)
    for (int p = 0; p < 1024; ++p) {
      const uint16_t e = kWave[w][p];
      t[w][p] = static_cast<uint16_t>((e & 0x1FFF) | ((e & tables::kNegative) ? 0x2000 : 0));
    }
  return t;
}();
constexpr std::array<int16_t, 0x4000> kSignedOut = [] {
  std::array<int16_t, 0x4000> t{};
  for (int a = 0; a < 0x2000; ++a) {
    t[a] = static_cast<int16_t>(kExpFull[a]);
    t[0x2000 + a] = static_cast<int16_t>(~kExpFull[a]);
  }
  return t;
}();
static_assert(tables::kSilent + 8 * 511 < 0x2000, "entry + attenuation stays inside its half");

// Operator index (0-17, channel order) of a register's low five bits, -1 for
// the offsets that select nothing (06, 07, 0E, 0F, 16-1F).
constexpr std::array<int8_t, 32> kOffsetToOperator = [] {
  std::array<int8_t, 32> t{};
  t.fill(-1);
  for (int op = 0; op < Opl2::kOperators; ++op) t[Opl2::kOperatorOffset[op]] = static_cast<int8_t>(op);
  return t;
}();

// Rhythm-mode operators.
constexpr int kBassMod = 12, kBassCar = 13;  // channel 6: offsets 10h, 13h
constexpr int kHiHat = 14;                   // 11h, channel 7's modulator
constexpr int kSnare = 15;                   // 14h, channel 7's carrier
constexpr int kTomTom = 16;                  // 12h, channel 8's modulator
constexpr int kCymbal = 17;                  // 15h, channel 8's carrier

// The noise LFSR is clocked once per operator slot of a 36-slot sequencer,
// 36 times a sample. Slots run in offset order (00-05, 08-0D, 10-15), so the
// hi-hat (11h) reads it at slot 13 and the snare (14h) at slot 16.
constexpr int kNoiseClocks = 36;
constexpr int kHiHatSlot = 13, kSnareSlot = 16;

// Advances the 23-bit right-shift LFSR (new bit 22 = bit 0 XOR bit 14) by k
// clocks at once, k <= 9 (the k new bits then depend on old bits only).
constexpr uint32_t Lfsr(uint32_t s, int k) {
  const uint32_t fb = (s ^ (s >> 14)) & ((1u << k) - 1u);
  return (s >> k) | (fb << (23 - k));
}
constexpr uint32_t LfsrAdvance(uint32_t s, int k) {
  for (; k > 9; k -= 9) s = Lfsr(s, 9);
  return k > 0 ? Lfsr(s, k) : s;
}

// The whole sample's 36 clocks as one linear map over GF(2): the state after
// them is the XOR of the images of the state's three bytes (bits 0-7, 8-15,
// 16-22), each taken from a table built with LfsrAdvance.
constexpr std::array<std::array<uint32_t, 256>, 3> kLfsrSample = [] {
  std::array<std::array<uint32_t, 256>, 3> t{};
  for (int b = 0; b < 3; ++b)
    for (uint32_t v = 0; v < 256; ++v) t[b][v] = LfsrAdvance(v << (8 * b), kNoiseClocks);
  return t;
}();
constexpr uint32_t LfsrSample(uint32_t s) {
  return kLfsrSample[0][s & 0xFF] ^ kLfsrSample[1][(s >> 8) & 0xFF] ^ kLfsrSample[2][(s >> 16) & 0x7F];
}
static_assert((LfsrAdvance(0x2A5A5A, kHiHatSlot) & 1) == ((0x2A5A5A >> kHiHatSlot) & 1));
static_assert((LfsrAdvance(0x2A5A5A, kSnareSlot) & 1) == ((0x2A5A5A >> kSnareSlot) & 1));
static_assert((LfsrAdvance(0x55A5A5, kHiHatSlot) & 1) == ((0x55A5A5 >> kHiHatSlot) & 1));
static_assert((LfsrAdvance(0x55A5A5, kSnareSlot) & 1) == ((0x55A5A5 >> kSnareSlot) & 1));
static_assert(LfsrSample(1) == LfsrAdvance(1, kNoiseClocks));
static_assert(LfsrSample(0x7FFFFF) == LfsrAdvance(0x7FFFFF, kNoiseClocks));
static_assert(LfsrSample(0x2A5A5A) == LfsrAdvance(0x2A5A5A, kNoiseClocks));

// A wake mask that looks at an envelope on every sample (bit 0 is set in
// every sample's step mask).
constexpr uint64_t kAlways = 1;

// Decay, sustain and release step of exponent s: 2^(s-1) units, none for 0.
constexpr uint8_t kEnvInc[4] = {0, 1, 2, 4};

constexpr int kTremoloPositions = 210;  // triangle 0 -> 105 -> 0, 64 samples each

// YM3014B round trip: the smallest exponent whose 10-bit signed mantissa holds
// the value; the dropped low bits are cut off (towards minus infinity).
int16_t DacRoundTrip(int16_t v) {
  int shift = 0;
  while (shift < 6 && ((v >> shift) < -512 || (v >> shift) > 511)) ++shift;
  return static_cast<int16_t>((v >> shift) * (1 << shift));
}

}  // namespace

Opl2::Opl2() { Reset(); }

void Opl2::Reset() {
  regs_.fill(0);
  ops_.fill(Operator{});
  for (auto& o : ops_) o.wave = kWave13[0].data();  // sine
  lanes_ = Lanes{};
  std::fill(std::begin(lanes_.env), std::end(lanes_.env), uint16_t{511});
  WakeAll();
  sample_ = 0;
  eg_counter_ = 0;
  LatchEnvelopeCounter(0);
  noise_ = 1;
  noise_behind_ = 0;
  tremolo_ = 0;
  tremolo_pos_ = 0;
  tremolo_dirty_ = true;
  vib_pos_ = 0;
  cymbal_bits_ = 0;
  phase_mask_ = 0x7FFFF;
  att_mask_ = 0xFFFF;
  timer_count_[0] = timer_count_[1] = 0;
  timer_run_[0] = timer_run_[1] = false;
  timer_mask_[0] = timer_mask_[1] = false;
  status_ = 0;
  csm_pending_ = csm_active_ = false;
  for (int op = 0; op < kOperators; ++op) {
    RefreshStep(op);
    RefreshLevel(op);
    RefreshRates(op);
  }
  for (int ch = 0; ch < kChannels; ++ch) RefreshConnection(ch);
}

// --- derived values -------------------------------------------------------

void Opl2::RefreshStep(int op) {
  const int ch = ChannelOf(op);
  int f = static_cast<int>(fnum(ch));
  if (vib(op)) {
    // Vibrato: F bits 9-7 scaled by the LFO's position; eight positions of
    // 1024 samples each, 0, +1/2, +1, +1/2, 0, -1/2, -1, -1/2 of the depth.
    // The shallow depth drops one more bit. F' is not wrapped to 10 bits.
    const int r = f >> 7;
    const int shift = vib_depth() ? 0 : 1;
    static constexpr int8_t kShape[8] = {0, 1, 2, 1, 0, -1, -2, -1};
    const int k = kShape[vib_pos_];
    const int mag = k == 2 || k == -2 ? r >> shift : r >> (shift + 1);
    f += k > 0 ? mag : (k < 0 ? -mag : 0);
  }
  // ((F' << block) >> 1) * M2 >> 1, in 1/2^19 cycle; both shifts drop bits
  // (an odd F at block 0, an odd half-product with MULT 0), as the chip does.
  const uint32_t base = (static_cast<uint32_t>(f) << block(ch)) >> 1;
  lanes_.step[op] = (base * tables::kMult2[mult(op)]) >> 1;
}

void Opl2::RefreshLevel(int op) {
  const int ch = ChannelOf(op);
  // Key-scale attenuation in envelope units: 4 * table(F bits 9-6) less
  // 32 units (6 dB) per block below 8, floored at 0; KSL picks the fraction.
  const int b = std::max(0, 4 * tables::kKsl[fnum(ch) >> 6] - 32 * (8 - static_cast<int>(block(ch))));
  static constexpr int kKslShift[4] = {0, 1, 2, 0};  // field 1-3: 3, 1.5, 6 dB per octave
  const int term = ksl(op) == 0 ? 0 : b >> kKslShift[ksl(op)];
  lanes_.level[op] = static_cast<uint16_t>(4 * total_level(op) + term);
  lanes_.am_mask[op] = am(op) ? 0xFFFF : 0;
}

void Opl2::RefreshRates(int op) {
  const int ch = ChannelOf(op);
  // Key-scale number: 2 * block + F bit 9 (NTS = 0) or bit 8 (NTS = 1);
  // without KSR only its top two bits count.
  const unsigned kscale = 2 * block(ch) + ((fnum(ch) >> (nts() ? 8 : 9)) & 1);
  const unsigned k = ksr(op) ? kscale : kscale >> 2;
  // 4R + k can pass 63 with KSR; rate_hi caps at 15, where every rate steps
  // alike, so the sum is capped at 63.
  auto effective = [k](unsigned r) { return static_cast<uint8_t>(r == 0 ? 0 : std::min(63u, 4 * r + k)); };
  Operator& o = ops_[op];
  // Attack rates 60-63 are instant at key-on and never advance an attack
  // under way, so the attack steps at them as at rate 0.
  const uint8_t attack = effective(attack_rate(op));
  o.instant_attack = attack >= 60;
  o.rate[static_cast<int>(EnvState::kAttack)] = attack >= 60 ? 0 : attack;
  o.rate[static_cast<int>(EnvState::kDecay)] = effective(decay_rate(op));
  o.rate[static_cast<int>(EnvState::kSustain)] = egt(op) ? 0 : effective(release_rate(op));
  o.rate[static_cast<int>(EnvState::kRelease)] = effective(release_rate(op));
  // SL 15 means 31 (93 dB): the level compared is env >> 4, 5 bits.
  o.sustain = static_cast<uint8_t>(sustain_level(op) == 15 ? 31 : sustain_level(op));
}

void Opl2::RefreshChannel(int ch) {
  for (int op : {ModulatorOf(ch), CarrierOf(ch)}) {
    RefreshStep(op);
    RefreshLevel(op);
    RefreshRates(op);
  }
}

void Opl2::RefreshConnection(int ch) {
  Operator& m = ops_[ModulatorOf(ch)];
  // Feedback (y[n-1] + y[n-2]) >> (9 - FB) as a product: (sum * 2^(FB-1)) >> 8
  // is the same floor, and a factor of 0 gives FB 0's silence.
  m.fb_mul = static_cast<int16_t>(feedback(ch) ? 1 << (feedback(ch) - 1) : 0);
  m.fm_mask = additive(ch) ? 0 : -1;
  m.add_mask = ~m.fm_mask;
}

void Opl2::RefreshDrumKeys() {
  static constexpr struct { int op; unsigned bit; } kDrums[] = {
      {kBassMod, 0x10}, {kBassCar, 0x10}, {kSnare, 0x08},
      {kTomTom, 0x04},  {kCymbal, 0x02},  {kHiHat, 0x01}};
  const unsigned keys = rhythm() ? drum_keys() : 0;  // leaving rhythm mode releases them
  for (const auto& d : kDrums) {
    uint8_t& key = ops_[d.op].key;
    key = static_cast<uint8_t>((keys & d.bit) ? (key | kKeyDrum) : (key & ~kKeyDrum));
  }
}

// --- register writes ---------------------------------------------------------

void Opl2::Write(uint8_t reg, uint8_t value) {
  WakeAll();  // any write may set an envelope moving
  const int group = reg & 0xE0;
  if ((group >= 0x20 && group <= 0x80) || group == 0xE0) {
    const int op = kOffsetToOperator[reg & 0x1F];
    if (op < 0) return;
    if (group == 0xE0 && !wse()) return;  // waveform select disabled: write refused
    regs_[reg] = value;
    switch (group) {
      case 0x20: RefreshStep(op); RefreshLevel(op); RefreshRates(op); break;
      case 0x40: RefreshLevel(op); break;
      case 0xE0: ops_[op].wave = kWave13[waveform(op)].data(); break;
      default: RefreshRates(op); break;  // 60, 80
    }
    return;
  }
  if (reg >= 0xA0 && reg <= 0xC8 && (reg & 0x0F) <= 8) {
    const int ch = reg & 0x0F;
    regs_[reg] = value;
    if (reg >= 0xC0) {
      RefreshConnection(ch);
      return;
    }
    RefreshChannel(ch);
    if (reg >= 0xB0) {
      for (int op : {ModulatorOf(ch), CarrierOf(ch)}) {
        uint8_t& key = ops_[op].key;
        key = static_cast<uint8_t>(key_on(ch) ? (key | kKeyChannel) : (key & ~kKeyChannel));
      }
    }
    return;
  }
  switch (reg) {
    case 0x01:
      regs_[reg] = value;
      // Test bits: b2 holds every phase accumulator at 0, b0 forces every
      // attenuation to 0 (full level).
      phase_mask_ = Field(value, 2, 1) ? 0 : 0x7FFFF;
      if (!phase_mask_) std::fill(std::begin(lanes_.phase), std::end(lanes_.phase), 0u);
      att_mask_ = Field(value, 0, 1) ? 0 : 0xFFFF;
      break;
    case 0x02:
    case 0x03:
      regs_[reg] = value;
      break;
    case 0x04:
      if (value & 0x80) {
        status_ = 0;  // IRQ reset clears both flags; the write's other bits are ignored
      } else {
        regs_[reg] = value;
        WriteTimerControl(value);
      }
      break;
    case 0x08:
      regs_[reg] = value;
      for (int op = 0; op < kOperators; ++op) RefreshRates(op);  // NTS
      break;
    case 0xBD:
      regs_[reg] = value;
      tremolo_dirty_ = true;  // the depth: taken at the next tremolo update
      RefreshDrumKeys();
      // The vibrato depth acts at once, the tremolo depth after one sample.
      for (int op = 0; op < kOperators; ++op) RefreshStep(op);
      break;
    default:
      break;  // no register there
  }
}

void Opl2::WriteTimerControl(uint8_t value) {
  timer_mask_[0] = value & 0x40;
  timer_mask_[1] = value & 0x20;
  for (int i = 0; i < 2; ++i) {
    const bool start = value & (1u << i);
    if (start && !timer_run_[i]) timer_count_[i] = regs_[0x02 + i];  // a start loads the preset
    timer_run_[i] = start;
  }
}

uint8_t Opl2::ReadStatus() const {
  // Bits 2 and 1 read as 1 on a YM3812 (06h when idle).
  return static_cast<uint8_t>((status_ ? 0x80 : 0) | status_ | 0x06);
}

// --- synthesis ---------------------------------------------------------------

ZL_OPL_HOT void Opl2::UpdateTremolo() {
  // Triangle over 210 positions of 64 samples (3.7 Hz), from 0 rising after
  // reset; deep = position / 4 (0-26 units, 4.875 dB), shallow = / 16 (1.125 dB).
  // Recomputed after every sample, so a depth change shows one sample late.
  // The value changes only with the position (every 64 samples) or the
  // depth (a BD write since the last update), so other samples keep it.
  if ((sample_ & 63) != 0 && !tremolo_dirty_) return;
  tremolo_dirty_ = false;
  if ((sample_ & 63) == 0 && ++tremolo_pos_ == kTremoloPositions) tremolo_pos_ = 0;
  const int tri = tremolo_pos_ < kTremoloPositions / 2 ? tremolo_pos_ : kTremoloPositions - tremolo_pos_;
  tremolo_ = static_cast<uint16_t>(tri >> (am_depth() ? 2 : 4));
}

// The counter value the envelope steps see, with the column of its step
// pattern (tick 0; ticks add EgColumn(true, 0, 0)) worked out once: t is one
// more than the index of the lowest set bit of its 13 low bits, 0 if none.
ZL_OPL_HOT void Opl2::LatchEnvelopeCounter(uint32_t c) {
  eg_latch_ = c;
  const int t = (c & 0x1FFF) ? 1 + std::countr_zero(c & 0x1FFF) : 0;
  eg_column_ = tables::EgColumn(false, t, static_cast<int>(c & 3));
}

ZL_OPL_HOT void Opl2::StartSample() {
  if ((sample_ & 1023) == 0) {
    // Vibrato position: eight steps of 1024 samples (6.07 Hz), 0 after reset.
    const uint8_t pos = static_cast<uint8_t>((sample_ >> 10) & 7);
    if (pos != vib_pos_) {
      vib_pos_ = pos;
      for (int op = 0; op < kOperators; ++op)
        if (vib(op)) RefreshStep(op);
    }
  }

  // Envelope counter: the odd samples are its ticks. The step logic sees the
  // counter as it stood one tick earlier (0 at the first two ticks).
  const bool tick = sample_ & 1;
  const int column = eg_column_ + (tick ? tables::EgColumn(true, 0, 0) : 0);
  steps_ = kEgStep[column].data();
  step_mask_ = tables::kEgStepMask[column] | 1;

  if (csm_pending_) {
    // CSM: a timer-1 overflow keys every channel on for one sample.
    csm_pending_ = false;
    csm_active_ = true;
    for (auto& o : ops_) o.key |= kKeyCsm;
    WakeAll();
  }
}

ZL_OPL_HOT void Opl2::EndSample() {
  if (csm_active_) {
    csm_active_ = false;
    for (auto& o : ops_) o.key &= ~kKeyCsm;
    WakeAll();
  }
  if (sample_ & 1) LatchEnvelopeCounter(eg_counter_++);
  ++sample_;
  UpdateTremolo();
  // Timer 1 steps every 4 samples, timer 2 every 16, off one free-running
  // divider (every sample with test bit 01.1); a timer passing 255 raises its
  // flag (unless masked) and reloads.
  if (!(timer_run_[0] | timer_run_[1])) return;  // both stopped: nothing counts
  const bool fast = Field(regs_[0x01], 1, 1);
  if (((sample_ & 3) == 0 || fast) && timer_run_[0] && ++timer_count_[0] == 0) {
    timer_count_[0] = regs_[0x02];
    if (!timer_mask_[0]) status_ |= 0x40;
    if (csm()) csm_pending_ = true;
  }
  if (((sample_ & 15) == 0 || fast) && timer_run_[1] && ++timer_count_[1] == 0) {
    timer_count_[1] = regs_[0x03];
    if (!timer_mask_[1]) status_ |= 0x20;
  }
}

void Opl2::WakeAll() {
  std::fill(std::begin(lanes_.wake), std::end(lanes_.wake), kAlways);
  wake_any_ = kAlways;
}

// The envelope sample at an edge of the key: key-on from release (the attack
// restarts and the phase accumulator returns to 0) or key-off in any other
// state (the state's own step first, then release).
void Opl2::EnvelopeEdge(int op) {
  Operator& o = ops_[op];
  uint16_t& env = lanes_.env[op];
  if (o.key != 0) {
    // Key-on acts only from release: attack from the current level; rates
    // 60-63 reach full level at once.
    o.state = EnvState::kAttack;
    if (o.instant_attack) env = 0;
    lanes_.phase[op] = 0;
    return;
  }
  const int s = steps_[o.rate[static_cast<int>(o.state)]];
  const bool off = (env & 0x1F8) == 0x1F8;
  if (o.state == EnvState::kDecay && off) {
    env = 511;
  } else if (o.state == EnvState::kDecay && (env >> 4) != o.sustain) {
    env = static_cast<uint16_t>(env + kEnvInc[s]);
  } else if (o.state == EnvState::kSustain) {
    env = off ? 511 : static_cast<uint16_t>(env + kEnvInc[s]);
  }
  // An attack without key does not step (and one at level 0 would only have
  // turned to decay): both go straight to release.
  o.state = EnvState::kRelease;
}

// One envelope sample of an operator whose key agrees with its state.
ZL_OPL_HOT void Opl2::Envelope(int op) {
  Operator& o = ops_[op];
  uint16_t& env = lanes_.env[op];
  const int s = steps_[o.rate[static_cast<int>(o.state)]];
  if (o.state == EnvState::kAttack) {
    if (env == 0) {
      o.state = EnvState::kDecay;
    } else if (s) {
      // Exponential approach: the complement of the level shifted right by
      // 4 - s, i.e. level - level / 2^(4-s) - 1, in 9-bit arithmetic.
      env = static_cast<uint16_t>(env + ((~static_cast<int>(env) << s) >> 4));
    }
    return;
  }
  if ((env & 0x1F8) == 0x1F8) {
    // Below 94.5 dB (level & 1F8h = 1F8h) the level snaps to silence.
    env = 511;
    if (o.state == EnvState::kDecay && o.sustain == 31) o.state = EnvState::kSustain;
    return;
  }
  if (o.state == EnvState::kDecay && (env >> 4) == o.sustain) {
    o.state = EnvState::kSustain;
    return;
  }
  env = static_cast<uint16_t>(env + kEnvInc[s]);
}

// The samples on which the envelope must be looked at next, as a mask over
// the rates stepping in a sample (see kEgStepMask): all of them when the next
// sample acts whatever the counter (a key edge, a transition, the snap to
// silence), the current rate's bit while it only moves on its steps, and none
// when it cannot change until a write (rate 0; 511 outside attack).
ZL_OPL_HOT uint64_t Opl2::WakeMask(int op) const {
  const Operator& o = ops_[op];
  const uint16_t env = lanes_.env[op];
  const bool key = o.key != 0;
  if (key == (o.state == EnvState::kRelease)) return kAlways;
  const uint8_t rate = o.rate[static_cast<int>(o.state)];
  const uint64_t on_step = rate == 0 ? 0 : uint64_t{1} << rate;  // rates 1-3 do not occur
  if (o.state == EnvState::kAttack) return env == 0 ? kAlways : on_step;
  if (o.state == EnvState::kDecay && (env >> 4) == o.sustain) return kAlways;
  if (env == 511) return 0;
  if ((env & 0x1F8) == 0x1F8) return kAlways;
  return on_step;
}

// First half of a sample: envelope and phase of every operator, which do not
// depend on each other. The attenuation is taken from the level before this
// sample's envelope step and the table phase from the accumulator before its
// increment, as the chip's pipeline does.
ZL_OPL_HOT void Opl2::Advance(Frame& f) {
  Lanes& l = lanes_;
  // In 16-bit lanes: env (<= 511) + level (<= 252 + 128) + tremolo (<= 26)
  // stays far below 2^15, so the signed 16-bit minimum caps it exactly.
  const int16_t trem = static_cast<int16_t>(tremolo_);
  const int16_t att_mask = static_cast<int16_t>(att_mask_);
  for (int op = 0; op < kLanes; ++op) {
    const int16_t e = static_cast<int16_t>(l.env[op] + l.level[op] + (trem & l.am_mask[op]));
    f.att[op] = static_cast<uint16_t>(static_cast<int16_t>(std::min<int16_t>(e, 511) << 3) & att_mask);  // log units
  }
  for (int op = 0; op < kLanes32; ++op) f.phase[op] = l.phase[op] >> 9;
  // The union of the wake masks tells at once that no envelope is due this
  // sample (the common case between envelope steps); the loop refreshes it.
  if (step_mask_ & wake_any_) {
    uint64_t any = 0;
#pragma GCC unroll 18
    for (int op = 0; op < kOperators; ++op) {
      if (step_mask_ & l.wake[op]) {
        if ((ops_[op].key != 0) == (ops_[op].state == EnvState::kRelease)) {
          EnvelopeEdge(op);
        } else {
          Envelope(op);
        }
        l.wake[op] = WakeMask(op);
      }
      any |= l.wake[op];
    }
    wake_any_ = any;
  }
  for (int op = 0; op < kLanes32; ++op) l.phase[op] = (l.phase[op] + l.step[op]) & phase_mask_;
}

// An operator's output at a 10-bit table phase, given its attenuation.
ZL_OPL_HOT int32_t Opl2::Output(const Operator& o, uint32_t att, uint32_t table_phase) {
  return kSignedOut[o.wave[table_phase & 1023] + att];
}

// The same for an operator whose last two outputs feed back.
ZL_OPL_HOT int32_t Opl2::OutputKept(Operator& o, uint32_t att, uint32_t table_phase) {
  const int32_t out = Output(o, att, table_phase);
  o.fb_sum = o.out + out;
  o.out = out;
  return out;
}

// The modulator of channel `ch` with its self-feedback: the sum of its last
// two outputs shifted right by 9 - FB (none for FB 0).
ZL_OPL_HOT int32_t Opl2::Modulator(int ch, const Frame& f) {
  Operator& m = ops_[ModulatorOf(ch)];
  const int32_t mod = (m.fb_sum * m.fb_mul) >> 8;
  return OutputKept(m, f.att[ModulatorOf(ch)], f.phase[ModulatorOf(ch)] + static_cast<uint32_t>(mod));
}

// A two-operator channel: FM (the modulator's output added to the carrier's
// phase) or additive (both heard).
ZL_OPL_HOT int32_t Opl2::Channel(int ch, const Frame& f) {
  const int32_t mo = Modulator(ch, f);
  const int32_t fm = ops_[ModulatorOf(ch)].fm_mask;
  const int32_t co = Output(ops_[CarrierOf(ch)], f.att[CarrierOf(ch)],
                            f.phase[CarrierOf(ch)] + static_cast<uint32_t>(mo & fm));
  return co + (mo & ops_[ModulatorOf(ch)].add_mask);
}

template <bool kRhythm>
void Opl2::Render(int16_t* out, size_t count) {
  Frame& f = frame_;
  // Only the drums read the noise generator and the cymbal's previous
  // phase. Without rhythm the generator's clocks are counted and run when
  // the drums next play, and the phase is kept after the last sample.
  if constexpr (kRhythm) {
    for (; noise_behind_ > 0; --noise_behind_) noise_ = LfsrSample(noise_);
  } else {
    noise_behind_ += count;
  }
  for (size_t i = 0; i < count; ++i) {
    StartSample();
    Advance(f);
    int32_t mix = 0;
    if constexpr (!kRhythm) {
#pragma GCC unroll 9
      for (int ch = 0; ch < kChannels; ++ch) mix += Channel(ch, f);
    } else {
#pragma GCC unroll 6
      for (int ch = 0; ch < 6; ++ch) mix += Channel(ch, f);

      // Bass drum: channel 6 as a normal voice, carrier only, counted twice.
      const int32_t mo = Modulator(6, f);
      const uint32_t pm = static_cast<uint32_t>(mo & ops_[kBassMod].fm_mask);
      mix += 2 * Output(ops_[kBassCar], f.att[kBassCar], f.phase[kBassCar] + pm);

      // Hi-hat and top cymbal phases mix bits of the hi-hat's own phase (h)
      // and the cymbal's (t). The hi-hat's slot comes before the cymbal's,
      // so it sees the cymbal bits of the previous sample.
      // The register shifts right and refills from bit 22, so after k < 23
      // clocks its bit 0 is the state's bit k.
      const uint32_t n_hh = (noise_ >> kHiHatSlot) & 1;
      const uint32_t n_sd = (noise_ >> kSnareSlot) & 1;
      const uint32_t h = f.phase[kHiHat], t = f.phase[kCymbal], tp = cymbal_bits_;
      const uint32_t x_hh = (((h >> 2) ^ (h >> 7)) | ((h >> 3) ^ (tp >> 5)) | ((tp >> 3) ^ (tp >> 5))) & 1;
      mix += 2 * OutputKept(ops_[kHiHat], f.att[kHiHat], (x_hh << 9) | ((x_hh ^ n_hh) ? 0xD0u : 0x34u));
      mix += 2 * OutputKept(ops_[kTomTom], f.att[kTomTom], f.phase[kTomTom]);
      // The snare: hi-hat phase bit 8 and noise.
      const uint32_t h8 = (h >> 8) & 1;
      mix += 2 * Output(ops_[kSnare], f.att[kSnare], (h8 << 9) | ((h8 ^ n_sd) << 8));
      const uint32_t x_tc = (((h >> 2) ^ (h >> 7)) | ((h >> 3) ^ (t >> 5)) | ((t >> 3) ^ (t >> 5))) & 1;
      mix += 2 * Output(ops_[kCymbal], f.att[kCymbal], (x_tc << 9) | 0x80u);
    }
    if constexpr (kRhythm) {
      cymbal_bits_ = f.phase[kCymbal];
      noise_ = LfsrSample(noise_);
    }
    out[i] = static_cast<int16_t>(std::clamp(mix, -32768, 32767));
    EndSample();
  }
  if constexpr (!kRhythm) {
    if (count > 0) cymbal_bits_ = f.phase[kCymbal];
  }
}

void Opl2::Generate(int16_t* out, size_t count) {
  // The mode only changes on writes, so it is chosen once per call.
  if (rhythm()) {
    Render<true>(out, count);
  } else {
    Render<false>(out, count);
  }
  if (dac_quantisation_) {
    for (size_t i = 0; i < count; ++i) out[i] = DacRoundTrip(out[i]);
  }
}

}  // namespace zl::opl
