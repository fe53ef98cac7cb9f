#include "apply/answers_file.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "machine/machine.h"

namespace zl::apply {

namespace {

// Unicode code points of the code page 437 glyphs for the bytes that do not
// stand for themselves in a name: 0 to 31 (the PC's symbol glyphs) and 127 to
// 255. Byte 0 has no glyph; it gets the symbol for null (it is never part of a
// name: AcceptablePrefix refuses it).
constexpr std::array<char32_t, 32> kLowGlyphs = {
    0x2400, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr std::array<char32_t, 129> kHighGlyphs = {
    0x2302,  // 127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::string DiskName(std::string_view formName) {
  std::string out;
  for (char ch : formName) {
    const auto byte = uint8_t(ch);
    if (byte < 32) {
      AppendUtf8(out, kLowGlyphs[byte]);
    } else if (byte > 126) {
      AppendUtf8(out, kHighGlyphs[size_t(byte - 127)]);
    } else {
      out.push_back(ch);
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
  // Binary mode: the CR LF line ends and every byte go to disk unchanged.
  file_ = std::fopen(diskName_.c_str(), "wb");
  if (!file_) Fail("could not create", errno);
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
  errno = 0;
  // fflush first: a full disk shows itself when the buffer goes out, and its
  // errno is then the disk's reason rather than whatever fclose leaves.
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  const int flushError = errno;
  errno = 0;
  const bool closed = std::fclose(file) == 0;
  const int closeError = errno;
  if (!flushed) Fail("could not write", flushError);
  if (!closed) Fail("could not close", closeError);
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
