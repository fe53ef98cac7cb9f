// The input an interactive front end hands to the program: key presses and
// releases, the user break, held keys (a mouse wheel's notch) and clicks,
// queued as they come and moved into the machine when the program next
// enters a Host call, the moment a PC program would notice them too.
//
// Not locked: a host whose front end runs on another thread (ThreadedHost)
// keeps it under its own mutex; the web page's host has one thread.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "machine/machine.h"

namespace zl {

class InputQueue {
 public:
  // A key press as the keyboard interrupt handles it: port 0x60 takes the
  // make code (when not 0), and the key word, if any, is queued.
  void Key(std::optional<KeyWord> word, uint8_t makeCode);
  // A key release: port 0x60 takes the break code (make code | 0x80).
  void Release(uint8_t makeCode);
  // Ctrl-Break: the machine's UserBreak (queues 0x0000, calls vector 1Bh).
  void Break();
  // A key held for a number of displayed frames (a mouse wheel's notch):
  // `words` copies of the key word are queued, port 0x60 takes the make
  // code, and the break code follows once the program has waited for
  // `frames` retraces (CountRetrace), or when it waits for a key with none
  // queued (EndHold), or at the next other key. A second hold of the same
  // key adds to the first.
  void HeldKey(KeyWord word, uint8_t makeCode, int words, int frames);
  // A left-button press on the screen's cell: handed to the machine's mouse
  // handler, if the program has one.
  void Click(MouseClick click);

  bool empty() const { return events_.empty(); }

  // Moves what is queued into the machine, in order.
  void Drain(Machine& m);
  // The program waited for the retrace of frame `frame`: a hold counts each
  // frame once, however the program got there (the first even in the frame
  // the hold began in).
  void CountRetrace(uint64_t frame);
  // A hold is over: port 0x60 takes its break code.
  void EndHold(Machine& m);

 private:
  struct Event {
    enum class Kind : uint8_t { kKey, kRelease, kBreak, kHeld, kClick } kind;
    std::optional<KeyWord> word;
    uint8_t scan = 0;
    int words = 0, frames = 0;
    MouseClick click{};
  };
  struct Hold {
    uint8_t make;
    int framesLeft;
    std::optional<uint64_t> lastFrame;  // the frame of the last retrace counted, none yet
  };

  std::deque<Event> events_;
  std::optional<Hold> hold_;
};

}  // namespace zl
