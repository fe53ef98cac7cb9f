#include "machine/machine.h"

#include <algorithm>

#include "machine/host.h"

namespace zl {

void TextPage::CopyIn(int64_t offset, std::span<const uint8_t> data) {
  for (size_t i = 0; i < data.size(); ++i) SetByte(offset + int64_t(i), data[i]);
}

bool Keyboard::Push(KeyWord k) {
  if (buffer_.size() >= kCapacity) return false;
  buffer_.push_back(k);
  return true;
}

KeyWord Keyboard::Pop() {
  KeyWord k = buffer_.front();
  buffer_.pop_front();
  return k;
}

void Pit::Control(uint8_t word) {
  lastControl_ = word;
  const int counter = word >> 6;
  if (counter < 3) highNext_[size_t(counter)] = false;
}

void Pit::Load(int counter, uint8_t byte) {
  auto& r = reload_[size_t(counter)];
  if (!highNext_[size_t(counter)]) {
    r.store(uint16_t((r.load() & 0xFF00) | byte));
  } else {
    r.store(uint16_t((r.load() & 0x00FF) | byte << 8));
  }
  highNext_[size_t(counter)] = !highNext_[size_t(counter)];
}

uint32_t Pit::Counter0RateHz() const {
  const uint32_t d = divisor0() == 0 ? 65536u : divisor0();
  return std::max<uint32_t>(1, 1193080u / d);
}

Pit::TickRate Pit::Counter0Rate() const {
  if (divisor0() == 0) return {kInputHz, 65536};
  return {Counter0RateHz(), 1};
}

uint32_t Pit::SpeakerHz() const {
  if ((Port61() & 3) != 3) return 0;
  const uint32_t d = divisor2() == 0 ? 65536u : divisor2();
  return kInputHz / d;
}

Machine::Machine(Host& host) : host_(&host) {
  timerVector = [this] { DefaultTimerHandler(); };
  SetMode3();
}

void Machine::TimerInterrupt() {
  if (timedToneTicks_ != 0 && --timedToneTicks_ == 0) pit.SetPort61(timedToneGate_);
  if (tuneSounding_) {
    toneLeftUs_ -= TickUs();
    while (tuneSounding_ && toneLeftUs_ <= 0) NextTone();
  }
  if (timerVector) timerVector();
}

void Machine::PlayTones(const std::vector<SpeakerTone>& tones) {
  InterruptGuard guard(*this);
  tune_.insert(tune_.end(), tones.begin(), tones.end());
  if (!tuneSounding_ && tuneNext_ < tune_.size()) {
    tuneSounding_ = true;
    // The first tick may come at once: one more keeps every tone at least
    // as long as asked, the first at most a tick longer.
    toneLeftUs_ = TickUs();
    NextTone();
  }
}

int64_t Machine::TickUs() const {
  // The time between ticks as the front ends space them.
  const Pit::TickRate rate = pit.Counter0Rate();
  return int64_t(rate.seconds * 1000000 / std::max<uint64_t>(1, rate.ticks));
}

void Machine::NextTone() {
  if (tuneNext_ == tune_.size()) {
    tune_.clear();
    tuneNext_ = 0;
    tuneSounding_ = false;
    pit.SetPort61(uint8_t(pit.Port61() & ~3));
    host().SpeakerChanged();
    return;
  }
  const SpeakerTone tone = tune_[tuneNext_++];
  toneLeftUs_ += tone.us;
  if (tone.divisor == 0) {
    pit.SetPort61(uint8_t(pit.Port61() & ~3));
  } else {
    constexpr uint8_t kCounter2SquareWave = 0xB6;  // counter 2, low then high byte, mode 3
    pit.Control(kCounter2SquareWave);
    pit.Counter2(uint8_t(tone.divisor & 0xFF));
    pit.Counter2(uint8_t(tone.divisor >> 8));
    pit.SetPort61(uint8_t(pit.Port61() | 3));
  }
  host().SpeakerChanged();
}

void Machine::StopTones() {
  InterruptGuard guard(*this);
  if (!tuneSounding_) return;
  tuneNext_ = tune_.size();
  NextTone();
}

bool Machine::TonesPlaying() {
  InterruptGuard guard(*this);
  return tuneSounding_;
}

bool Machine::StartTimedTone(uint16_t divisor, uint32_t ms) {
  InterruptGuard guard(*this);
  if (timedToneTicks_ != 0) return false;
  // Whole ticks at the timer's rate, rounded up; the first may come at once,
  // so one more keeps the tone at least `ms` long.
  const uint64_t rate = pit.Counter0RateHz();
  timedToneTicks_ = uint32_t((uint64_t(ms) * rate + 999) / 1000 + 1);
  timedToneGate_ = pit.Port61();
  constexpr uint8_t kCounter2SquareWave = 0xB6;  // counter 2, low then high byte, mode 3
  pit.Control(kCounter2SquareWave);
  pit.Counter2(uint8_t(divisor & 0xFF));
  pit.Counter2(uint8_t(divisor >> 8));
  pit.SetPort61(uint8_t(timedToneGate_ | 3));
  host().SpeakerChanged();
  return true;
}

void Machine::UserBreak() {
  keyboard.Push(KeyWord{0, 0});
  if (ctrlBreakVector) ctrlBreakVector();
}

void Machine::RunExitHooks() {
  // Each hook may put back the one it displaced; the loop then runs that one.
  // A bound guards against a hook that keeps re-registering itself.
  for (int guard = 0; exitHook && guard < 64; ++guard) {
    auto hook = std::move(exitHook);
    exitHook = nullptr;
    hook();
  }
}

void Machine::SetMode3() {
  bios.videoMode = 3;
  bios.columns = 80;
  bios.rowsMinusOne = 24;
  bios.charHeight = 16;
  bios.cursorColumn = 0;
  bios.cursorRow = 0;

  vga = StandardTextModeVga();

  // A cleared screen: spaces in light grey on black.
  for (int i = 0; i < 80 * 25; ++i) page.SetCell(i, TextCell{0x20, 0x07});
  for (int i = 80 * 25; i < kTextPageCells; ++i) page.SetCell(i, TextCell{0, 0});
}

VgaState StandardTextModeVga() {
  VgaState vga;
  vga.crtc.fill(0);
  vga.seq.fill(0);
  vga.setRowCells(kTextColumns);
  vga.setCellHeight(16);
  vga.setDisplayHeight(400);
  vga.setDisplayStart(0);
  vga.setCursorLocation(0);
  // The BIOS's underline cursor for 16-line cells: scan lines 13 and 14.
  vga.setCursorShape(13, 14);
  vga.attrPalette = kTextColourMap;
  vga.attrModeControl = 0x0C;
  vga.dac = DefaultPalette();
  vga.font.fill(0);
  vga.loadGlyphs(DefaultFont().data(), 256, 0, 16);
  return vga;
}

void VgaState::loadGlyphs(const uint8_t* table, int count, int first, int bytesPerGlyph, int map) {
  const int h = std::clamp(bytesPerGlyph, 0, 32);
  for (int i = 0; i < count && first + i < 256; ++i) {
    uint8_t* slot = &font[size_t(map & 7) * kMapBytes + size_t(first + i) * kGlyphBytes];
    std::fill(slot, slot + 32, uint8_t(0));
    std::copy(table + size_t(i) * size_t(bytesPerGlyph), table + size_t(i) * size_t(bytesPerGlyph) + h, slot);
  }
}

const std::array<DacEntry, 256>& DefaultPalette() {
  // Entries 0-63 are the 64 colours of the EGA set, as the VGA BIOS loads them
  // for the colour text modes: bits 0, 1, 2 add 2/3 of blue, green, red (42),
  // bits 3, 4, 5 add 1/3 of them (21). Entries 64-255 are not reached by any
  // text colour and are left black.
  static const std::array<DacEntry, 256> palette = [] {
    std::array<DacEntry, 256> p{};
    for (int i = 0; i < 64; ++i) {
      auto level = [i](int hi, int lo) { return uint8_t(((i >> hi) & 1) * 42 + ((i >> lo) & 1) * 21); };
      p[size_t(i)] = DacEntry{level(2, 5), level(1, 4), level(0, 3)};
    }
    return p;
  }();
  return palette;
}

InterruptGuard::InterruptGuard(Machine& m) : host_(m.host()) { host_.LockInterrupts(); }
InterruptGuard::~InterruptGuard() { host_.UnlockInterrupts(); }

}  // namespace zl
