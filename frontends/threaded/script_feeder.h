// The key script (--keys) on the interactive front ends: its items are handed
// to the program on demand, as the headless runner hands them, and when the
// script is used up the keyboard takes over.
#pragma once

#include <memory>

#include "frontends/frontend.h"
#include "frontends/threaded/threaded_host.h"

namespace zl {

// A feeder for `config.keys`, or null when there is no script.
std::unique_ptr<KeyFeeder> MakeScriptFeeder(const FrontendConfig& config, ThreadedHost& host);

}  // namespace zl
