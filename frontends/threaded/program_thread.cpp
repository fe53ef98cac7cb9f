#include "frontends/threaded/program_thread.h"

namespace zl {

ProgramThread::ProgramThread(ThreadedHost& host, Machine& m, const ProgramMain& program, std::function<void()> onEnd)
    : thread_([this, &host, &m, program, onEnd = std::move(onEnd)] {
        outcome_ = RunProgram(m, program);
        // The last picture, for a front end that shows the end state.
        host.PublishFinal();
        done_.store(true, std::memory_order_release);
        if (onEnd) onEnd();
      }) {}

ProgramThread::~ProgramThread() { Join(); }

void ProgramThread::Join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace zl
