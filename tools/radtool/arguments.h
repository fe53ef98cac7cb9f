// Reading radtool's option values.
#pragma once

#include <optional>
#include <string>

namespace zl::radtool {

// A plain decimal number from 0 to `max`: digits with at most one decimal
// point ("12", "0.5", ".5", "3."). Signs, exponents, hexadecimal, "inf",
// "nan" and surrounding blanks are refused.
std::optional<double> ParseDecimal(const std::string& text, double max);

}  // namespace zl::radtool
