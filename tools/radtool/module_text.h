// The plain-text description `radtool info` prints of a module.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zl::radtool {

// Describes the module: whether the player accepts it (and if not, why), its
// description text, speed, instruments (raw bytes and their fields in the
// tune-source notation), order list and the stored lines of every pattern the
// table names. Returns true when the module is accepted.
bool DescribeModule(std::span<const uint8_t> module, std::string& out);

// A note byte as the tune source writes it: C-4, C#4 ... OFF, --- for none.
std::string NoteName(uint8_t noteByte);

}  // namespace zl::radtool
