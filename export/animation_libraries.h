// The animation writers' libraries, loaded on first use
// (animation_on_demand.cpp): why one could not be loaded, empty once it is.
// Asking loads it.
#pragma once

#include <string>

namespace zl::viewer {

const std::string& GifLibraryProblem();
const std::string& WebpLibraryProblem();

}  // namespace zl::viewer
