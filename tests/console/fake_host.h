// A recording Host for the console and display tests: time moves only when a
// wait asks it to, the retrace signal is a flag the waits toggle, and every
// call is logged so a test can check the order of waits and writes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/host.h"
#include "machine/machine.h"

namespace zl::testing {

class FakeHost : public Host {
 public:
  uint64_t NowUs() override { return nowUs; }
  void SleepMs(uint32_t ms) override {
    log.push_back("sleep " + std::to_string(ms));
    nowUs += uint64_t(ms) * 1000;
    if (onSleep) onSleep();
  }
  bool RetraceActive() override { return retrace; }
  void WaitRetrace(bool active) override {
    log.push_back(active ? "retrace on" : "retrace off");
    if (onRetraceWait) onRetraceWait(active);
    retrace = active;
  }
  void WaitForKey() override {
    log.push_back("wait key");
    if (keys.empty()) throw ProgramExit{3, "no keys"};
    machine->keyboard.Push(KeyWord::FromWord(keys.front()));
    keys.erase(keys.begin());
  }
  void PollInput() override { log.push_back("poll"); }
  void LockInterrupts() override {}
  void UnlockInterrupts() override {}
  void SpeakerChanged() override { log.push_back("speaker"); }

  int Count(const std::string& entry) const {
    int n = 0;
    for (const auto& e : log) n += e == entry;
    return n;
  }

  Machine* machine = nullptr;
  std::vector<uint16_t> keys;  // handed out one per WaitForKey
  uint64_t nowUs = 0;
  bool retrace = false;
  // Called before the retrace flag changes: lets a test look at the state
  // as it stands when a wait begins.
  std::function<void(bool)> onRetraceWait;
  std::function<void()> onSleep;
  std::vector<std::string> log;
};

// A machine on a fake host, in mode 3 as at program start.
struct FakeMachine {
  FakeHost host;
  Machine m{host};
  FakeMachine() { host.machine = &m; }
};

}  // namespace zl::testing
