// Arbitrary bytes as the one art file of a folder: the file list probes it
// for a SAUCE record, its 76-byte list line is written on the console at the
// list window's place (control bytes in a title included), and the SAUCE
// reader takes the record and its comment block apart. The file system is
// one folder in memory behind the viewer's file-system interface.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "machine/machine.h"
#include "machine/virtual_host.h"
#include "files/archive.h"
#include "viewer/file_list.h"
#include "files/file_system.h"
#include "art/sauce.h"

namespace {

using namespace zl::viewer;

// One folder on drive C: holding PIECE.ANS.
class OneFileSystem : public FileSystem {
 public:
  explicit OneFileSystem(std::shared_ptr<const std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}
  Location Current() const override { return {}; }
  bool ChangeTo(const Location& where) override { return where == Location{}; }
  bool ChangeDirectory(std::string_view text) override { return text.empty(); }
  bool EnterDirectory(std::string_view, std::string* = nullptr) override { return false; }
  bool DriveExists(char letter) const override { return letter == 'C'; }
  bool AtRoot() const override { return true; }
  std::optional<std::vector<DirEntry>> List(std::string_view dir) override {
    if (!dir.empty()) return std::nullopt;
    DirEntry piece;
    piece.name = "PIECE.ANS";
    piece.regular = true;
    return std::vector<DirEntry>{piece};
  }
  std::unique_ptr<ReadFile> Open(std::string_view name, std::string* = nullptr) override {
    if (name != "PIECE.ANS") return nullptr;
    return std::make_unique<MemoryReadFile>(bytes_);
  }
  std::string HostPath(std::string_view name) const override { return "/" + std::string(name); }
  std::optional<std::string> ArchiveFormat(std::string_view) override { return std::nullopt; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  OneFileSystem fs(bytes);
  ListState state;
  FileList list;
  list.Build(fs, state);
  if (list.count() != 1 + 3) std::abort();  // the file, then A: to C:

  zl::VirtualHost host;
  zl::Machine m(host);
  zl::Console console(m);
  console.StartConsole();
  for (size_t i = 0; i < size_t(list.count()); ++i) {
    list.Probe(i, fs);
    const std::string line = list.Line(i);
    if (line.size() != kListLineLength) std::abort();
    console.MoveCursor(3, uint8_t(18 + i));
    console.PutText(line);
    if (console.CursorRow() < 1 || console.CursorRow() > 25) std::abort();
  }

  MemoryReadFile file(bytes);
  if (const auto sauce = ReadSauce(file)) {
    if (size < kSauceRecordSize) std::abort();
    if (sauce->title.size() > 35 || sauce->author.size() > 20 || sauce->group.size() > 20) std::abort();
    if (sauce->commentBlockFound && sauce->comments.size() != sauce->commentCount) std::abort();
    if (!sauce->commentBlockFound && !sauce->comments.empty()) std::abort();
    for (const auto& c : sauce->comments)
      if (c.size() > kSauceCommentLineSize) std::abort();
    if (std::memcmp(sauce->raw.data(), data + size - kSauceRecordSize, kSauceRecordSize) != 0) std::abort();
  }
  return 0;
}
