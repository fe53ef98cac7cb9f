// The OPL2 emulator behind the engine's Chip interface.
#include <algorithm>
#include <cmath>

#include "frontends/sound/chip.h"
#include "opl/opl2.h"

namespace zl::sound {

static_assert(opl::Opl2::kSampleRate == int(kChipRate));
static_assert(opl::Opl2::kChannels == kChipChannels);

namespace {

using opl::Opl2;

// The meter's estimate of one operator's envelope, followed from the
// register values and key changes the chip receives (the emulator keeps its
// envelopes to itself). Attenuation in the chip's 0.1875 dB units, 0 loud,
// 511 silent. Rates as the chip applies them: effective rate 4R + key-scale,
// 2^(rate_hi - 13) x (1 + rate_lo / 4) steps a sample; decay and release add
// one unit a step, attack takes an eighth of the level each step, rate_hi 15
// attacks at once.
class EnvelopeEstimate {
 public:
  void KeyOn() { state_ = kAttack; }
  void KeyOff() { state_ = kRelease; }

  void Advance(const Opl2& chip, int op, int ch, uint64_t samples) {
    if (samples == 0 || (state_ == kRelease && level_ >= 511)) return;
    const uint8_t off = Opl2::kOperatorOffset[size_t(op)];
    const uint8_t r20 = chip.reg(uint8_t(0x20 + off));
    const uint8_t r60 = chip.reg(uint8_t(0x60 + off));
    const uint8_t r80 = chip.reg(uint8_t(0x80 + off));
    const unsigned keyScale = [&] {
      const uint8_t b0 = chip.reg(uint8_t(0xB0 + ch));
      const bool nts = chip.reg(0x08) & 0x40;
      const unsigned k = 2 * ((b0 >> 2) & 7) + (nts ? (b0 & 1) : ((b0 >> 1) & 1));
      return (r20 & 0x10) ? k : k >> 2;
    }();
    const bool sustained = r20 & 0x20;
    const unsigned sustainLevel = (r80 >> 4) == 15 ? 31 : unsigned(r80 >> 4);
    double left = double(samples);
    while (left > 0) {
      if (state_ == kAttack) {
        const unsigned ar = r60 >> 4;
        if (ar == 0) return;  // never moves
        if (std::min(15u, (4 * ar + keyScale) >> 2) == 15) {
          level_ = 0;
        } else {
          const double steps = Steps(ar, keyScale) * left + carry_;
          const int n = int(std::min(steps, 600.0));
          carry_ = steps - std::floor(steps);
          for (int i = 0; i < n && level_ > 0; ++i) level_ -= std::floor(level_ / 8) + 1;
          level_ = std::max(level_, 0.0);
          if (level_ > 0) return;
        }
        state_ = kDecay;
        carry_ = 0;
        left = 0;  // the rest of this stretch is not worth splitting
        continue;
      }
      unsigned rate;
      double limit = 511;
      if (state_ == kDecay) {
        rate = r60 & 0x0F;
        limit = sustainLevel * 16.0;
      } else if (state_ == kSustain) {
        if (sustained) return;
        rate = r80 & 0x0F;
      } else {
        rate = r80 & 0x0F;
      }
      if (state_ == kDecay && level_ >= limit) {
        state_ = kSustain;
        continue;
      }
      const double step = rate == 0 ? 0.0 : Steps(rate, keyScale);
      if (step == 0) return;
      const double need = (limit - level_) / step;
      if (state_ == kDecay && need <= left) {
        level_ = limit;
        left -= need;
        state_ = kSustain;
        continue;
      }
      level_ = std::min(511.0, level_ + step * left);
      if (level_ >= 504) level_ = 511;  // the chip's bottom snap
      return;
    }
  }

  // Amplitude in output units at total level `tl` (0.75 dB steps).
  uint16_t Amplitude(unsigned tl) const {
    const double units = level_ + 4.0 * tl;
    if (units >= 511) return 0;
    return uint16_t(4084.0 * std::pow(10.0, -units * 0.1875 / 20.0) + 0.5);
  }

 private:
  enum State { kAttack, kDecay, kSustain, kRelease };
  static double Steps(unsigned rate, unsigned keyScale) {
    const unsigned r = std::min(63u, 4 * rate + keyScale);
    return std::ldexp(1.0 + double(r & 3) / 4.0, int(std::min(15u, r >> 2)) - 13);
  }
  State state_ = kRelease;
  double level_ = 511;
  double carry_ = 0;
};

class Opl2Chip final : public Chip {
 public:
  Opl2Chip() { chip_.Reset(); }

  void Write(uint8_t reg, uint8_t value) override {
    if (reg >= 0xB0 && reg <= 0xB8) {
      const int ch = reg - 0xB0;
      const bool was = chip_.reg(reg) & 0x20;
      const bool now = value & 0x20;
      if (was != now) {
        // Bring the estimate to this write's position before the key change.
        Follow();
        for (int op : {Opl2::ModulatorOf(ch), Opl2::CarrierOf(ch)}) {
          if (now) env_[size_t(op)].KeyOn();
          else env_[size_t(op)].KeyOff();
        }
      }
    }
    chip_.Write(reg, value);
  }
  uint8_t Status() override { return chip_.ReadStatus(); }
  void Generate(int16_t* out, size_t n) override {
    chip_.Generate(out, n);
    pending_ += n;
  }

  // The carrier's estimated envelope at its total level, plus the
  // modulator's in additive mode (where it is heard too). Rhythm-mode drums
  // are keyed through 0xBD and are not followed.
  std::array<uint16_t, kChipChannels> ChannelAmplitudes() override {
    Follow();
    std::array<uint16_t, kChipChannels> a{};
    for (int ch = 0; ch < kChipChannels; ++ch) {
      auto level = [&](int op) {
        const unsigned tl = chip_.reg(uint8_t(0x40 + Opl2::kOperatorOffset[size_t(op)])) & 0x3F;
        return env_[size_t(op)].Amplitude(tl);
      };
      uint32_t v = level(Opl2::CarrierOf(ch));
      if (chip_.reg(uint8_t(0xC0 + ch)) & 1) v += level(Opl2::ModulatorOf(ch));
      a[size_t(ch)] = uint16_t(v);
    }
    return a;
  }

 private:
  void Follow() {
    if (pending_ == 0) return;
    for (int ch = 0; ch < kChipChannels; ++ch) {
      for (int op : {Opl2::ModulatorOf(ch), Opl2::CarrierOf(ch)}) env_[size_t(op)].Advance(chip_, op, ch, pending_);
    }
    pending_ = 0;
  }

  Opl2 chip_;
  std::array<EnvelopeEstimate, Opl2::kOperators> env_{};
  uint64_t pending_ = 0;  // samples generated since the estimates were last advanced
};

}  // namespace

std::unique_ptr<Chip> MakeOpl2Chip() { return std::make_unique<Opl2Chip>(); }

}  // namespace zl::sound
