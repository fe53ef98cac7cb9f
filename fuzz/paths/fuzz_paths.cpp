// Arbitrary lines as what the viewer asks of its file system: each line is
// one request, its first byte says which (change to a typed path, enter a
// list entry, list, open, host path, go back to a saved place, ask whether
// a name is an archive), the rest is the typed text. Two drives over a small
// folder tree made once, with a FIFO among the files and a ZIP holding
// folders and a ZIP of its own. Checked after every request, through the file-system
// interface only: the current place is a drive that exists and a path of
// plain names ("", "." and ".." are never part of it); a FIFO is never
// opened (an open that blocked would hang the run).
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/run_folder.h"
#include "tests/viewer/archive_writer.h"
#include "files/file_system.h"

namespace {

namespace fs = std::filesystem;

// The tree:  c/ART.ANS  c/ART/LOGO.ANS  c/ART/deep/er/  c/pipe (a FIFO)
//            c/PACK.ZIP: ART/LOGO.ANS, ART/deep/, INNER.ZIP (X.ANS)
//            d/MUSIC/TUNE.RAD
// Made once, removed when the run ends.
const fs::path& Tree() {
  static const zl::fuzz::RunFolder folder("paths");
  static const bool made = [] {
    const fs::path& root = folder.path();
    fs::create_directories(root / "c/ART/deep/er");
    fs::create_directories(root / "d/MUSIC");
    std::ofstream(root / "c/ART.ANS") << "art";
    std::ofstream(root / "c/ART/LOGO.ANS") << "logo";
    std::ofstream(root / "d/MUSIC/TUNE.RAD") << "tune";
    if (::mkfifo((root / "c/pipe").c_str(), 0600) != 0) std::abort();
    using zl::viewer::testing::WriteArchive;
    const std::string inner = WriteArchive({{"X.ANS", "x"}});
    std::ofstream(root / "c/PACK.ZIP", std::ios::binary)
        << WriteArchive({{"ART/", "", true}, {"ART/LOGO.ANS", "logo"}, {"ART/deep/", "", true}, {"INNER.ZIP", inner}});
    return true;
  }();
  (void)made;
  return folder.path();
}

void CheckPlace(zl::viewer::FileSystem& files) {
  const zl::viewer::Location here = files.Current();
  if (!files.DriveExists(here.drive)) std::abort();
  for (const auto& name : here.path)
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) std::abort();
  if (files.AtRoot() != here.path.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = Tree().string();
  zl::viewer::PosixFileSystem posix({root + "/c", root + "/d"}, root + "/c");
  zl::viewer::FileSystem& files = posix;
  zl::viewer::Location saved = files.Current();

  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    const size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (line.empty()) continue;
    const std::string_view text = line.substr(1);
    switch (uint8_t(line[0] - '0') % 7) {
      case 0:
        files.ChangeDirectory(text);
        break;
      case 1:
        files.EnterDirectory(text);
        break;
      case 2:
        if (const auto listing = files.List(text)) {
          for (const auto& e : *listing)
            if (e.name.empty() || e.name == "." || (e.directory && e.regular)) std::abort();
        }
        break;
      case 3:
        if (auto file = files.Open(text)) {
          uint8_t buffer[64];
          if (file->Size() < 0 || file->Read(buffer, sizeof buffer) < 0) std::abort();
        }
        break;
      case 4:
        if (const std::string host = files.HostPath(text); !host.empty() && host[0] != '/') std::abort();
        break;
      case 5:
        if (text.empty()) {
          saved = files.Current();
        } else {
          files.ChangeTo(saved);
        }
        break;
      case 6:
        if (const auto format = files.ArchiveFormat(text); format && format->empty()) std::abort();
        break;
    }
    CheckPlace(files);
  }
  return 0;
}
