// Arbitrary bytes as a pattern and a file name (split at the first 0 byte):
// MatchPattern agrees with a plain dynamic-programming match of the same
// rules, whatever the pattern's stars; Utf8NameToCp437 gives one byte per
// character, never a control byte, and printable ASCII unchanged.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "art/cp437.h"
#include "viewer/file_list.h"

namespace {

bool Same(char p, char n) { return std::toupper(uint8_t(p)) == std::toupper(uint8_t(n)); }

// match[i][j]: the first i pattern bytes match the first j name bytes.
bool Glob(std::string_view p, std::string_view n) {
  std::vector<std::vector<bool>> match(p.size() + 1, std::vector<bool>(n.size() + 1, false));
  match[0][0] = true;
  for (size_t i = 1; i <= p.size(); ++i) {
    for (size_t j = 0; j <= n.size(); ++j) {
      if (p[i - 1] == '*') {
        match[i][j] = match[i - 1][j] || (j > 0 && match[i][j - 1]);
      } else if (j > 0) {
        match[i][j] = match[i - 1][j - 1] && (p[i - 1] == '?' || Same(p[i - 1], n[j - 1]));
      }
    }
  }
  return match[p.size()][n.size()];
}

bool Reference(std::string_view p, std::string_view n) {
  if (Glob(p, n)) return true;
  return p.size() >= 2 && p.substr(p.size() - 2) == ".*" && n.find('.') == std::string_view::npos &&
         Glob(p.substr(0, p.size() - 2), n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view pattern = input.substr(0, split);
  const std::string_view name = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  if (pattern.size() <= 256 && name.size() <= 256) {
    if (zl::viewer::MatchPattern(pattern, name) != Reference(pattern, name)) std::abort();
  }

  const std::string shown = zl::viewer::Utf8NameToCp437(input);
  if (shown.size() > input.size()) std::abort();
  bool ascii = true;
  for (const char c : input) ascii = ascii && uint8_t(c) >= 32 && uint8_t(c) < 127;
  if (ascii && shown != input) std::abort();
  for (const char c : shown)
    if (uint8_t(c) < 32 || uint8_t(c) == 127) std::abort();
  return 0;
}
