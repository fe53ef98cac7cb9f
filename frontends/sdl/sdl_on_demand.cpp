// The SDL2 functions the window and the sound output call, defined here so
// that no program links libSDL2: each one loads the library on its first
// call (dlopen) and goes on to the library's own function. A program that
// opens no window and no sound device (export, radtool info, trace and
// render, the headless front end) never loads SDL2 or the display, audio and
// bus libraries it brings in.
//
// Without the library, SDL_InitSubSystem fails and SDL_GetError says why, so
// the callers' existing handling (no window, no sound) applies; the other
// functions are only reached after a successful SDL_InitSubSystem.
#include <SDL.h>

#include "ondemand/on_demand.h"

#ifndef ZL_SDL_LIBRARY
#define ZL_SDL_LIBRARY "libSDL2-2.0.so.0"
#endif

ZL_ON_DEMAND_LIBRARY(Sdl, ZL_SDL_LIBRARY)

#define ZL_SDL_FORWARD(ret, name, params, args) ZL_FORWARD(Sdl, ret, name, params, args)

// Without the library, the reason it could not be loaded.
extern "C" const char* SDL_GetError(void) {
  static const auto real = reinterpret_cast<decltype(&SDL_GetError)>(Sdl().Symbol("SDL_GetError"));
  if (!real) return Sdl().loaded() ? "SDL_GetError missing from " ZL_SDL_LIBRARY : Sdl().error().c_str();
  return real();
}

// Start and end.
ZL_SDL_FORWARD(int, SDL_InitSubSystem, (Uint32 flags), (flags))
ZL_SDL_FORWARD(void, SDL_QuitSubSystem, (Uint32 flags), (flags))
ZL_SDL_FORWARD(void, SDL_Quit, (void), ())
ZL_SDL_FORWARD(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))

// Audio.
ZL_SDL_FORWARD(SDL_AudioDeviceID, SDL_OpenAudioDevice,
               (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                int allowed_changes),
               (device, iscapture, desired, obtained, allowed_changes))
ZL_SDL_FORWARD(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on))
ZL_SDL_FORWARD(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev))
ZL_SDL_FORWARD(const char*, SDL_GetCurrentAudioDriver, (void), ())

// Video and windows.
ZL_SDL_FORWARD(const char*, SDL_GetCurrentVideoDriver, (void), ())
ZL_SDL_FORWARD(int, SDL_GetDisplayBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect))
ZL_SDL_FORWARD(int, SDL_GetDisplayUsableBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect))
ZL_SDL_FORWARD(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),
               (title, x, y, w, h, flags))
ZL_SDL_FORWARD(void, SDL_DestroyWindow, (SDL_Window * window), (window))
ZL_SDL_FORWARD(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window))
ZL_SDL_FORWARD(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags))
ZL_SDL_FORWARD(void, SDL_SetWindowTitle, (SDL_Window * window, const char* title), (window, title))
ZL_SDL_FORWARD(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window * window), (window))
ZL_SDL_FORWARD(int, SDL_UpdateWindowSurface, (SDL_Window * window), (window))
ZL_SDL_FORWARD(int, SDL_UpdateWindowSurfaceRects, (SDL_Window * window, const SDL_Rect* rects, int numrects),
               (window, rects, numrects))

// Surfaces.
ZL_SDL_FORWARD(SDL_Surface*, SDL_CreateRGBSurfaceWithFormatFrom,
               (void* pixels, int width, int height, int depth, int pitch, Uint32 format),
               (pixels, width, height, depth, pitch, format))
ZL_SDL_FORWARD(SDL_Surface*, SDL_ConvertSurface, (SDL_Surface * src, const SDL_PixelFormat* fmt, Uint32 flags),
               (src, fmt, flags))
ZL_SDL_FORWARD(void, SDL_FreeSurface, (SDL_Surface * surface), (surface))
ZL_SDL_FORWARD(int, SDL_SetSurfaceBlendMode, (SDL_Surface * surface, SDL_BlendMode blendMode), (surface, blendMode))
ZL_SDL_FORWARD(int, SDL_FillRect, (SDL_Surface * dst, const SDL_Rect* rect, Uint32 color), (dst, rect, color))
ZL_SDL_FORWARD(Uint32, SDL_MapRGB, (const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b), (format, r, g, b))
ZL_SDL_FORWARD(int, SDL_UpperBlitScaled,
               (SDL_Surface * src, const SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect),
               (src, srcrect, dst, dstrect))
ZL_SDL_FORWARD(int, SDL_SoftStretchLinear,
               (SDL_Surface * src, const SDL_Rect* srcrect, SDL_Surface* dst, const SDL_Rect* dstrect),
               (src, srcrect, dst, dstrect))

// Events and text input.
ZL_SDL_FORWARD(int, SDL_PollEvent, (SDL_Event * event), (event))
ZL_SDL_FORWARD(int, SDL_WaitEvent, (SDL_Event * event), (event))
ZL_SDL_FORWARD(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout))
ZL_SDL_FORWARD(int, SDL_PushEvent, (SDL_Event * event), (event))
ZL_SDL_FORWARD(Uint32, SDL_RegisterEvents, (int numevents), (numevents))
ZL_SDL_FORWARD(void, SDL_StartTextInput, (void), ())
ZL_SDL_FORWARD(void, SDL_StopTextInput, (void), ())
