// A shared library opened on the first call into it, for the libraries only
// some runs of a program need (the window and sound device, archives): a
// program that never calls them never loads them or what they bring in.
//
// The forwarding files define the library's functions under their own names
// (ZL_FORWARD below); the first call of each looks the real one up.
#pragma once

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace zl::ondemand {

class OnDemandLibrary {
 public:
  explicit OnDemandLibrary(const char* soname) {
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* why = dlerror();
      error_ = std::string("cannot load ") + soname + (why ? std::string(": ") + why : std::string());
    }
  }
  // The library's own function of the name; nullptr without the library.
  void* Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }
  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// What a forwarded function returns when the library is missing: failure
// for the functions that report it (-1, a null pointer, false, 0).
template <typename R>
R Missing() {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_same_v<R, int>) {
    return -1;
  } else {
    return R{};
  }
}

}  // namespace zl::ondemand

// Defines `getter()`, the library of file name `soname`, opened by the first
// call (from any thread).
#define ZL_ON_DEMAND_LIBRARY(getter, soname)                       \
  namespace {                                                      \
  const ::zl::ondemand::OnDemandLibrary& getter() {                \
    static const ::zl::ondemand::OnDemandLibrary library(soname);  \
    return library;                                                \
  }                                                                \
  }

// Defines the C function `name` of the library `library()` returns (an
// OnDemandLibrary, opened by the first caller): `params` its parameter list,
// `args` the names passed on.
#define ZL_FORWARD(library, ret, name, params, args)                                       \
  extern "C" ret name params {                                                             \
    static const auto real = reinterpret_cast<decltype(&name)>(library().Symbol(#name));   \
    if (!real) return ::zl::ondemand::Missing<ret>();                                        \
    return real args;                                                                      \
  }
