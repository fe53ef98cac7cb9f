// The answers file: the text file in the current directory that the applicant
// sends to the group.
//
// Text is bytes as typed (code page 437), lines end with CR LF. Everything
// written is also kept in memory, so that a file that cannot be created,
// written or closed does not lose the application: the failure ends the
// program with exit code 1 and a message holding the system's reason and the
// whole text as it would have been written.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zl::apply {

// The name a form name (bytes as typed) gets on disk: bytes 32 to 126 stand
// for themselves, every other byte becomes its code page 437 character in
// UTF-8, so a name typed with box-drawing or accented characters shows as the
// applicant saw it on the form.
std::string DiskName(std::string_view formName);

// Whether a typed file-name prefix can be part of a name in the current
// directory: a path separator or a 0 byte would name another directory or cut
// the name short.
bool AcceptablePrefix(std::string_view prefix);

class AnswersFile {
 public:
  AnswersFile() = default;
  ~AnswersFile();
  AnswersFile(const AnswersFile&) = delete;
  AnswersFile& operator=(const AnswersFile&) = delete;

  // Creates the file of this form name, replacing whatever has that name
  // (without opening or following it), and writes `text` to it; `text` is what the caller has ready at that point. On failure throws
  // ProgramExit with exit code 1.
  void Create(std::string_view formName, std::string_view text);
  // Appends bytes; EndLine appends CR LF.
  void Write(std::string_view text);
  void EndLine() { Write("\r\n"); }
  void WriteLine(std::string_view text) {
    Write(text);
    EndLine();
  }
  // Flushes and closes; a failure here is reported like any other.
  void Close();

  bool open() const { return file_ != nullptr; }
  // Everything written since Create, as it is meant to be on disk.
  const std::string& text() const { return text_; }
  const std::string& diskName() const { return diskName_; }

 private:
  [[noreturn]] void Fail(const char* what, int error);

  std::FILE* file_ = nullptr;
  std::string diskName_;
  std::string text_;
};

}  // namespace zl::apply
