#include "frontends/threaded/script_feeder.h"

#include <stdexcept>

namespace zl {

std::unique_ptr<KeyFeeder> MakeScriptFeeder(const FrontendConfig& config, ThreadedHost&) {
  if (!config.keys) return nullptr;
  throw std::runtime_error("key scripts are not available in this build of the interactive front ends");
}

}  // namespace zl
