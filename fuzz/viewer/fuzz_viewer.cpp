// Arbitrary bytes drawn as a chosen file is drawn: cut into pieces and fed
// through the ANSI interpreter onto the page. The input is drawn twice on
// the same interpreter, as two files viewed one after the other are (the
// sequence state and the saved cursor carry over). Checked on every run:
// the drawing ends, the cursor rules hold and the page stays the page.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "machine/host.h"
#include "machine/machine.h"
#include "viewer/ansi.h"
#include "viewer/file_display.h"

namespace {

class FuzzHost : public zl::Host {
 public:
  uint64_t NowUs() override { return now_; }
  void SleepMs(uint32_t ms) override { now_ += uint64_t(ms) * 1000; }
  bool RetraceActive() override { return false; }
  void WaitRetrace(bool) override {}
  void WaitForKey() override { std::abort(); }  // drawing never waits for a key
  void PollInput() override {}
  void LockInterrupts() override {}
  void UnlockInterrupts() override {}

 private:
  uint64_t now_ = 0;
};

class ConsoleAnsi : public zl::viewer::AnsiConsole {
 public:
  explicit ConsoleAnsi(zl::Console& c) : c_(c) {}
  void SetForeground(uint8_t v) override { c_.SetForeground(v); }
  void SetBackground(uint8_t v) override { c_.SetBackground(v); }
  void SetBright() override { c_.SetBright(); }
  void ClearBright() override { c_.ClearBright(); }
  uint8_t GetAttribute() override { return c_.GetAttribute(); }
  void SetAttribute(uint8_t a) override { c_.SetAttribute(a); }
  void ClearScreen() override { c_.ClearScreen(); }
  void StartTone(uint16_t hz) override { c_.StartTone(hz); }
  void WaitMs(uint16_t ms) override { c_.WaitMs(ms); }
  void StopTone() override { c_.StopTone(); }

 private:
  zl::Console& c_;
};

class BytesFile : public zl::viewer::ReadFile {
 public:
  BytesFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int64_t Size() override { return int64_t(size_); }
  bool Seek(int64_t offset) override {
    position_ = size_t(offset);
    return true;
  }
  int64_t Read(uint8_t* buffer, size_t count) override {
    const size_t n = position_ >= size_ ? 0 : std::min(count, size_ - position_);
    if (n) std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return int64_t(n);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzHost host;
  zl::Machine m(host);
  zl::Console console(m);
  console.StartConsole();
  ConsoleAnsi ansiConsole(console);
  zl::viewer::AnsiInterpreter ansi(m.page, ansiConsole);
  for (int view = 0; view < 2; ++view) {
    m.page.Fill(0);
    BytesFile file(data, size);
    zl::viewer::ResetForFile(ansi, ansiConsole);
    zl::viewer::DrawText(file, ansi);
    // A piece starts at or above row 206 (or at a restored row, a byte) and
    // its at most 255 bytes move the cursor down one row each at most.
    if (ansi.lineCount() > 255 + 255) std::abort();
    if (ansi.column() > 80) std::abort();
  }
  return 0;
}
