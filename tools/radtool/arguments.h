// Reading radtool's option values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zl::radtool {

// A plain decimal number from 0 to `max`: digits with at most one decimal
// point ("12", "0.5", ".5", "3."). Signs, exponents, hexadecimal, "inf",
// "nan" and surrounding blanks are refused.
std::optional<double> ParseDecimal(const std::string& text, double max);

// --imf-rate's value: an IMF capture's ticks a second, a whole number from
// 100 to 10000 (560 and 700 are the common ones).
std::optional<uint32_t> ParseImfRate(const std::string& text);
inline constexpr const char* kImfRateProblem = "--imf-rate takes a whole number of ticks a second, 100 to 10000";

}  // namespace zl::radtool
