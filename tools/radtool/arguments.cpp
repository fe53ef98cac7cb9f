#include "tools/radtool/arguments.h"

#include <cmath>
#include <cstdlib>

namespace zl::radtool {

std::optional<double> ParseDecimal(const std::string& text, double max) {
  size_t digits = 0, points = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || points > 1) return std::nullopt;
  // What is left for strtod is a number it reads whole, in the C locale the
  // program runs in.
  const double v = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(v) || v > max) return std::nullopt;
  return v;
}

std::optional<uint32_t> ParseImfRate(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const unsigned long v = std::stoul(text);
  if (v < 100 || v > 10000) return std::nullopt;
  return uint32_t(v);
}

}  // namespace zl::radtool
