// The viewer playing a tracker module or an OPL2 capture: the music screen
// with the piece's title, format and author, the music attached to the
// machine as a stream until a key, and Tab showing the module's message in
// the panel the SAUCE details use.
#include <algorithm>
#include <vector>

#include "machine/host.h"
#include "art/cp437.h"
#include "viewer/music_files.h"
#include "viewer/sauce_panel.h"
#include "viewer/viewer.h"

namespace zl::viewer {

namespace {

constexpr uint8_t kTabKey = 9;

std::vector<PanelLine> MessageLines(const std::string& message) {
  std::vector<PanelLine> lines;
  size_t at = 0;
  while (at < message.size()) {
    const size_t end = std::min(message.find('\n', at), message.size());
    lines.push_back({"", Utf8NameToCp437(message.substr(at, end - at))});
    at = end + 1;
  }
  if (lines.empty()) lines.push_back({"", "no message"});
  return lines;
}

}  // namespace

std::optional<StreamMusic> Viewer::ReadStreamMusic(std::string_view name, std::string& error) {
  std::string notice;
  auto file = fs_.Open(name, &notice);
  if (!file) {
    error = notice.empty() ? "cannot be read" : notice;
    return std::nullopt;
  }
  const int64_t size = file->Size();
  if (size < 0 || uint64_t(size) > kMaxStreamMusicBytes) {
    error = "larger than 64 MiB, not music the viewer plays";
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  size_t got = 0;
  while (got < bytes.size()) {
    const int64_t n = file->Read(bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  bytes.resize(got);
  return OpenStreamMusic(name, bytes, error);
}

void Viewer::PlayStreamMusic(std::string_view name) {
  ShowMusicScreen(name, Screen::kStreamMusic);
  std::string error;
  const auto music = ReadStreamMusic(name, error);
  auto put = [this](int row, int colour, const std::string& text) {
    console_.MoveCursor(1, row);
    console_.SetForeground(colour);
    console_.SetBackground(0);
    console_.PutText(text.substr(0, kTextColumns - 1));
  };
  if (!music) {
    put(4, 7, Utf8NameToCp437(name) + ": " + error);
  } else {
    put(4, 15, Utf8NameToCp437(music->title.empty() ? std::string(name) : music->title));
    put(5, 7, Utf8NameToCp437(music->format + (music->author.empty() ? "" : ", by " + music->author)));
    m_.stream.Attach(music->stream);
  }
  for (;;) {
    while (!console_.KeyWaiting()) m_.host().WaitForKey();
    const uint8_t key = console_.GetKey();
    if (key == 0) console_.GetKey();  // both bytes of an extended key
    if (key != kTabKey || !music) break;
    // The message over the screen until a key; the music plays on.
    ShowKeys(Screen::kPanel);
    const CoveredCells covered = DrawPanel(m_.page, 1, "message", MessageLines(music->message));
    if (console_.GetKey() == 0) console_.GetKey();
    RestoreCells(m_.page, covered);
    ShowKeys(Screen::kStreamMusic);
  }
  m_.stream.Attach(nullptr);
}

}  // namespace zl::viewer
