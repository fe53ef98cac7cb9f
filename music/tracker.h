// Tracker modules (MOD, S3M, XM, IT and the many other formats libopenmpt
// reads) behind a small interface: what they are called, what they hold,
// and their sound as 16-bit stereo at any rate.
//
// libopenmpt renders with its own defaults, which we keep: an 8-tap
// windowed-sinc interpolation and 100 % stereo separation. Its input is
// bounded before it is handed over (kMaxTrackerFileBytes); a module it
// refuses comes back with the library's message.
//
// The library is loaded on the first call into it (tracker_on_demand.cpp),
// so a program that plays no module never loads it or the C++ runtime and
// sound decoders it brings in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct openmpt_module;

namespace zl::music {

inline constexpr size_t kMaxTrackerFileBytes = size_t(64) << 20;

// The file extensions the library reads, lower case ("mod", "s3m" ...).
const std::vector<std::string>& TrackerExtensions();
// True when the name's extension is one of them (any case).
bool IsTrackerName(std::string_view name);
// Why the library could not be loaded; empty once it is.
const std::string& TrackerLibraryProblem();

struct TrackerInfo {
  std::string format;   // "ProTracker MOD (M.K.)": the library's long name
  std::string tracker;  // the program that saved it, when the file tells
  std::string title;
  std::string artist;
  std::string message;  // the module's message text (or its sample names)
  double seconds = 0;   // one pass, to where it would start again
  int channels = 0;
  int orders = 0;
  int patterns = 0;
  int instruments = 0;
  int samples = 0;
};

class TrackerModule {
 public:
  ~TrackerModule();
  TrackerModule(const TrackerModule&) = delete;
  TrackerModule& operator=(const TrackerModule&) = delete;

  // The module, or null with the reason in `error`.
  static std::unique_ptr<TrackerModule> Open(std::span<const uint8_t> bytes, std::string& error);

  const TrackerInfo& info() const { return info_; }
  // Plays on from the start when it ends (true), or stops (false, the default).
  void SetLooping(bool loop);
  // Interleaved left/right frames at `rate`; fewer than `frames` only at the
  // end of a pass played once.
  size_t Render(uint32_t rate, int16_t* stereo, size_t frames);
  // Where it plays now.
  int order() const;
  int row() const;
  int speed() const;
  // Loudness of channel `c` now, 0 to 1 (a meter's, not the mix's).
  float ChannelLevel(int c) const;

 private:
  struct Close {
    void operator()(openmpt_module* m) const;
  };
  explicit TrackerModule(openmpt_module* module);
  std::unique_ptr<openmpt_module, Close> module_;
  TrackerInfo info_;
};

}  // namespace zl::music
