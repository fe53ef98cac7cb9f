// Arbitrary bytes as the prefix typed in apply's file-name field (any
// length, not only the field's three cells). A prefix the form accepts gives
// an answers file in the current folder (a fresh folder of the run) whose
// name is the form name spelt in UTF-8, one character a byte and the same
// bytes back again, and which holds exactly what was written; a name the
// system refuses ends with the failure and leaves nothing behind. Either way
// no other file is left in the folder.
//
// Folder holds the run's folder, made once; nothing else is kept between
// inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "apply/answers_file.h"
#include "fuzz/run_folder.h"
#include "machine/cp437.h"
#include "machine/machine.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
  static const zl::fuzz::RunFolder folder("answers");
  return folder.path();
}

// The answers file is made in the current folder: the run's folder while
// one input is tried, the fuzzer's own (where its corpus paths point) again
// after.
class InFolder {
 public:
  InFolder() : back_(fs::current_path()) { fs::current_path(Folder()); }
  ~InFolder() { fs::current_path(back_); }

 private:
  fs::path back_;
};

size_t Entries() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(Folder())) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string prefix(reinterpret_cast<const char*>(data), size);
  if (!zl::apply::AcceptablePrefix(prefix)) return 0;
  const std::string formName = prefix + "~site.zl";

  const std::string disk = zl::apply::DiskName(formName);
  size_t at = 0;
  for (const char byte : formName) {
    size_t length = 0;
    const auto c = zl::DecodeUtf8(std::string_view(disk).substr(at), length);
    if (!c || zl::UnicodeToCp437(*c) != uint8_t(byte)) std::abort();
    at += length;
  }
  if (at != disk.size() || disk.find('/') != std::string::npos) std::abort();

  bool made = false;
  {
    InFolder here;
    zl::apply::AnswersFile file;
    try {
      file.Create(formName, "head\r\n");
      file.WriteLine(prefix);
      file.Close();
      made = true;
    } catch (const zl::ProgramExit& e) {
      if (e.code != 1 || e.message.find("the application follows:\nhead\r\n") == std::string::npos) std::abort();
    }
  }
  if (Entries() != (made ? 1u : 0u)) std::abort();
  if (made) {
    std::ifstream in(Folder() / disk, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str() != "head\r\n" + prefix + "\r\n") std::abort();
    fs::remove(Folder() / disk);
  }
  return 0;
}
