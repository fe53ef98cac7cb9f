// Which names are tracker modules: by the extensions of the libopenmpt that
// plays them (the desktop's, or the page's list in the web build).
#include <algorithm>
#include <cctype>

#include "music/tracker.h"

namespace zl::music {

bool IsTrackerName(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == base.size()) return false;
  std::string ext(base.substr(dot + 1));
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  const auto& list = TrackerExtensions();
  return std::binary_search(list.begin(), list.end(), ext);
}

}  // namespace zl::music
