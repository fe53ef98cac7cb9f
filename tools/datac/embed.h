// C++ source for constant program data: a header declaring
//   extern const std::array<std::uint8_t, N> Name;
// and a source file defining it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zl::datac {

struct EmbedNames {
  std::string name;        // a C++ identifier
  std::string nameSpace;   // e.g. "zl::apply"; empty for the global namespace
  std::string source;      // the data's source file, named in the comment
  std::string include;     // how the source file includes the header; empty: no header
};

// Throws DataError when the name or namespace is not a C++ identifier (path).
void CheckEmbedNames(const EmbedNames& names);
std::string EmbedHeader(std::size_t size, const EmbedNames& names);
std::string EmbedSource(std::span<const uint8_t> data, const EmbedNames& names);

}  // namespace zl::datac
