#include "tools/radtool/module_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "frontends/sound/piece.h"
#include "music/capture.h"

#include "music/rad_module.h"

namespace zl::radtool {

std::optional<std::vector<uint8_t>> ReadFileUpTo(const std::string& path, size_t limit, std::string& error) {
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
  // Read in blocks: a pipe gives what it has, a block at a time.
  std::vector<uint8_t> bytes;
  constexpr size_t kBlock = size_t(1) << 16;
  while (in && bytes.size() <= limit) {
    const size_t want = std::min(kBlock, limit + 1 - bytes.size());
    const size_t had = bytes.size();
    bytes.resize(had + want);
    in.read(reinterpret_cast<char*>(bytes.data() + had), std::streamsize(want));
    bytes.resize(had + size_t(in.gcount()));
  }
  if (in.bad()) {
    error = "read error";
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::vector<uint8_t>> ReadModuleFile(const std::string& path, std::string& error) {
  auto bytes = ReadFileUpTo(path, kRadMaxModuleBytes, error);
  if (bytes && bytes->size() > kRadMaxModuleBytes) bytes->resize(kRadMaxModuleBytes);
  return bytes;
}

std::optional<std::vector<uint8_t>> ReadPieceFile(const std::string& path, std::string& error) {
  auto bytes = ReadModuleFile(path, error);
  if (!bytes) return bytes;
  const auto kind = sound::PieceKindOf(path, *bytes);
  if (!kind || *kind == sound::PieceKind::kRad) return bytes;
  return ReadFileUpTo(path, music::kMaxCaptureFileBytes, error);
}

}  // namespace zl::radtool
