// Reading radtool's input files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zl::radtool {

// The file's first `limit` + 1 bytes at most, so that a device or an endless
// pipe cannot make us read forever, and the caller can tell that a file went
// on past the limit. On failure gives nullopt and the system's reason in
// `error`.
std::optional<std::vector<uint8_t>> ReadFileUpTo(const std::string& path, size_t limit, std::string& error);

// A module file's bytes: at most the first 65535, all the player ever looks at.
std::optional<std::vector<uint8_t>> ReadModuleFile(const std::string& path, std::string& error);

// Any piece's bytes: what ReadModuleFile gives for a RAD module (or what is
// no piece at all), the file's first 64 MiB + 1 for a capture or a tracker
// module (by its name or signature), so the caller can refuse a larger one.
std::optional<std::vector<uint8_t>> ReadPieceFile(const std::string& path, std::string& error);

}  // namespace zl::radtool
