#include "apply/answers_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine/cp437.h"
#include "machine/machine.h"
#include "output/output_folder.h"

namespace zl::apply {

std::string DiskName(std::string_view formName) {
  std::string out;
  for (char ch : formName) {
    const auto byte = uint8_t(ch);
    // Bytes 32 to 126 are themselves; the others are written as the
    // character the PC shows for them, so the name reads right in a file
    // manager.
    if (byte >= 32 && byte <= 126) {
      out.push_back(ch);
    } else {
      AppendUtf8(out, Cp437ToUnicode(byte));
    }
  }
  return out;
}

bool AcceptablePrefix(std::string_view prefix) {
  return prefix.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

AnswersFile::~AnswersFile() {
  if (file_) std::fclose(file_);
}

void AnswersFile::Create(std::string_view formName, std::string_view text) {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  diskName_ = DiskName(formName);
  text_.clear();
  text_.append(text);
  // The file is made under a fresh name in the same folder and renamed over
  // the answers file's name at once: whatever had that name (a file, a link,
  // a FIFO, a device) is replaced, never opened or followed, and from then on
  // every byte written is under the name, as with a file truncated in place.
  std::string created;
  const int fd = output::CreateBeside(AT_FDCWD, diskName_, created);
  if (fd < 0) Fail("could not create", errno);
  if (::rename(created.c_str(), diskName_.c_str()) != 0) {
    const int error = errno;
    ::unlink(created.c_str());
    ::close(fd);
    Fail("could not create", error);
  }
  // Binary mode: the CR LF line ends and every byte go to disk unchanged.
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int error = errno;
    ::close(fd);
    Fail("could not create", error);
  }
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    Fail("could not write", errno);
  }
}

void AnswersFile::Write(std::string_view text) {
  text_.append(text);
  if (!file_) return;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    Fail("could not write", errno);
  }
}

void AnswersFile::Close() {
  if (!file_) return;
  std::FILE* file = file_;
  file_ = nullptr;
  const output::StreamClose closed = output::CloseStream(file);
  if (!closed.written) Fail("could not write", closed.writeError);
  if (!closed.closed) Fail("could not close", closed.closeError);
}

void AnswersFile::Fail(const char* what, int error) {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  std::string message = "apply: ";
  message += what;
  message += " the answers file \"";
  message += diskName_;
  message += "\" (";
  message += error != 0 ? std::strerror(error) : "unknown error";
  message += "); the application follows:\n";
  message += text_;
  throw ProgramExit{1, std::move(message)};
}

}  // namespace zl::apply
