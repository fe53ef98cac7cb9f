// Turns the bytes a terminal sends for key presses into PC key presses.
//
// Understood: printable ASCII and UTF-8 text (typed as its code page 437
// byte), control bytes (Ctrl+letter and friends), CSI and SS3 sequences of
// the xterm family (cursor keys, editing keys, F1-F12, with the xterm
// modifier parameter), the linux console's F1-F5, Esc+key as Alt+key, and
// the kitty keyboard protocol's CSI u form with press/repeat/release events,
// as well as the replies to the protocol query (CSI ? flags u) and to the
// primary device-attributes request (CSI ? ... c), and the mouse reports of
// SGR mode 1006 (CSI < button ; column ; row M for a press, m for a release).
//
// A lone Esc cannot be told from the start of a sequence by its byte; the
// decoder keeps it pending and the caller calls Flush when no further byte
// has come within a short time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/threaded/bios_keys.h"

namespace zl {

struct TermInput {
  enum class Kind : uint8_t {
    kKey,          // a key event (`key`, `action`)
    kBreak,        // Ctrl-Break (Ctrl+Pause, or Ctrl+\ in a legacy terminal)
    kKittyFlags,   // reply to CSI ? u: the protocol is there; `value` = flags
    kDeviceReply,  // reply to the primary device-attributes request
    kMouse,        // a mouse report: `mouse`
  };
  // A mouse report in SGR form: the button number with its modifier and
  // motion bits as sent (0 left, 1 middle, 2 right, 64 wheel up, 65 wheel
  // down; +4 shift, +8 alt, +16 ctrl, +32 motion), the 1-based cell, and
  // whether a button went down (M) or up (m).
  struct Mouse {
    int button = 0;
    int column = 0, row = 0;
    bool press = true;
    bool wheel() const { return (button & 64) != 0 && (button & 32) == 0; }
    bool wheelUp() const { return wheel() && (button & 3) == 0; }
    bool wheelDown() const { return wheel() && (button & 3) == 1; }
    bool leftPress() const { return press && (button & (64 | 32 | 3)) == 0; }
    friend bool operator==(const Mouse&, const Mouse&) = default;
  };
  enum class Action : uint8_t { kPress, kRepeat, kRelease };

  Kind kind = Kind::kKey;
  BiosKey key;
  Action action = Action::kPress;
  // Sent as a legacy byte (Enter, Tab, Backspace) even under the kitty
  // protocol, so no release will be reported for it.
  bool legacyByte = false;
  int value = 0;
  Mouse mouse;

  friend bool operator==(const TermInput&, const TermInput&) = default;
};

class KeyDecoder {
 public:
  // Decodes what it can of `bytes` (after what is pending) into `out`.
  void Feed(std::string_view bytes, std::vector<TermInput>& out);
  // Whether an unfinished sequence (a lone Esc, a partial CSI or UTF-8
  // character) is waiting for more bytes.
  bool Pending() const { return !buf_.empty(); }
  // No more bytes came in time: a lone Esc is the Esc key, Esc + partial
  // sequence is dropped, and so is a partial UTF-8 character.
  void Flush(std::vector<TermInput>& out);

 private:
  // Decodes one input from the front of buf_; returns the bytes used, or 0
  // when the input is not complete yet.
  size_t DecodeOne(std::vector<TermInput>& out);
  size_t DecodeCsi(std::vector<TermInput>& out);
  size_t DecodeSs3(std::vector<TermInput>& out);
  // One character (ASCII, control byte or UTF-8) at `pos`, with `mods`.
  size_t DecodeChar(size_t pos, Modifiers mods, std::vector<TermInput>& out);

  std::string buf_;
  // In the middle of a sequence too long to be a key: its parameter and
  // intermediate bytes are dropped until another byte comes.
  bool skipping_ = false;
};

}  // namespace zl
