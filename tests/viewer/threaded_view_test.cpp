// The viewer on the threaded host, as the window and the terminal run it,
// with hostile art and real time: bells never hold the program, so a key is
// answered at once however many bells a file or a list line holds, and a
// Ctrl-Break ends the program while a file is still being drawn.
//
// The figures are wall time on a machine that may be busy: the limits are
// ten times what the program needs, and far below what a bell that waited
// (75 ms a bell in a file, 484 ms a bell in a list line) or a drawing that
// did not listen would take.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "frontends/threaded/program_thread.h"
#include "frontends/threaded/threaded_host.h"
#include "tests/viewer/fakes.h"
#include "files/file_system.h"
#include "viewer/viewer.h"

namespace zl::viewer {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing::SauceFields;
using testing::TempTree;

constexpr uint8_t kEscScan = 0x01, kDownScan = 0x50;
const KeyWord kEsc{27, kEscScan}, kDown{0, kDownScan};

// The user's side of a run: the program on its thread, keys and breaks
// queued as a front end queues them.
struct ViewerRun {
  TempTree tree;
  ThreadedHost host;
  Machine m{host};
  std::unique_ptr<FileSystem> fs;
  std::unique_ptr<ProgramThread> thread;
  Clock::time_point started;

  ViewerRun() { host.Attach(m); }
  ~ViewerRun() {
    if (thread && !thread->done()) host.RequestExit(1);
  }
  void Start(const std::function<void(Viewer&)>& part) {
    started = Clock::now();
    thread = std::make_unique<ProgramThread>(host, m, [this, part](Machine& machine) {
      Viewer viewer(machine, *fs);
      part(viewer);
      return 0;
    }, nullptr);
  }
  // How long the program took to end from `from`, waiting up to `limit`;
  // a program still running then is ended at its next wait.
  milliseconds EndedAfter(Clock::time_point from, milliseconds limit) {
    while (!thread->done() && Clock::now() - from < limit) std::this_thread::sleep_for(milliseconds(2));
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - from);
    if (!thread->done()) host.RequestExit(1);
    thread->Join();
    return took;
  }
};

TEST(ThreadedView, BellsInAFileDoNotHoldAKey) {
  ViewerRun r;
  r.tree.File("BELLS.ANS", std::string(10000, '\a') + "bells\r\n");
  r.fs = std::make_unique<PosixFileSystem>(std::vector<std::string>{r.tree.root().string()}, r.tree.root().string());
  r.Start([](Viewer& v) { v.ViewFile("BELLS.ANS"); });
  std::this_thread::sleep_for(milliseconds(200));
  const auto pressed = Clock::now();
  r.host.QueueKey(kEsc, kEscScan);
  const milliseconds took = r.EndedAfter(pressed, milliseconds(1000));
  std::printf("Esc answered after %lld ms\n", static_cast<long long>(took.count()));
  EXPECT_LT(took, milliseconds(1000));
  EXPECT_EQ(r.thread->outcome().code, 0);
  EXPECT_EQ(r.m.pit.SpeakerHz(), 1193182u / 596u);  // the bell sounded, at 2000 Hz
}

TEST(ThreadedView, BellsInListLinesDoNotHoldTheMenu) {
  ViewerRun r;
  SauceFields bells;
  bells.title = std::string(35, '\a');
  bells.author = std::string(20, '\a');
  for (const char* name : {"A.ANS", "B.ANS", "C.ANS"}) r.tree.File(name, "art\x1a" + bells.Bytes());
  r.fs = std::make_unique<PosixFileSystem>(std::vector<std::string>{r.tree.root().string()}, r.tree.root().string());
  r.Start([](Viewer& v) {
    v.BuildFileList();
    v.SelectionMenu();
  });
  std::this_thread::sleep_for(milliseconds(300));
  const auto pressed = Clock::now();
  for (int i = 0; i < 3; ++i) r.host.QueueKey(kDown, kDownScan);
  r.host.QueueKey(kEsc, kEscScan);
  const milliseconds took = r.EndedAfter(pressed, milliseconds(2000));
  std::printf("three redraws and Esc answered after %lld ms\n", static_cast<long long>(took.count()));
  EXPECT_LT(took, milliseconds(2000));
}

// A file that takes a long while to read (a slow disk or network share): 4 KiB
// a read, 2 ms a read, for three seconds.
class SlowFile : public ReadFile {
 public:
  SlowFile(std::string pattern, std::atomic<bool>& reading)
      : pattern_(std::move(pattern)), until_(Clock::now() + milliseconds(3000)), reading_(reading) {}
  int64_t Size() override { return -1; }
  bool Seek(int64_t) override { return false; }
  int64_t Read(uint8_t* buffer, size_t count) override {
    if (Clock::now() >= until_) return 0;
    reading_ = true;
    std::this_thread::sleep_for(milliseconds(2));
    for (size_t i = 0; i < count; ++i) buffer[i] = uint8_t(pattern_[(offset_ + i) % pattern_.size()]);
    offset_ += count;
    return int64_t(count);
  }

 private:
  std::string pattern_;
  Clock::time_point until_;
  std::atomic<bool>& reading_;
  size_t offset_ = 0;
};

class SlowFiles : public PosixFileSystem {
 public:
  SlowFiles(const std::string& root, std::string pattern) : PosixFileSystem({root}, root), pattern_(std::move(pattern)) {}
  std::unique_ptr<ReadFile> Open(std::string_view, std::string* = nullptr) override {
    return std::make_unique<SlowFile>(pattern_, reading);
  }
  std::atomic<bool> reading{false};  // the file is being read

 private:
  std::string pattern_;
};

TEST(ThreadedView, CtrlBreakIsAnsweredWhileAFileIsDrawn) {
  // Short pieces that never leave the first row, and one run that never
  // ends a piece at all.
  for (const std::string& pattern : {std::string("\x1b[H\x1b[0m"), std::string("x")}) {
    SCOPED_TRACE(pattern.size());
    ViewerRun r;
    auto files = std::make_unique<SlowFiles>(r.tree.root().string(), pattern);
    const std::atomic<bool>& reading = files->reading;
    r.fs = std::move(files);
    r.Start([](Viewer& v) {
      v.Start("viewer");  // the console's Ctrl-Break hook
      v.ViewFile("SLOW.ANS");
    });
    while (!reading && Clock::now() - r.started < milliseconds(5000)) std::this_thread::sleep_for(milliseconds(2));
    std::this_thread::sleep_for(milliseconds(100));
    const auto pressed = Clock::now();
    r.host.QueueBreak();
    const milliseconds took = r.EndedAfter(pressed, milliseconds(1000));
    std::printf("Ctrl-Break answered after %lld ms\n", static_cast<long long>(took.count()));
    EXPECT_LT(took, milliseconds(1000));
    EXPECT_EQ(r.thread->outcome().code, 255);
  }
}

}  // namespace
}  // namespace zl::viewer
