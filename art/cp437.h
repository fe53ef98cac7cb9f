// Names from the host's file system (UTF-8) in the viewer's list, which is
// drawn in code page 437.
#pragma once

#include <string>
#include <string_view>

namespace zl::viewer {

// Converts a UTF-8 name to CP437 for display. Printable ASCII stays as it is;
// a character with no CP437 form among codes 128 to 255, a control
// character and every byte of an invalid UTF-8 sequence become "?".
std::string Utf8NameToCp437(std::string_view name);

}  // namespace zl::viewer
