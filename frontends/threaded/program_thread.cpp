#include "frontends/threaded/program_thread.h"

#include <exception>

namespace zl {

ProgramThread::ProgramThread(ThreadedHost& host, Machine& m, const ProgramMain& program, std::function<void()> onEnd)
    : thread_([this, &host, &m, program, onEnd = std::move(onEnd)] {
        ProgramOutcome out;
        try {
          out.code = program(m);
        } catch (const ProgramExit& e) {
          out.code = e.code;
          out.message = e.message;
        } catch (const std::exception& e) {
          out.code = 70;
          out.message = std::string("internal error: ") + e.what();
        }
        // The hooks (the music's timer restore among them) run whatever
        // ended the program; one that ends the program again is done.
        try {
          m.RunExitHooks();
        } catch (const ProgramExit&) {
        } catch (const std::exception& e) {
          if (out.message.empty()) out.message = std::string("internal error in an exit hook: ") + e.what();
        }
        host.PublishFinal();
        outcome_ = std::move(out);
        done_.store(true, std::memory_order_release);
        if (onEnd) onEnd();
      }) {}

ProgramThread::~ProgramThread() {
  if (thread_.joinable()) thread_.join();
}

void ProgramThread::Join() {
  if (thread_.joinable()) thread_.join();
}

void ProgramThread::Abandon() {
  if (thread_.joinable()) thread_.detach();
}

}  // namespace zl
