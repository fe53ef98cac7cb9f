// The window front end: the VGA text mode's 720 x 400 (or 640 x 400) picture
// in an SDL2 window, keys from the SDL keyboard events.
//
// Threads: the program runs on its own thread (ThreadedHost) and publishes
// the display state once per frame, the first time it waits after the
// retrace; this thread sleeps in SDL_WaitEvent until then (the program
// thread posts an event), renders the copy, and presents it. A frame is
// drawn only when the state changed or a blink phase turns over, so a
// program waiting for a key costs nothing.
//
// ZL_WINDOW_TRACE=FILE writes one line per key event received, per display
// state that differs from the last, and per frame presented ("key NS",
// "change NS", "frame NS", steady-clock nanoseconds): the time from a key to
// the frame that shows its effect.
//
// Scaling: by a whole number (the largest that fits the window unless
// --scale says otherwise; a --scale too large for the screen is lowered to
// the largest that fits, with a note), centred on black; or, with --aspect,
// stretched smoothly to the 4:3 shape of a CRT, as large as fits.
//
// Around the program: F1 (from the keyboard; a key script's {F1} goes to the
// program) pauses the program and its music and shows the help panel over
// the picture until the next key; the mouse wheel is held Up/Down, three
// rows a notch; a left click is handed to the program's mouse handler; the
// title carries the program's status, the folder it lists and, for the
// whole run, the F1 hint.
#include <SDL.h>
#include <pthread.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "frontends/frontend.h"
#include "frontends/threaded/bios_keys.h"
#include "frontends/threaded/help_panel.h"
#include "machine/cp437.h"
#include "frontends/threaded/program_thread.h"
#include "frontends/threaded/script_feeder.h"
#include "frontends/threaded/threaded_host.h"
#include "frontends/window/sdl_keys.h"
#include "render/frame.h"
#include "frontends/sound/sound_output.h"

namespace zl {

namespace {

using Clock = std::chrono::steady_clock;

// After a close request the program has this long to end through its break
// check, then this long to unwind after being told to end.
constexpr std::chrono::milliseconds kBreakGrace{1000};
constexpr std::chrono::milliseconds kExitGrace{1500};

// Each blink phase of a display state is rendered once (when it is first
// shown) and kept: blinking then costs the copy of the few pixels that
// differ between two phases, not a render.
constexpr int kPhases = kBlinkPhases;
int PhaseOf(uint64_t frame) { return BlinkPhaseOf(frame); }
bool HasBlink(const DisplaySnapshot& s) { return AnythingBlinks(s.page, s.vga); }

class WindowFrontend final : public Frontend {
 public:
  explicit WindowFrontend(const FrontendConfig& config) : config_(config) {}
  ~WindowFrontend() override;
  int Run(const ProgramMain& program) override;

 private:
  void Present();
  // Shows phase `p` of the current snapshot, rendering it if need be.
  void ShowPhase(int p);
  void HandleKeyDown(const SDL_KeyboardEvent& e);
  void HandleKeyUp(const SDL_KeyboardEvent& e);
  void HandleText(const char* utf8);
  void HandleWheel(const SDL_MouseWheelEvent& e);
  void HandleButton(const SDL_MouseButtonEvent& e);
  SDL_Rect Destination(int windowW, int windowH) const;
  // The help panel: opened by F1, closed by any key or click.
  void OpenHelp();
  void CloseHelp();
  // The shown phase with the help panel drawn over it.
  void ComposeHelp();
  void UpdateTitle();

  FrontendConfig config_;
  SDL_Window* window_ = nullptr;
  std::array<Frame, kPhases> frames_;
  std::array<bool, kPhases> rendered_{};
  int shownPhase_ = 0;
  // What the window shows, in frame pixels, so that a present sends only
  // the rectangle that changed; after a resize or an expose, everything.
  Frame onScreen_;
  bool fullRedraw_ = true;
  bool aspect43_ = false;
  int frameW_ = 720, frameH_ = 400;

  ThreadedHost host_;
  Uint32 wakeEvent_ = 0;
  std::atomic<bool> wakePosted_{false};
  DisplaySnapshot snapshot_;
  uint64_t seen_ = 0;
  bool haveSnapshot_ = false;
  // The key went down as a character key (Ctrl/Alt combination) that we
  // handled ourselves: the text event SDL may send for it is not typed again.
  bool swallowText_ = false;
  FILE* trace_ = nullptr;
  DisplaySnapshot traced_;  // the last state traced as a change

  SoundOutput* sound_ = nullptr;
  bool helpShown_ = false;
  Frame panelFrame_;  // the panel on its own, in the standard text mode
  HelpPanel panel_;
  Frame helpFrame_;   // the picture with the panel over it
  std::string title_;
};

void Trace(FILE* f, const char* what) {
  if (!f) return;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  std::fprintf(f, "%s %lld\n", what, static_cast<long long>(ns));
  std::fflush(f);
}

WindowFrontend::~WindowFrontend() {
  if (trace_) std::fclose(trace_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  SDL_Quit();
}

SDL_Rect WindowFrontend::Destination(int w, int h) const {
  if (aspect43_) {
    // Largest 4:3 rectangle in the window.
    int dw = w, dh = w * 3 / 4;
    if (dh > h) {
      dh = h;
      dw = h * 4 / 3;
    }
    return SDL_Rect{(w - dw) / 2, (h - dh) / 2, dw, dh};
  }
  const int scale = std::min(w / frameW_, h / frameH_);
  if (scale >= 1) {
    const int dw = frameW_ * scale, dh = frameH_ * scale;
    return SDL_Rect{(w - dw) / 2, (h - dh) / 2, dw, dh};
  }
  // Smaller than one to one: shrink, keeping the shape.
  int dw = w, dh = w * frameH_ / frameW_;
  if (dh > h) {
    dh = h;
    dw = h * frameW_ / frameH_;
  }
  return SDL_Rect{(w - dw) / 2, (h - dh) / 2, dw, dh};
}

void WindowFrontend::ShowPhase(int p) {
  if (!rendered_[size_t(p)]) {
    // Frame 8p is the first frame of phase p.
    RenderFrame(snapshot_.page, snapshot_.vga, FrameStartUs(uint64_t(p) * 8), FrameOptions{config_.cellWidth},
                frames_[size_t(p)]);
    rendered_[size_t(p)] = true;
  }
  shownPhase_ = p;
}

void WindowFrontend::Present() {
  // Drawn straight into the window's own surface (shared memory with the X
  // server): a present copies only the pixels that changed, and no GL stack
  // (with its threads) is needed for a picture of 720 x 400.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
  if (!haveSnapshot_) {
    SDL_FillRect(surface, nullptr, black);
    SDL_UpdateWindowSurface(window_);
    return;
  }
  const Frame& f = helpShown_ ? helpFrame_ : frames_[size_t(shownPhase_)];
  if (f.width != frameW_) {
    // The program switched the character clock (8 or 9 dots): the picture
    // keeps its place in the window at the new width.
    frameW_ = f.width;
    fullRedraw_ = true;
  }
  const SDL_Rect dst = Destination(surface->w, surface->h);
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(f.rgba.data()), f.width, f.height, 32,
                                                        f.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!src) return;
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  const int zoom = dst.w / f.width;
  const bool whole = !aspect43_ && zoom >= 1 && dst.w == f.width * zoom && dst.h == f.height * zoom;

  // The rectangle of frame pixels that differ from what is shown.
  SDL_Rect changed{0, 0, f.width, f.height};
  if (!fullRedraw_ && whole && onScreen_.width == f.width && onScreen_.height == f.height) {
    int top = f.height, bottom = -1, left = f.width, right = -1;
    const auto* a = reinterpret_cast<const uint32_t*>(f.rgba.data());
    const auto* b = reinterpret_cast<const uint32_t*>(onScreen_.rgba.data());
    for (int y = 0; y < f.height; ++y) {
      const uint32_t* ra = a + size_t(y) * size_t(f.width);
      const uint32_t* rb = b + size_t(y) * size_t(f.width);
      if (std::equal(ra, ra + f.width, rb)) continue;
      top = std::min(top, y);
      bottom = y;
      int x0 = 0, x1 = f.width - 1;
      while (ra[x0] == rb[x0]) ++x0;
      while (ra[x1] == rb[x1]) --x1;
      left = std::min(left, x0);
      right = std::max(right, x1);
    }
    if (bottom < 0) {
      SDL_FreeSurface(src);
      return;  // nothing to show that is not shown
    }
    changed = SDL_Rect{left, top, right - left + 1, bottom - top + 1};
  }

  if (fullRedraw_ || !whole || changed.w == f.width) {
    SDL_FillRect(surface, nullptr, black);
    SDL_Rect d = dst;
    if (aspect43_) {
      // A smooth stretch to the CRT's shape needs both sides in one format.
      if (SDL_Surface* conv = SDL_ConvertSurface(src, surface->format, 0)) {
        SDL_SoftStretchLinear(conv, nullptr, surface, &d);
        SDL_FreeSurface(conv);
      }
    } else {
      SDL_BlitScaled(src, nullptr, surface, &d);
    }
    SDL_UpdateWindowSurface(window_);
  } else {
    SDL_Rect d{dst.x + changed.x * zoom, dst.y + changed.y * zoom, changed.w * zoom, changed.h * zoom};
    const SDL_Rect update = d;
    SDL_BlitScaled(src, &changed, surface, &d);
    SDL_UpdateWindowSurfaceRects(window_, &update, 1);
  }
  SDL_FreeSurface(src);
  onScreen_ = f;
  fullRedraw_ = false;
  Trace(trace_, "frame");
}

void WindowFrontend::OpenHelp() {
  helpShown_ = true;
  host_.SetPaused(true);
  if (sound_) sound_->SetPaused(true);
  panel_ = BuildHelpPanel(config_.programName, host_.TakeStatus().keys, DeskKind::kWindow, frameH_ / 16);
  RenderHelpPanel(panel_, config_.cellWidth, panelFrame_);
  ComposeHelp();
  Present();
}

void WindowFrontend::ComposeHelp() {
  ShowPhase(shownPhase_);
  helpFrame_ = frames_[size_t(shownPhase_)];
  OverlayHelpPanel(panel_, panelFrame_, config_.cellWidth, helpFrame_);
}

void WindowFrontend::CloseHelp() {
  helpShown_ = false;
  if (sound_) sound_->SetPaused(false);
  host_.SetPaused(false);
  fullRedraw_ = true;
  Present();
}

void WindowFrontend::UpdateTitle() {
  // A piece that asks for the CRT's 4:3 shape gets it, as --aspect does.
  const bool stretch = config_.aspect43 || host_.TakeStatus().stretch43;
  if (stretch != aspect43_) {
    aspect43_ = stretch;
    fullRedraw_ = true;
  }
  const std::string t =
      DeskTitle(config_.programName.empty() ? "zlpack" : config_.programName, host_.TakeStatus(), kHint);
  if (t == title_) return;
  title_ = t;
  SDL_SetWindowTitle(window_, t.c_str());
}

void WindowFrontend::HandleWheel(const SDL_MouseWheelEvent& e) {
  if (helpShown_) return;
  int notches = e.y;
  if (e.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
  if (notches == 0) return;
  const SpecialKey key = notches > 0 ? SpecialKey::kUp : SpecialKey::kDown;
  const BiosKey k = SpecialKeyPress(key, {});
  const int n = std::abs(notches);
  host_.QueueHeldKey(*k.word, k.makeCode, kWheelRows * n, kWheelFrames * n);
}

void WindowFrontend::HandleButton(const SDL_MouseButtonEvent& e) {
  if (helpShown_) {
    CloseHelp();
    return;
  }
  if (e.button != SDL_BUTTON_LEFT || !haveSnapshot_) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  const SDL_Rect dst = Destination(surface->w, surface->h);
  if (e.x < dst.x || e.y < dst.y || e.x >= dst.x + dst.w || e.y >= dst.y + dst.h) return;
  // Window pixel -> frame pixel -> the cell shown there.
  const int fx = (e.x - dst.x) * frameW_ / dst.w;
  const int fy = (e.y - dst.y) * frameH_ / dst.h;
  const VgaState& v = snapshot_.vga;
  const int cellH = std::max(1, v.cellHeight());
  const int cw = FrameCellWidth(v, FrameOptions{config_.cellWidth});
  host_.QueueClick(MouseClick{fx / cw + 1, (fy + v.rowScanOffset()) / cellH + 1, e.clicks >= 2 ? 2 : 1});
}

void WindowFrontend::HandleKeyDown(const SDL_KeyboardEvent& e) {
  Trace(trace_, "key");
  swallowText_ = false;
  const SDL_Scancode code = e.keysym.scancode;
  const Uint16 mod = e.keysym.mod;
  const Modifiers mods = SdlModifiers(mod);
  if (helpShown_) {
    // Any key closes the panel and goes no further; a modifier on its own
    // is not a key yet.
    const bool modifier = code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI;
    if (!modifier && !e.repeat) CloseHelp();
    swallowText_ = true;
    return;
  }
  if (code == SDL_SCANCODE_F1 && !mods.alt && !mods.ctrl && !mods.shift) {
    if (!e.repeat) OpenHelp();
    swallowText_ = true;
    return;
  }
  if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && mods.alt) {
    if (!e.repeat) {
      const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
      SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    swallowText_ = true;
    return;
  }
  // Ctrl+Pause is Ctrl-Break (X11 reports it as the Pause key or as Break).
  if ((code == SDL_SCANCODE_PAUSE || e.keysym.sym == SDLK_PAUSE) && mods.ctrl) {
    if (!e.repeat) host_.QueueBreak();
    return;
  }
  const uint8_t make = SdlMakeCode(code);
  if (auto special = SdlSpecialKey(code, (mod & KMOD_NUM) != 0)) {
    const BiosKey k = SpecialKeyPress(*special, mods);
    host_.QueueKey(k.word, make ? make : k.makeCode);
    return;
  }
  if ((mods.ctrl || mods.alt) && !(mod & KMOD_MODE)) {
    // Combinations type no text (or text we must not take): the BIOS word
    // comes from the key itself.
    if (auto ch = SdlKeyCharacter(code)) {
      host_.QueueKey(CharacterPress(*ch, mods).word, make);
      swallowText_ = true;
      return;
    }
  }
  // A text key: port 0x60 sees it go down now; the key word comes with the
  // text event, in whatever layout the user has.
  if (make != 0) host_.QueueKey(std::nullopt, make);
}

void WindowFrontend::HandleKeyUp(const SDL_KeyboardEvent& e) {
  const uint8_t make = SdlMakeCode(e.keysym.scancode);
  if (make != 0) host_.QueueRelease(make);
}

void WindowFrontend::HandleText(const char* utf8) {
  if (helpShown_) return;
  if (swallowText_) {
    swallowText_ = false;
    return;
  }
  std::string_view text(utf8);
  while (!text.empty()) {
    size_t used = 1;
    const std::optional<char32_t> cp = DecodeUtf8(text, used);
    text.remove_prefix(std::max<size_t>(used, 1));
    if (!cp) continue;  // broken sequence: nothing typed
    if (auto byte = UnicodeToCp437(*cp)) host_.QueueKey(CharacterPress(*byte, {}).word, 0);
  }
}

int WindowFrontend::Run(const ProgramMain& program) {
  frameW_ = (config_.cellWidth == 8 ? 8 : 9) * kTextColumns;
  frameH_ = 400;
  aspect43_ = config_.aspect43;
  if (const char* t = std::getenv("ZL_WINDOW_TRACE"); t && *t) trace_ = std::fopen(t, "w");

  // The largest whole zoom that leaves room for the window's frame.
  SDL_Rect usable{0, 0, frameW_, frameH_};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const int fits = std::max(1, std::min((usable.w - 16) / frameW_, (usable.h - 48) / frameH_));
  int scale = config_.scale.value_or(0);
  if (scale <= 0) {
    scale = fits;
  } else if (scale > fits) {
    std::fprintf(stderr, "%s: --scale %d does not fit the screen (%d x %d); using %d\n",
                 config_.programName.c_str(), scale, usable.w, usable.h, fits);
    scale = fits;
  }
  const int winW = frameW_ * scale, winH = aspect43_ ? frameW_ * scale * 3 / 4 : frameH_ * scale;
  const std::string title = config_.programName.empty() ? "zlpack" : config_.programName;
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW, winH,
                             SDL_WINDOW_RESIZABLE);
  if (!window_) {
    std::fprintf(stderr, "%s: cannot open a window: %s\n", title.c_str(), SDL_GetError());
    return 1;
  }
  // The window's surface is the X server's shared memory itself, not a GL
  // texture SDL would put behind it: a few changed pixels are a few copied.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!SDL_GetWindowSurface(window_)) {
    std::fprintf(stderr, "%s: cannot draw in the window: %s\n", title.c_str(), SDL_GetError());
    return 1;
  }
  wakeEvent_ = SDL_RegisterEvents(1);
  SDL_StartTextInput();
  Present();

  Machine machine(host_);
  host_.Attach(machine);
  std::unique_ptr<KeyFeeder> feeder = MakeScriptFeeder(config_, host_);
  if (feeder) host_.SetFeeder(feeder.get());
  // The program thread's frames and its end wake us; one event in the queue
  // at a time is enough, as we take the newest frame anyway.
  auto wake = [this] {
    if (wakePosted_.exchange(true)) return;
    SDL_Event ev{};
    ev.type = wakeEvent_;
    SDL_PushEvent(&ev);
  };
  host_.SetPublishListener(wake);

  // Told once, now, while the user is looking (not after the program ends).
  SoundOptions soundOptions;
  soundOptions.mute = config_.mute;
  soundOptions.notice = [this, &title](const std::string& s) {
    if (!config_.mute) std::fprintf(stderr, "%s: %s\n", title.c_str(), s.c_str());
  };
  auto sound = std::make_unique<SoundOutput>(machine, host_.interruptMutex(), soundOptions);
  sound_ = sound.get();
  UpdateTitle();

  // SIGINT, SIGTERM and SIGHUP end the program through its exit path (its
  // exit hooks run) with 128 + the signal, as in the terminal. They are
  // blocked in every thread and taken by one that only waits for them.
  sigset_t endSignals, oldMask;
  sigemptyset(&endSignals);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&endSignals, sig);
  pthread_sigmask(SIG_BLOCK, &endSignals, &oldMask);
  const Uint32 signalEvent = wakeEvent_ + 0;  // same event type, code = the signal
  std::atomic<bool> ending{false};
  std::thread signalThread([&endSignals, &ending, signalEvent] {
    int sig = 0;
    while (sigwait(&endSignals, &sig) == 0 && !ending) {
      SDL_Event ev{};
      ev.type = signalEvent;
      ev.user.code = sig;
      SDL_PushEvent(&ev);
    }
  });

  ProgramThread thread(host_, machine, program, wake);

  std::optional<Clock::time_point> exitAt, forceAt;
  int forcedCode = 255;
  bool blinks = false;  // something on view blinks
  auto phaseNow = [this] { return PhaseOf(FrameAtUs(host_.NowUs())); };
  while (!thread.done()) {
    // Sleep until an event; while something blinks, until the next phase.
    int timeoutMs = -1;
    const auto now = Clock::now();
    std::optional<Clock::time_point> due;
    if (blinks && !helpShown_) {
      const uint64_t next = ((FrameAtUs(host_.NowUs()) >> 3) + 1) << 3;
      due = host_.RealTimeAtUs(FrameStartUs(next));
    }
    if (exitAt) due = due ? std::min(*due, *exitAt) : *exitAt;
    if (forceAt) due = due ? std::min(*due, *forceAt) : *forceAt;
    if (due) timeoutMs = std::max(0, int(std::chrono::ceil<std::chrono::milliseconds>(*due - now).count()));
    SDL_Event e;
    const bool got = timeoutMs < 0 ? SDL_WaitEvent(&e) != 0 : SDL_WaitEventTimeout(&e, timeoutMs) != 0;
    bool present = false;
    for (bool more = got; more; more = SDL_PollEvent(&e) != 0) {
      if (e.type == wakeEvent_ && e.user.code != 0) {
        if (!forceAt) {
          forcedCode = 128 + e.user.code;
          host_.RequestExit(forcedCode);
          exitAt.reset();
          forceAt = Clock::now() + kExitGrace;
        }
      } else if (e.type == wakeEvent_) {
        wakePosted_ = false;
      } else if (e.type == SDL_QUIT) {
        // Closing the window is a user break; a program that does not end
        // through its break check soon is told to end.
        if (helpShown_) CloseHelp();
        host_.QueueBreak();
        if (!exitAt && !forceAt) exitAt = Clock::now() + kBreakGrace;
      } else if (e.type == SDL_KEYDOWN) {
        HandleKeyDown(e.key);
      } else if (e.type == SDL_KEYUP) {
        HandleKeyUp(e.key);
      } else if (e.type == SDL_TEXTINPUT) {
        HandleText(e.text.text);
      } else if (e.type == SDL_MOUSEWHEEL) {
        HandleWheel(e.wheel);
      } else if (e.type == SDL_MOUSEBUTTONDOWN) {
        HandleButton(e.button);
      } else if (e.type == SDL_WINDOWEVENT) {
        // Exposed, resized, restored: show the whole picture again.
        fullRedraw_ = true;
        present = true;
      }
    }
    if (host_.TakeSnapshot(snapshot_, seen_)) {
      if (trace_ && (!haveSnapshot_ || snapshot_.page.bytes() != traced_.page.bytes() ||
                     snapshot_.vga.crtc != traced_.vga.crtc || snapshot_.vga.dac != traced_.vga.dac)) {
        Trace(trace_, "change");
        traced_ = snapshot_;
      }
      haveSnapshot_ = true;
      rendered_.fill(false);
      blinks = HasBlink(snapshot_);
      // Without anything blinking every phase looks the same: render one.
      ShowPhase(blinks ? phaseNow() : 0);
      if (helpShown_) ComposeHelp();
      present = true;
      UpdateTitle();
    }
    const auto t = Clock::now();
    if (blinks && !helpShown_ && phaseNow() != shownPhase_) {
      ShowPhase(phaseNow());
      present = true;
    }
    if (present) Present();
    if (exitAt && t >= *exitAt) {
      exitAt.reset();
      host_.RequestExit(255);
      forceAt = t + kExitGrace;
    }
    if (forceAt && t >= *forceAt) {
      std::fprintf(stderr, "%s: the program did not end; closing\n", title.c_str());
      SDL_Quit();
      std::_Exit(forcedCode);
    }
  }

  thread.Join();
  ending = true;
  pthread_kill(signalThread.native_handle(), SIGHUP);
  signalThread.join();
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  sound.reset();
  SDL_StopTextInput();
  sound_ = nullptr;
  const ProgramOutcome& outcome = thread.outcome();
  if (!outcome.message.empty()) std::fprintf(stderr, "%s\n", outcome.message.c_str());
  return outcome.code;
}

}  // namespace

std::unique_ptr<Frontend> MakeWindowFrontend(const FrontendConfig& config) {
  auto unavailable = [](const std::string& why) {
    SDL_Quit();
    return std::runtime_error("cannot open a window: " + why + "; use --frontend=terminal or --frontend=headless");
  };
  // Without a Wayland display there is no point probing for one (and
  // libwayland's complaints about it would only clutter the error output).
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* forced = std::getenv("SDL_VIDEODRIVER");
  if (!(wayland && *wayland) && !(forced && *forced)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  const char* display = std::getenv("DISPLAY");
  // Signals are ours to handle (SDL would turn them into a quit event).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (!(display && *display) && !(wayland && *wayland))
      throw unavailable("no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    throw unavailable(std::string("the display cannot be opened (") + SDL_GetError() + ")");
  }
  // When no real display answers, SDL falls back to drivers that draw into
  // memory; a window nobody can see is no window. Only if the user asked
  // for such a driver by name (SDL_VIDEODRIVER) is it taken.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(asked && std::strcmp(asked, driver) == 0)) {
    throw unavailable(display && *display ? "the display " + std::string(display) + " cannot be opened"
                                          : std::string("no display is available (DISPLAY is not set)"));
  }
  return std::make_unique<WindowFrontend>(config);
}

}  // namespace zl
