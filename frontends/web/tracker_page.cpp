// Tracker modules on the web page: the page's libopenmpt (chiptune3, in an
// AudioWorklet of its own) plays them, not the program's sound engine. The
// stream the viewer attaches is silent; the module starts when the engine
// first asks it for sound (so a page without sound, or a list probing the
// file, plays nothing) and stops when the stream is let go.
#include <algorithm>
#include <string>
#include <vector>

#include "frontends/web/page.h"
#include "music/music_streams.h"
#include "music/tracker.h"

namespace zl::music {

namespace {

class PageTrackerStream final : public MusicStream {
 public:
  explicit PageTrackerStream(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  ~PageTrackerStream() override {
    if (started_) zl_page_tracker_stop();
  }
  int channels() const override { return 1; }
  uint32_t fixedRate() const override { return 0; }
  void Render(int16_t* out, size_t frames, uint32_t) override {
    if (!started_) {
      started_ = true;
      zl_page_tracker_play(bytes_.data(), int(bytes_.size()));
    }
    std::fill(out, out + frames, int16_t(0));
  }
  std::array<uint8_t, 9> Levels() override { return {}; }

 private:
  std::vector<uint8_t> bytes_;
  bool started_ = false;
};

}  // namespace

// libopenmpt's own list (of the 0.6 series, as the desktop build reads it
// from the library), sorted: the page's library is not asked before a
// module plays.
const std::vector<std::string>& TrackerExtensions() {
  static const std::vector<std::string> extensions = [] {
    std::vector<std::string> list = {
        "mptm", "mod", "s3m", "xm", "it", "669", "amf", "ams", "c67", "dbm", "digi", "dmf", "dsm", "dsym",
        "dtm", "far", "fmt", "imf", "ice", "j2b", "m15", "mdl", "med", "mms", "mt2", "mtm", "mus", "nst",
        "okt", "plm", "psm", "pt36", "ptm", "sfx", "sfx2", "st26", "stk", "stm", "stx", "stp", "symmod",
        "ult", "wow", "gdm", "mo3", "oxm", "umx", "xpk", "ppm", "mmcmp"};
    std::sort(list.begin(), list.end());
    return list;
  }();
  return extensions;
}

std::optional<StreamMusic> OpenTrackerMusic(std::span<const uint8_t> bytes, std::string& error) {
  if (bytes.size() > kMaxTrackerFileBytes) {
    error = "larger than 64 MiB, more than a tracker module holds";
    return std::nullopt;
  }
  StreamMusic m;
  m.format = "tracker module";
  m.stream = std::make_shared<PageTrackerStream>(bytes);
  return m;
}

}  // namespace zl::music
