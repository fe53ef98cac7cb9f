// Small fakes for the viewer's self-contained parts: a console that keeps
// the attribute by the console's composition rules and records the tone
// calls, a file in memory, and a temporary directory tree.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/host.h"
#include "machine/machine.h"
#include "machine/virtual_host.h"
#include "art/ansi.h"
#include "files/file_system.h"

namespace zl::viewer::testing {

class FakeConsole : public AnsiConsole {
 public:
  explicit FakeConsole(TextPage& page) : page_(page) {}

  void SetForeground(uint8_t c) override {
    const uint8_t v = (c & 0xF0) ? uint8_t((c & 0x0F) | 0x80) : c;
    attr = uint8_t((attr & 0x70) | v);
  }
  void SetBackground(uint8_t c) override { attr = uint8_t((attr & 0x8F) | ((c & 7) << 4)); }
  void SetBright() override { attr |= 0x08; }
  void ClearBright() override { attr &= 0xF7; }
  uint8_t GetAttribute() override { return attr; }
  void SetAttribute(uint8_t a) override { attr = a; }
  void ClearScreen() override {
    for (int i = 0; i < 80 * 25; ++i) page_.SetCell(i, TextCell{32, attr});
    ++clears;
  }
  void Beep(uint16_t hz, uint16_t ms) override {
    calls.push_back("beep " + std::to_string(hz) + " " + std::to_string(ms));
  }
  void PlayMusic(std::string_view text) override { calls.push_back("music " + std::string(text)); }

  uint8_t attr = 0x07;
  int clears = 0;
  std::vector<std::string> calls;

 private:
  TextPage& page_;
};

// A host whose waits return at once; for code that never waits for a key.
using NullHost = VirtualHost;

class MemoryFile : public ReadFile {
 public:
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
  int64_t Size() override { return int64_t(bytes_.size()); }
  bool Seek(int64_t offset) override {
    position_ = size_t(offset);
    return true;
  }
  int64_t Read(uint8_t* buffer, size_t count) override {
    const size_t n = std::min(count, bytes_.size() - std::min(position_, bytes_.size()));
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return int64_t(n);
  }

 private:
  std::string bytes_;
  size_t position_ = 0;
};

// The bytes of a host file ("" when it cannot be read).
inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A directory under the system's temporary directory, removed at the end.
class TempTree {
 public:
  TempTree() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zlviewer-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::filesystem::path& root() const { return root_; }
  std::string Path(const std::string& rel) const { return (root_ / rel).string(); }
  void Dir(const std::string& rel) const { std::filesystem::create_directories(root_ / rel); }
  void File(const std::string& rel, const std::string& bytes = "x") const {
    std::filesystem::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << bytes;
  }

 private:
  std::filesystem::path root_;
};

// The bytes of a SAUCE record (and, with comments, the comment block before
// it), for files that carry one. Text fields are space-padded, TInfoS
// NUL-padded, as writers store them.
struct SauceFields {
  std::string title, author, group, date = "20261231";
  uint32_t fileSize = 0;
  uint8_t dataType = 1, fileType = 1;
  uint16_t tinfo1 = 80, tinfo2 = 25, tinfo3 = 0, tinfo4 = 0;
  uint8_t flags = 0;
  std::string fontName;
  std::vector<std::string> comments;

  std::string Bytes() const {
    auto padded = [](std::string s, size_t n, char pad) {
      s.resize(n, pad);
      return s;
    };
    auto le = [](uint32_t v, int n) {
      std::string out;
      for (int i = 0; i < n; ++i) out.push_back(char(v >> (8 * i) & 0xFF));
      return out;
    };
    std::string block;
    if (!comments.empty()) {
      block = "COMNT";
      for (const auto& c : comments) block += padded(c, 64, ' ');
    }
    std::string r = "SAUCE00" + padded(title, 35, ' ') + padded(author, 20, ' ') + padded(group, 20, ' ') +
                    padded(date, 8, ' ') + le(fileSize, 4) + char(dataType) + char(fileType) + le(tinfo1, 2) +
                    le(tinfo2, 2) + le(tinfo3, 2) + le(tinfo4, 2) + char(comments.size()) + char(flags) +
                    padded(fontName, 22, '\0');
    return block + r;
  }
};

// A shell command's exit code and its standard output and error together.
struct CommandResult {
  int code = -1;
  std::string output;
};
inline CommandResult RunCommand(const std::string& command) {
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  CommandResult r;
  if (!p) return r;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace zl::viewer::testing
