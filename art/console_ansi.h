// The ANSI interpreter's console services on the real console.
#pragma once

#include "console/console.h"
#include "art/ansi.h"
#include "art/ansi_music.h"

namespace zl::viewer {

class ConsoleAnsi : public AnsiConsole {
 public:
  explicit ConsoleAnsi(Console& c) : c_(c) {}
  void SetForeground(uint8_t colour) override { c_.SetForeground(colour); }
  void SetBackground(uint8_t colour) override { c_.SetBackground(colour); }
  void SetBright() override { c_.SetBright(); }
  void ClearBright() override { c_.ClearBright(); }
  uint8_t GetAttribute() override { return c_.GetAttribute(); }
  void SetAttribute(uint8_t attribute) override { c_.SetAttribute(attribute); }
  void ClearScreen() override { c_.ClearScreen(); }
  void Beep(uint16_t hz, uint16_t ms) override { c_.Beep(hz, ms); }

 private:
  Console& c_;
};

// The same, playing a document's music (art/ansi_music.h) on the PC speaker
// by itself while the program goes on: the viewer's whole-file mode.
class MusicConsoleAnsi : public ConsoleAnsi {
 public:
  explicit MusicConsoleAnsi(Console& c) : ConsoleAnsi(c), machine_(c.machine()) {}
  void PlayMusic(std::string_view text) override { machine_.PlayTones(SpeakerTones(parser_.Parse(text))); }
  // A new file: PLAY's settings as at first, the last file's music stopped.
  void NewFile() {
    parser_ = PlayParser{};
    StopMusic();
  }
  void StopMusic() { machine_.StopTones(); }

 private:
  Machine& machine_;
  PlayParser parser_;
};

}  // namespace zl::viewer
