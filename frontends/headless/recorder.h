// A headless run recorded as a video: every frame of the display (at its
// 70.086 Hz, or at another rate by taking the display frame current at each
// output frame's time, never blending two), and the sound the sound output
// would play: the same engine, fed the same timer ticks and register writes,
// with the speaker, its samples rendered as the virtual clock passes them.
//
// With sound the engine runs the machine's timer interrupt at its positions
// in the chip stream, as it does behind a sound device; muted, the headless
// host keeps its own ticks and the video has no sound track.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "frontends/frontend.h"
#include "frontends/headless/video_file.h"
#include "machine/machine.h"
#include "render/frame.h"

namespace zl {

namespace sound {
class Engine;
}

class Recorder {
 public:
  static constexpr uint32_t kSampleRate = 48000;

  // Opens the video file; throws std::runtime_error with the reason when it
  // cannot (a folder that cannot be written, an encoder missing).
  Recorder(Machine& m, const RecordConfig& config, int cellWidth, const std::string& programName);
  ~Recorder();

  bool runsTicks() const { return engine_ != nullptr; }

  // The recording follows the clock to machine time `us`: frames whose time
  // has come are taken from the display as it is now, the sound is rendered
  // (in blocks, running the ticks that fall in it). Past the length bound
  // it records up to the bound and ends the run (ProgramExit, code 0).
  void AdvanceTo(uint64_t us);
  // Records up to `us` (at least one frame) and the sound to the end of
  // the last frame, and finishes the file.
  void Finish(uint64_t us);

 private:
  uint64_t OutputFrameUs(int64_t frame) const;
  void CaptureFrame(uint64_t us);
  void SoundTo(uint64_t us, bool exact);

  Machine& m_;
  RecordConfig config_;
  int cellWidth_;
  std::string programName_;
  uint64_t limitUs_;
  std::unique_ptr<VideoFile> video_;
  std::unique_ptr<sound::Engine> engine_;
  int64_t frames_ = 0;
  uint64_t samples_ = 0;
  std::vector<int16_t> soundBuffer_;

  // The last frame's display state, to skip drawing an unchanged one.
  TextPage lastPage_;
  VgaState lastVga_;
  int lastPhase_ = -1;
  Frame frame_;
};

}  // namespace zl
