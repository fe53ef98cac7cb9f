#include "art/cp437.h"

#include "machine/cp437.h"

namespace zl::viewer {

std::string Utf8NameToCp437(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    size_t len = 1;
    const auto c = DecodeUtf8(name.substr(i), len);
    i += len;
    if (c && *c >= 0x20 && *c < 0x7F) {
      out.push_back(char(*c));
      continue;
    }
    // Only the codes 128 to 255: the symbols of codes 1 to 31 are control
    // bytes to the console (a backspace, a line feed) and would act on the
    // list line when it is written.
    const auto code = c ? UnicodeToCp437(*c) : std::nullopt;
    out.push_back(code && *code >= 128 ? char(*code) : '?');
  }
  return out;
}

}  // namespace zl::viewer
