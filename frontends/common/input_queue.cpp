#include "frontends/common/input_queue.h"

namespace zl {

void InputQueue::Key(std::optional<KeyWord> word, uint8_t makeCode) {
  events_.push_back(Event{Event::Kind::kKey, word, makeCode});
}

void InputQueue::Release(uint8_t makeCode) { events_.push_back(Event{Event::Kind::kRelease, std::nullopt, makeCode}); }

void InputQueue::Break() { events_.push_back(Event{Event::Kind::kBreak, std::nullopt, 0}); }

void InputQueue::HeldKey(KeyWord word, uint8_t makeCode, int words, int frames) {
  Event e{Event::Kind::kHeld, word, makeCode};
  e.words = words;
  e.frames = frames;
  events_.push_back(e);
}

void InputQueue::Click(MouseClick click) {
  Event e{Event::Kind::kClick, std::nullopt, 0};
  e.click = click;
  events_.push_back(e);
}

void InputQueue::CountRetrace(uint64_t frame) {
  if (!hold_) return;
  if (frame != hold_->lastFrame) {
    hold_->lastFrame = frame;
    --hold_->framesLeft;
  }
}

void InputQueue::EndHold(Machine& m) {
  if (!hold_) return;
  m.keyboard.SetPort60(uint8_t(hold_->make | 0x80));
  hold_.reset();
}

void InputQueue::Drain(Machine& m) {
  while (!events_.empty()) {
    const Event e = events_.front();
    events_.pop_front();
    switch (e.kind) {
      case Event::Kind::kKey:
        if (e.scan != 0) {
          hold_.reset();  // the port shows the new key from now on
          m.keyboard.SetPort60(e.scan);
        }
        if (e.word) m.keyboard.Push(*e.word);
        break;
      case Event::Kind::kRelease:
        if (e.scan != 0) {
          hold_.reset();
          m.keyboard.SetPort60(uint8_t(e.scan | 0x80));
        }
        break;
      case Event::Kind::kBreak:
        m.UserBreak();
        break;
      case Event::Kind::kHeld:
        if (hold_ && hold_->make == e.scan) {
          hold_->framesLeft += e.frames;
        } else {
          EndHold(m);
          m.keyboard.SetPort60(e.scan);
          hold_ = Hold{e.scan, e.frames, std::nullopt};
        }
        for (int i = 0; i < e.words; ++i) m.keyboard.Push(*e.word);
        break;
      case Event::Kind::kClick:
        if (m.mouseHandler) m.mouseHandler(e.click);
        break;
    }
  }
  if (hold_ && hold_->framesLeft <= 0) EndHold(m);
}

}  // namespace zl
