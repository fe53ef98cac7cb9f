#include "music/rad_player.h"

#include "music/rad_module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace zl {
namespace {

constexpr int kChannels = 9;
constexpr int kLines = 64;

// The PIT input constant the player computes its divisor from (not the
// 1193182 Hz of the oscillator): 1193080 / 50 = 23861.
constexpr uint32_t kPitConstant = 1193080;
constexpr uint32_t kFastRate = 50;
constexpr uint8_t kPitControlCounter0 = 0x36;  // counter 0, low then high byte, mode 3

// Entry fields.
constexpr uint8_t kLastBit = 0x80;  // line header: last stored line; channel byte: last entry
enum Effect : uint8_t {
  kSlideUp = 1,
  kSlideDown = 2,
  kToneSlide = 3,
  kToneVolumeSlide = 5,
  kVolumeSlide = 10,
  kSetVolume = 12,
  kLineJump = 13,
  kSetSpeed = 15,
};

// Entry size: channel, note, instrument/effect, and a parameter when the
// effect is not 0.
constexpr uint32_t EntrySize(uint8_t instEffect) { return (instEffect & 0x0F) ? 4 : 3; }

// Volume slide step from the parameter: below 50 softer by p, from 50 on
// louder by p - 50. The step is 8-bit signed, so -(p - 50) wraps for p of 179
// and above.
int8_t VolumeSlideStep(uint8_t p) {
  if (p < 50) return int8_t(p);
  return int8_t(uint8_t(0u - uint32_t(p - 50)));
}

}  // namespace

// The exit-hook link RadInstall registers. Its type identifies it in the
// exit chain, so RadRemove can tell whether the hook is still its own. It
// reaches the player through a shared cell that the player clears when it is
// destroyed, so a link left in the chain never calls into a dead player.
struct RadPlayer::RemoveHook {
  std::shared_ptr<RadPlayer*> player;
  Machine* machine;
  uint32_t generation;
  std::function<void()> previous;
  void operator()() const {
    RadPlayer* p = *player;
    if (p && p->installed && p->installGeneration_ == generation) {
      p->RadRemove();  // puts `previous` back itself
    } else {
      // This install was removed while a later hook sat on top of it: only
      // pass the chain on.
      machine->exitHook = previous;
    }
  }
};

RadPlayer::RadPlayer(Machine& m) : m_(m), self_(std::make_shared<RadPlayer*>(this)) {}

RadPlayer::~RadPlayer() {
  // A player that goes away while hooked must not leave the machine calling
  // into it.
  RadRemove();
  *self_ = nullptr;
}

// ---------------------------------------------------------------------------
// Chip output and timer
// ---------------------------------------------------------------------------

// The emulated port needs no settling time, so the status reads that pace the
// writes on the real chip are left out: only the order of the writes matters.
void RadPlayer::OplWrite(uint8_t reg, uint8_t value) { m_.opl.Write(reg, value); }

void RadPlayer::RadSilence() {
  InterruptGuard guard(m_);
  playing = false;
  // Operator and channel registers 0x20..0xF5; 0x01..0x1F stay as they are.
  for (int reg = 0x20; reg <= 0xF5; ++reg) OplWrite(uint8_t(reg), 0);
}

void RadPlayer::SetTimerRate(uint32_t ticksPerSecond) {
  const uint32_t divisor = kPitConstant / ticksPerSecond;
  m_.pit.Control(kPitControlCounter0);
  m_.pit.Counter0(uint8_t(divisor & 0xFF));
  m_.pit.Counter0(uint8_t(divisor >> 8));
  timerDivisor = uint16_t(divisor);
  chainAccumulator = 0;
}

void RadPlayer::ResetTimerRate() {
  // A count of 0 is 65536: the PC's standard 18.2 ticks a second.
  m_.pit.Control(kPitControlCounter0);
  m_.pit.Counter0(0);
  m_.pit.Counter0(0);
}

void RadPlayer::RadInstall(uint8_t options) {
  InterruptGuard guard(m_);
  // A second install would save its own handler as the one to pass ticks on
  // to, and every tick would then recurse for ever: it is refused.
  if (installed) return;
  ++installGeneration_;
  previousHandler = m_.timerVector;
  previousExitHook = m_.exitHook;
  m_.exitHook = RemoveHook{self_, &m_, installGeneration_, previousExitHook};
  m_.timerVector = [this] { RadTimerHandler(); };
  fastTimer = (options & 1) != 0;
  if (fastTimer) SetTimerRate(kFastRate);
  installed = true;
}

void RadPlayer::RadTimerHandler() {
  RadTick();
  if (fastTimer) {
    // Pass on timerDivisor of every 65536 ticks: the ones whose addition
    // carries out of 16 bits. The previous handler then runs at the PIT's
    // standard average rate.
    chainAccumulator = uint16_t(chainAccumulator + timerDivisor);
    if (chainAccumulator >= timerDivisor) return;  // no carry: acknowledged here
  }
  if (previousHandler) previousHandler();
}

void RadPlayer::RadRemove() {
  InterruptGuard guard(m_);
  if (!installed) return;
  // Put the saved hook back when the exit hook is still ours, or when the exit
  // chain is running (it clears the hook before calling it). If a later hook
  // was chained on top of ours, it stays, and our link passes the chain on
  // when it is reached.
  const auto* current = m_.exitHook.target<RemoveHook>();
  if (!m_.exitHook || (current && *current->player == this)) m_.exitHook = previousExitHook;
  previousExitHook = nullptr;
  m_.timerVector = previousHandler;
  previousHandler = nullptr;
  if (fastTimer) ResetTimerRate();
  // The handler is unhooked, so no tick can read the released bytes.
  if (ownsBuffer) {
    if (module.data() == ownedBuffer.get()) module = {};
    ownedBuffer.reset();
    ownedSize = 0;
    ownsBuffer = false;
  }
  playing = false;
  installed = false;
}

// ---------------------------------------------------------------------------
// Module start-up
// ---------------------------------------------------------------------------

uint8_t RadPlayer::RadInitModule(std::span<const uint8_t> bytes) {
  InterruptGuard guard(m_);
  RadSilence();
  OplWrite(0x01, 0x20);  // wave-select enable
  OplWrite(0x08, 0x00);
  OplWrite(0xBD, 0x00);  // melodic mode, no deep tremolo or vibrato

  // Positions are 16 bits: a module is at most 65535 bytes.
  if (bytes.size() > kRadMaxModuleBytes) bytes = bytes.first(kRadMaxModuleBytes);
  module = bytes;
  const RadCheck check = CheckRadModule(bytes);
  if (!check.layout) return kRejected;
  const RadLayout& layout = *check.layout;

  instrumentSlots = layout.instrumentSlots;
  speed = layout.flags & 0x1F;
  orderListLength = layout.orderListLength;
  orderListPos = layout.orderListPos;
  patternTablePos = layout.patternTablePos;
  ReadOrderPosition(0);
  line = 0;
  countdown = 0;
  playing = true;  // last, once every field is in place
  return kAccepted;
}

uint8_t RadPlayer::RadLoadFile(const std::string& path, int32_t offset, int32_t size) {
  // The file is read without holding the interrupt lock (ticks go on meanwhile)
  // into a buffer of our own; only then is the player's state touched.
  if (offset < 0 || size < 0 || size > int32_t(kRadMaxModuleBytes)) return kUnreadable;
  // Read-only: nothing is ever written to a module file. Non-blocking open and
  // a regular-file check, so that a FIFO or device under a module's name can
  // neither hang nor feed the player.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kUnreadable;
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return kUnreadable;
  const int64_t fileLength = st.st_size;
  int64_t want = size;
  if (want == 0) {
    const int64_t rest = fileLength - offset;
    want = rest < 65536 ? rest : int64_t(kRadMaxModuleBytes);
  }
  if (want <= 0 || offset + want > fileLength) return kUnreadable;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(want)]);
  if (!buffer) return kUnreadable;
  int64_t got = 0;
  while (got < want) {
    const ssize_t n = ::pread(fd, buffer.get() + got, size_t(want - got), off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kUnreadable;  // a read error, or the file shrank: a short read
    got += n;
  }
  closer.fd = -1;
  if (::close(fd) != 0) return kUnreadable;
  return RadLoadBuffer(std::move(buffer), size_t(want));
}

uint8_t RadPlayer::RadLoadBuffer(std::unique_ptr<uint8_t[]> buffer, size_t size) {
  if (!buffer || size == 0) return kUnreadable;
  size = std::min<size_t>(size, kRadMaxModuleBytes);
  InterruptGuard guard(m_);
  // A module loaded earlier may be the one playing: it stops before its bytes
  // are released (and RadInitModule silences the chip first thing).
  playing = false;
  if (ownsBuffer && module.data() == ownedBuffer.get()) module = {};
  ownedBuffer = std::move(buffer);
  ownedSize = uint16_t(size);
  ownsBuffer = true;
  return RadInitModule({ownedBuffer.get(), size});
}

// ---------------------------------------------------------------------------
// Order list
// ---------------------------------------------------------------------------

void RadPlayer::ReadOrderPosition(uint16_t position) {
  // RadInitModule has checked that every chain of markers reaches a pattern
  // inside the list; the bound only keeps a corrupted list from looping.
  const auto entryAt = [&](uint16_t p) { return module[size_t(orderListPos) + p]; };
  uint16_t p = position < orderListLength ? position : 0;
  uint8_t entry = entryAt(p);
  for (int hops = 0; (entry & 0x80) && hops <= orderListLength; ++hops) {
    p = uint16_t(entry & 0x7F);
    if (p >= orderListLength) break;
    entry = entryAt(p);
  }
  orderPos = p;
  patternPos.reset();
  if ((entry & 0x80) || entry >= 32 || p >= orderListLength) return;
  const size_t slot = size_t(patternTablePos) + 2 * size_t(entry);
  const uint16_t at = uint16_t(module[slot] | module[slot + 1] << 8);
  if (at != 0) patternPos = at;
}

void RadPlayer::AdvanceOrder() {
  uint16_t next = uint16_t(orderPos + 1);
  if (next >= orderListLength) next = 0;
  ReadOrderPosition(next);
}

// ---------------------------------------------------------------------------
// Channel operations
// ---------------------------------------------------------------------------

uint16_t RadPlayer::GetChannelPitch(int channel) const {
  const RadChannel& c = channels[size_t(channel)];
  const int fnumber = c.frequencyLow + 256 * (c.keyBlock & 0x03);
  const int block = (c.keyBlock >> 2) & 0x07;
  return uint16_t(block * kPitchPerBlock + fnumber - kPitchFNumberBase);
}

void RadPlayer::SetChannelPitch(int channel, uint16_t pitch) {
  RadChannel& c = channels[size_t(channel)];
  const unsigned block = pitch / kPitchPerBlock;
  const unsigned fnumber = pitch % kPitchPerBlock + kPitchFNumberBase;
  // Pitches past 2751 give a block of 8 or more; its upper bits land in the
  // key-on bit and the unused top bits, as the register arithmetic gives.
  c.keyBlock = uint8_t((c.keyBlock & 0xE0) | ((block * 4) & 0xFF) | (fnumber >> 8));
  OplWrite(uint8_t(0xB0 + channel), c.keyBlock);
  c.frequencyLow = uint8_t(fnumber & 0xFF);
  OplWrite(uint8_t(0xA0 + channel), c.frequencyLow);
}

void RadPlayer::SetChannelVolume(int channel, uint8_t volume) {
  RadChannel& c = channels[size_t(channel)];
  if (volume > 63) volume = 63;
  c.carrierLevel = uint8_t((c.carrierLevel & 0xC0) | (63 - volume));
  OplWrite(uint8_t(ChannelOperator[size_t(channel)] + 0x23), c.carrierLevel);
}

void RadPlayer::LoadInstrument(int channel, int instrument) {
  if (instrument < 1 || instrument > 31) return;
  const auto& slot = instrumentSlots[size_t(instrument - 1)];
  if (!slot) return;
  const uint8_t* b = module.data() + *slot;
  const uint8_t m = ChannelOperator[size_t(channel)];
  channels[size_t(channel)].carrierLevel = b[2];
  OplWrite(m, b[1]);
  OplWrite(uint8_t(m + 0x03), b[0]);
  OplWrite(uint8_t(m + 0x20), b[3]);
  OplWrite(uint8_t(m + 0x23), b[2]);
  OplWrite(uint8_t(m + 0x40), b[5]);
  OplWrite(uint8_t(m + 0x43), b[4]);
  OplWrite(uint8_t(m + 0x60), b[7]);
  OplWrite(uint8_t(m + 0x63), b[6]);
  OplWrite(uint8_t(m + 0xC0), b[10]);
  OplWrite(uint8_t(m + 0xC3), b[9]);
  OplWrite(uint8_t(0xC0 + channel), b[8]);
}

std::optional<uint8_t> RadPlayer::PlayEntry(int channel, uint8_t noteByte, uint8_t instEffect, uint8_t parameter) {
  RadChannel& c = channels[size_t(channel)];
  const uint8_t effect = instEffect & 0x0F;
  const int note = noteByte & 0x0F;
  const int octave = (noteByte >> 4) & 0x07;

  if (noteByte != 0) {
    if (effect == kToneSlide) {
      // A note with slide to note is the slide's target, never struck. Any
      // other note value (13, 14, key off, or none with only octave bits)
      // makes the entry do nothing at all.
      if (note >= 1 && note <= 12) {
        c.toneSlideTarget = uint16_t(octave * kPitchPerBlock + NoteFNumber[size_t(note - 1)] - kPitchFNumberBase);
        c.toneSlideActive = true;
        if (parameter != 0) c.toneSlideSpeed = parameter;
      }
      return std::nullopt;
    }
    c.keyBlock &= uint8_t(~0x20);
    OplWrite(uint8_t(0xB0 + channel), c.keyBlock);
    const int instrument = 16 * (noteByte >> 7) + (instEffect >> 4);
    if (instrument != 0) LoadInstrument(channel, instrument);
    if (note >= 1 && note <= 12) {
      const uint16_t f = NoteFNumber[size_t(note - 1)];
      c.frequencyLow = uint8_t(f & 0xFF);
      c.keyBlock = uint8_t(octave * 4 | 0x20 | f >> 8);
      OplWrite(uint8_t(0xA0 + channel), c.frequencyLow);
      OplWrite(uint8_t(0xB0 + channel), c.keyBlock);
    }
    // Key off (15) ends here; 0 (octave bits alone), 13 and 14 start nothing.
  }

  switch (effect) {
    case kSlideUp:
      c.slideStep = int8_t(parameter);
      break;
    case kSlideDown:
      c.slideStep = int8_t(uint8_t(0u - parameter));
      break;
    case kToneSlide:  // without a note: on toward the remembered target
      if (parameter != 0) c.toneSlideSpeed = parameter;
      c.toneSlideActive = true;
      break;
    case kToneVolumeSlide:
      c.volumeSlideStep = VolumeSlideStep(parameter);
      c.toneSlideActive = true;
      break;
    case kVolumeSlide:
      c.volumeSlideStep = VolumeSlideStep(parameter);
      break;
    case kSetVolume:
      SetChannelVolume(channel, parameter);
      break;
    case kLineJump:
      if (parameter < kLines) return parameter;
      break;
    case kSetSpeed:
      speed = parameter;
      break;
    default:
      break;
  }
  return std::nullopt;
}

void RadPlayer::UpdateEffects() {
  for (int ch = 0; ch < kChannels; ++ch) {
    RadChannel& c = channels[size_t(ch)];
    if (c.slideStep != 0) SetChannelPitch(ch, uint16_t(GetChannelPitch(ch) + c.slideStep));
    if (c.volumeSlideStep != 0) {
      int volume = 63 - (c.carrierLevel & 0x3F);
      if (c.volumeSlideStep > 0) {
        volume -= c.volumeSlideStep;
        if (volume < 0) volume = 0;
      } else {
        volume += -int(c.volumeSlideStep);
        if (volume > 63) volume = 63;
      }
      SetChannelVolume(ch, uint8_t(volume));
    }
    if (c.toneSlideActive) {
      const uint16_t p = GetChannelPitch(ch);
      const int s = int8_t(c.toneSlideSpeed);
      const uint16_t t = c.toneSlideTarget;
      uint16_t next = t;
      if (p > t) {
        const int d = int(p) - s;
        if (d >= 0 && uint16_t(d) > t) next = uint16_t(d);
      } else if (p < t) {
        const uint16_t d = uint16_t(int(p) + s);
        if (d < t) next = d;
      }
      if (next == t) c.toneSlideActive = false;
      SetChannelPitch(ch, next);
    }
  }
}

// ---------------------------------------------------------------------------
// The sequencer step
// ---------------------------------------------------------------------------

void RadPlayer::RadTick() {
  if (!playing) return;
  if (countdown != 0) {
    --countdown;
    UpdateEffects();
    return;
  }
  for (RadChannel& c : channels) {
    c.slideStep = 0;
    c.volumeSlideStep = 0;
    c.toneSlideActive = false;
  }

  std::optional<uint8_t> jump;
  if (patternPos) {
    const uint32_t pos = *patternPos;
    const auto lineSize = RadStoredLineSize(module, pos);
    if (!lineSize) {
      // Line data that would run past the module's end: the pattern has no
      // more stored lines.
      patternPos.reset();
    } else if ((module[pos] & 0x7F) == line) {
      const uint8_t header = module[pos];
      uint32_t at = pos + 1;
      for (;;) {
        const uint8_t channelByte = module[at];
        const uint8_t noteByte = module[at + 1];
        const uint8_t instEffect = module[at + 2];
        const uint8_t parameter = (instEffect & 0x0F) ? module[at + 3] : 0;
        at += EntrySize(instEffect);
        // Channels 9 to 15 have no channel record or registers: passed over.
        const int channel = channelByte & 0x0F;
        if (channel < kChannels) jump = PlayEntry(channel, noteByte, instEffect, parameter);
        if (jump || (channelByte & kLastBit)) break;
      }
      if (!jump) {
        if (header & kLastBit) {
          patternPos.reset();
        } else {
          patternPos = uint16_t(at);
        }
      }
    }
  }

  if (!jump) {
    countdown = uint8_t(speed - 1);
    if (++line >= kLines) {
      line = 0;
      AdvanceOrder();
    }
    return;
  }

  // Line jump: the jump's line lasts one tick longer than a plain line.
  countdown = speed;
  line = *jump;
  AdvanceOrder();
  // Find the first stored line numbered `line` or more in the new pattern.
  while (patternPos) {
    const uint32_t pos = *patternPos;
    const auto lineSize = RadStoredLineSize(module, pos);
    if (!lineSize) {
      patternPos.reset();
      break;
    }
    const uint8_t header = module[pos];
    if ((header & 0x7F) >= line) break;
    if (header & kLastBit) {
      patternPos.reset();
      break;
    }
    patternPos = uint16_t(pos + *lineSize);
  }
}

}  // namespace zl
