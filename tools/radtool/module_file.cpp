#include "tools/radtool/module_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "music/rad_module.h"

namespace zl::radtool {

std::optional<std::vector<uint8_t>> ReadModuleFile(const std::string& path, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = "is a directory";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(kRadMaxModuleBytes);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  if (in.bad()) {
    error = "read error";
    return std::nullopt;
  }
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

}  // namespace zl::radtool
