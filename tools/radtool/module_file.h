// Reading a module file for radtool's commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zl::radtool {

// The file's bytes: at most the first 65535, all the player ever looks at (so
// a device or an endless file cannot make us read forever). On failure gives
// nullopt and the system's reason in `error`.
std::optional<std::vector<uint8_t>> ReadModuleFile(const std::string& path, std::string& error);

}  // namespace zl::radtool
