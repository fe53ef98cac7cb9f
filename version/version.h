// The version every program prints for --version: the project's version,
// with the git description appended for a build that is not of a release
// tag (0.1.0+git42.g1a2b3c4; see cmake/version.cmake).
#pragma once

#include <string>
#include <string_view>

namespace zl {

// "0.1.0" or "0.1.0+git42.g1a2b3c4".
const char* Version();

// The --version line: "viewer (zlpack) 0.1.0".
std::string VersionLine(std::string_view program);

}  // namespace zl
