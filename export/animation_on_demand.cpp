// The giflib and libwebp functions the animation writers call, defined here
// so that no program links them: each library is loaded on the first call,
// when a .gif or .webp is first written. An export of a picture or text
// never loads them.
#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "export/animation_libraries.h"
#include "ondemand/on_demand.h"

// The digits after .so are the ABI versions in the library names. The function pointers and
// forwarders below take their signatures from the gif_lib.h and webp headers compiled in, so a
// name may only move to a new number together with its header.
ZL_ON_DEMAND_LIBRARY(LibGif, "libgif.so.7")
ZL_ON_DEMAND_LIBRARY(LibWebp, "libwebp.so.7")
ZL_ON_DEMAND_LIBRARY(LibWebpMux, "libwebpmux.so.3")

namespace zl::viewer {

const std::string& GifLibraryProblem() { return LibGif().error(); }

// A .webp needs both libraries, and libwebp is asked first: if it fails, its reason is returned
// and libwebpmux is not tried. An empty string therefore means that both are loaded.
const std::string& WebpLibraryProblem() {
  if (!LibWebp().loaded()) return LibWebp().error();
  return LibWebpMux().error();
}

}  // namespace zl::viewer

// The two functions that give messages name the library that could not be
// loaded instead of giving none.
extern "C" const char* GifErrorString(int a0) {
  // The lookup runs once, on the first call, and its result is kept, a null one included. Casting
  // to decltype of the function itself ties the pointer to the header's prototype, so a changed
  // signature cannot drift from it.
  static const auto real = reinterpret_cast<decltype(&GifErrorString)>(LibGif().Symbol("GifErrorString"));
  if (!real) return LibGif().error().c_str();
  const char* message = real(a0);
  // giflib returns null for a code it does not know. The GIF writer turns the result into a
  // std::string, which must not be built from null, hence the fixed text.
  return message ? message : "unknown GIF error";
}
// This one is looked up in libwebpmux, where the animation encoder lives, not in libwebp.
extern "C" const char* WebPAnimEncoderGetError(WebPAnimEncoder* a0) {
  static const auto real =
      reinterpret_cast<decltype(&WebPAnimEncoderGetError)>(LibWebpMux().Symbol("WebPAnimEncoderGetError"));
  if (!real) return LibWebpMux().error().c_str();
  const char* message = real(a0);
  return message ? message : "unknown WebP error";
}

// The parameter list and the argument list each come in their own parentheses, so that their
// commas do not split the macro's arguments.
#define ZL_GIF_FORWARD(ret, name, params, args) ZL_FORWARD(LibGif, ret, name, params, args)
// A library function newly called by a writer needs a line in one of these lists, or the program
// does not link. That includes functions reached through inline helpers in the headers:
// WebPConfigInit calls WebPConfigInitInternal, and WebPDataClear calls WebPFree.
ZL_GIF_FORWARD(int, EGifCloseFile, (GifFileType * a0, int* a1), (a0, a1))
ZL_GIF_FORWARD(size_t, EGifGCBToExtension, (const GraphicsControlBlock* a0, GifByteType* a1), (a0, a1))
ZL_GIF_FORWARD(GifFileType*, EGifOpen, (void* a0, OutputFunc a1, int* a2), (a0, a1, a2))
ZL_GIF_FORWARD(int, EGifPutExtension, (GifFileType * a0, const int a1, const int a2, const void* a3), (a0, a1, a2, a3))
ZL_GIF_FORWARD(int, EGifPutExtensionBlock, (GifFileType * a0, const int a1, const void* a2), (a0, a1, a2))
ZL_GIF_FORWARD(int, EGifPutExtensionLeader, (GifFileType * a0, const int a1), (a0, a1))
ZL_GIF_FORWARD(int, EGifPutExtensionTrailer, (GifFileType * a0), (a0))
ZL_GIF_FORWARD(int, EGifPutImageDesc,
               (GifFileType * a0, const int a1, const int a2, const int a3, const int a4, const bool a5,
                const ColorMapObject* a6),
               (a0, a1, a2, a3, a4, a5, a6))
ZL_GIF_FORWARD(int, EGifPutLine, (GifFileType * a0, GifPixelType* a1, int a2), (a0, a1, a2))
ZL_GIF_FORWARD(int, EGifPutScreenDesc,
               (GifFileType * a0, const int a1, const int a2, const int a3, const int a4, const ColorMapObject* a5),
               (a0, a1, a2, a3, a4, a5))
ZL_GIF_FORWARD(void, EGifSetGifVersion, (GifFileType * a0, const bool a1), (a0, a1))
ZL_GIF_FORWARD(void, GifFreeMapObject, (ColorMapObject * a0), (a0))
ZL_GIF_FORWARD(ColorMapObject*, GifMakeMapObject, (int a0, const GifColorType* a1), (a0, a1))

#define ZL_WEBP_FORWARD(ret, name, params, args) ZL_FORWARD(LibWebp, ret, name, params, args)
ZL_WEBP_FORWARD(int, WebPConfigInitInternal, (WebPConfig * a0, WebPPreset a1, float a2, int a3), (a0, a1, a2, a3))
ZL_WEBP_FORWARD(void, WebPFree, (void* a0), (a0))
ZL_WEBP_FORWARD(int, WebPPictureAlloc, (WebPPicture * a0), (a0))
ZL_WEBP_FORWARD(void, WebPPictureFree, (WebPPicture * a0), (a0))
ZL_WEBP_FORWARD(int, WebPPictureInitInternal, (WebPPicture * a0, int a1), (a0, a1))

#define ZL_WEBPMUX_FORWARD(ret, name, params, args) ZL_FORWARD(LibWebpMux, ret, name, params, args)
ZL_WEBPMUX_FORWARD(int, WebPAnimEncoderAdd, (WebPAnimEncoder * a0, struct WebPPicture* a1, int a2, const struct WebPConfig* a3),
                   (a0, a1, a2, a3))
ZL_WEBPMUX_FORWARD(int, WebPAnimEncoderAssemble, (WebPAnimEncoder * a0, WebPData* a1), (a0, a1))
ZL_WEBPMUX_FORWARD(void, WebPAnimEncoderDelete, (WebPAnimEncoder * a0), (a0))
ZL_WEBPMUX_FORWARD(WebPAnimEncoder*, WebPAnimEncoderNewInternal, (int a0, int a1, const WebPAnimEncoderOptions* a2, int a3),
                   (a0, a1, a2, a3))
ZL_WEBPMUX_FORWARD(int, WebPAnimEncoderOptionsInitInternal, (WebPAnimEncoderOptions * a0, int a1), (a0, a1))
