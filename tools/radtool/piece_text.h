// The plain-text description `radtool info` prints of what is not a RAD
// module (an OPL2 capture, a tracker module), and the length line of one
// that is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zl::radtool {

// Appends the description; returns false (with "rejected: REASON" as its
// last line) for a piece that cannot be played.
bool DescribePiece(std::string_view name, std::span<const uint8_t> bytes, std::string& out,
                   std::optional<uint32_t> imfRate = std::nullopt);

// "length: ..." and "loop: ..." lines for an accepted RAD module: one pass
// through its order list, jumps followed.
void DescribeRadPass(std::span<const uint8_t> module, std::string& out);

// M:SS.mmm
std::string Duration(double seconds);

}  // namespace zl::radtool
