#include "frontends/headless/av_library.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace zl {

namespace {

// The shared object of each library: its name with the major version the
// headers are of (the ABI the code was compiled for).
void* Open(const char* library, int major) {
  const std::string name = "lib" + std::string(library) + ".so." + std::to_string(major);
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    throw std::runtime_error("recording needs FFmpeg's " + name + " (" + (why ? why : "not found") + ")");
  }
  return handle;
}

AvLibrary Load() {
  void* const avutil = Open("avutil", LIBAVUTIL_VERSION_MAJOR);
  void* const avcodec = Open("avcodec", LIBAVCODEC_VERSION_MAJOR);
  void* const avformat = Open("avformat", LIBAVFORMAT_VERSION_MAJOR);
  void* const swscale = Open("swscale", LIBSWSCALE_VERSION_MAJOR);
  AvLibrary av;
#define ZL_AV_LOOK_UP(library, name)                                                                 \
  av.name = reinterpret_cast<decltype(av.name)>(::dlsym(library, #name));                            \
  if (!av.name) throw std::runtime_error("FFmpeg's lib" #library " has no " #name);
  ZL_AV_FUNCTIONS(ZL_AV_LOOK_UP)
#undef ZL_AV_LOOK_UP
  return av;
}

}  // namespace

const AvLibrary& Av() {
  // The libraries stay open for the process; a failure is kept and given
  // again to a later caller.
  static std::once_flag once;
  static AvLibrary library;
  static std::string failure;
  std::call_once(once, [] {
    try {
      library = Load();
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  if (!failure.empty()) throw std::runtime_error(failure);
  return library;
}

}  // namespace zl
