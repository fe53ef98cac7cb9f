// The web page's front end and launcher: the same program mains as on the
// desktop (apply/main.cpp, viewer/main.cpp) linked against this launcher
// instead of the desktop one. The page's script (page.js) drives it through
// the functions exported at the bottom: key events, animation frames, the
// audio worklet's requests for samples and the clock of the timer ticks.
//
// Picture: at each animation frame after the program waited, the machine's
// display state is compared with the one last drawn; when it differs, or
// the blink phase turned over while something blinks, RenderFrame draws it
// into a frame the page copies to its canvas (the same pixels the window
// shows). A page nobody looks at gets no animation frames and draws nothing.
//
// Sound: the sound engine is the machine's OPL sink from the start, at the
// page's audio rate. Until the page's audio runs (browsers start it only
// after a key or a click) and when muted, the timer ticks come from the
// page's clock (zl_web_clock, run from a timer the page sets for each next
// tick) and register writes go straight to the chip; once audio runs, each
// tick is run by the engine at its exact sample in the chip stream while it
// renders what the worklet asks for, as in the desktop's audio callback.
// After two seconds of silence with nothing written to the chip the page
// suspends its audio and the clock runs the ticks again, until a register
// write or the speaker brings the audio back: a silent page does not keep
// the chip emulator running.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontends/common/options.h"
#include "frontends/common/run_program.h"
#include "frontends/launcher/launcher.h"
#include "frontends/sound/engine.h"
#include "frontends/sound/speaker.h"
#include "frontends/threaded/help_panel.h"
#include "frontends/web/dom_keys.h"
#include "frontends/web/page.h"
#include "frontends/web/web_host.h"
#include "machine/cp437.h"
#include "render/frame.h"

namespace zl {

namespace {

bool SameDisplay(const DisplaySnapshot& a, const TextPage& page, const VgaState& vga) {
  return a.page.bytes() == page.bytes() && a.vga == vga;
}

class WebPage final : private OplSink {
 public:
  explicit WebPage(const FrontendConfig& config) : config_(config), machine_(host_) {
    host_.Attach(machine_);
    const int rate = zl_page_audio_rate();
    sound::EngineConfig ec;
    ec.outputRate = rate > 0 ? uint32_t(rate) : 48000;
    ec.blockDc = true;
    // No lock: the engine runs on the page's thread, between the program's
    // waits; a tick that finds interrupts disabled is held by the host.
    engine_ = std::make_unique<sound::Engine>(machine_, sound::MakeOpl2Chip(), nullptr, ec);
    audioRate_ = ec.outputRate;
    // The page is the machine's OPL sink in front of the engine, to know
    // when the chip was last written (see AudioIdle).
    machine_.opl.Attach(this);
  }
  ~WebPage() override {
    if (machine_.opl.sink() == this) machine_.opl.Attach(nullptr);
  }

  Machine& machine() { return machine_; }

  // The program has ended: keys, ticks and sound stop; the last picture stays.
  void End() { ended_ = true; }

  int Key(bool down, const char* code, const char* key, int flags) {
    if (ended_) return 0;
    // The help panel takes the keys while it shows: any key closes it, and
    // the release of a key it took goes no further either.
    const std::string name = code;
    if (!down && taken_.erase(name)) return 1;
    if (down && helpShown_) {
      const bool modifier = name.starts_with("Shift") || name.starts_with("Control") || name.starts_with("Alt") ||
                            name.starts_with("Meta");
      if (!modifier) {
        CloseHelp();
        taken_.insert(name);
      }
      return 1;
    }
    if (down && name == "F1" && (flags & 7) == 0) {
      OpenHelp();
      taken_.insert(name);
      return 1;
    }
    if (!down) {
      const uint8_t make = DomMakeCode(code);
      if (make != 0) host_.QueueRelease(make);
      return make != 0;
    }
    DomKeyDown e;
    e.code = code;
    e.key = key;
    e.mods = Modifiers{(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0};
    e.altGraph = (flags & 8) != 0;
    e.numLock = (flags & 16) != 0;
    const DomPress p = PressOf(e);
    switch (p.kind) {
      case DomPress::Kind::kNone:
        return 0;
      case DomPress::Kind::kBreak:
        host_.QueueBreak();
        return 1;
      case DomPress::Kind::kKey:
        host_.QueueKey(p.word, p.makeCode);
        return 1;
    }
    return 0;
  }

  // The help panel over the picture, as the window shows it; the program
  // and its sound stand still under it (no ticks, no keys).
  void OpenHelp() {
    helpShown_ = true;
    panel_ = BuildHelpPanel(config_.programName, machine_.status.keys, DeskKind::kWeb,
                            std::max(1, frame_.height / 16));
    helpText_ = HelpPanelText(panel_);
    Frame panelFrame;
    RenderHelpPanel(panel_, config_.cellWidth, panelFrame);
    // Over the picture; over nothing when the picture is of another size
    // (a graphics mode's).
    helpFrame_ = frame_;
    if (helpFrame_.width == panelFrame.width) OverlayHelpPanel(panel_, panelFrame, config_.cellWidth, helpFrame_);
    else helpFrame_ = panelFrame;
    helpDrawn_ = false;
  }
  void CloseHelp() {
    helpShown_ = false;
    helpText_.clear();
    haveShown_ = false;  // the picture under the panel is drawn again
    // The clock counts from now: the ticks of the time the panel showed are
    // not run in a burst.
    clockRate_ = 0;
    clockJ_ = 0;
    clockLast_ = 0;
  }
  const char* HelpText() const { return helpText_.c_str(); }
  const char* Spoken() const { return machine_.status.spoken.c_str(); }
  const char* Piece() const { return machine_.status.piece.c_str(); }
  const char* StatusTitle() const { return machine_.status.title.c_str(); }

  // The rows on view as UTF-8 text, a line each, blanks at their ends
  // dropped: the screen for a screen reader, on the visitor's request.
  const char* ScreenText() {
    const VgaState& v = machine_.vga;
    const int rows = std::max(1, v.displayHeight() / std::max(1, v.cellHeight()));
    screenText_.clear();
    const auto& bytes = machine_.page.bytes();
    for (int r = 0; r < rows; ++r) {
      std::string line;
      for (int c = 0; c < kTextColumns; ++c) {
        const size_t at = (size_t(v.displayStart()) + size_t(r) * kTextColumns + size_t(c)) * 2;
        const uint8_t ch = at < bytes.size() ? bytes[at] : ' ';
        AppendUtf8(line, ch == 0 ? U' ' : Cp437ToUnicode(ch));
      }
      line.erase(line.find_last_not_of(' ') + 1);
      screenText_ += line + "\n";
    }
    return screenText_.c_str();
  }

  // The frame to show now, or null when the canvas already shows it.
  const uint8_t* Draw() {
    if (helpShown_) {
      if (helpDrawn_) return nullptr;
      helpDrawn_ = true;
      return helpFrame_.rgba.data();
    }
    const uint64_t frame = FrameAtUs(host_.NowUs());
    const bool same = haveShown_ && SameDisplay(shown_, machine_.page, machine_.vga);
    if (!same) {
      shown_.page = machine_.page;
      shown_.vga = machine_.vga;
      blinks_ = AnythingBlinks(shown_.page, shown_.vga);
    }
    const int phase = blinks_ ? BlinkPhaseOf(frame) : 0;
    if (same && phase == shownPhase_) return nullptr;
    RenderFrame(shown_.page, shown_.vga, FrameStartUs(frame), FrameOptions{config_.cellWidth}, frame_);
    haveShown_ = true;
    shownPhase_ = phase;
    return frame_.rgba.data();
  }
  // A left-button press at frame pixel (x, y): the cell shown there.
  int Click(int x, int y, int clicks) {
    if (helpShown_) {
      CloseHelp();
      return 1;
    }
    if (ended_ || !haveShown_ || x < 0 || y < 0 || x >= frame_.width || y >= frame_.height) return 0;
    const VgaState& v = shown_.vga;
    const int cellH = std::max(1, v.cellHeight());
    const int cw = FrameCellWidth(v, FrameOptions{config_.cellWidth});
    host_.QueueClick(MouseClick{x / cw + 1, (y + v.rowScanOffset()) / cellH + 1, clicks >= 2 ? 2 : 1});
    return 1;
  }

  // A mouse wheel's notches (positive: away from the user): the arrow key
  // held for a few rows each, as in the window.
  void Wheel(int notches) {
    if (ended_ || helpShown_ || notches == 0) return;
    const BiosKey k = SpecialKeyPress(notches > 0 ? SpecialKey::kUp : SpecialKey::kDown, {});
    const int n = std::min(std::abs(notches), 10);
    host_.QueueHeldKey(*k.word, k.makeCode, kWheelRows * n, kWheelFrames * n);
  }

  // The page's title: the program's name and what it says it shows.
  const char* Title() {
    title_ = DeskTitle(config_.programName, machine_.status, "");
    return title_.c_str();
  }

  // The picture wants the CRT's 4:3 shape: asked for on the command line,
  // or by the piece on view (as the window front end stretches it).
  bool Stretch43() const { return config_.aspect43 || machine_.status.stretch43; }

  int frameWidth() const { return frame_.width; }
  int frameHeight() const { return frame_.height; }

  // Milliseconds until the blink phase turns over, or -1 when nothing blinks.
  int BlinkMs() {
    if (!blinks_) return -1;
    const uint64_t now = host_.NowUs();
    const uint64_t next = ((FrameAtUs(now) >> 3) + 1) << 3;
    return int((FrameStartUs(next) - now + 999) / 1000);
  }

  // The timer ticks due by now while the page has no audio running; returns
  // the milliseconds until the next, or -1 once audio runs the ticks.
  int Clock() {
    if (audio_ || ended_) return -1;
    if (helpShown_) return kHelpPollMs;
    // Paused for silence: anything to hear again wants the audio back.
    if (audioPaused_ && (written_ || sound::Speaker::FrequencyOf(machine_.pit) > 0 || machine_.stream.current())) {
      audioPaused_ = false;
      return kResumeAudio;
    }
    const uint64_t now = host_.NowUs();
    for (;;) {
      const uint32_t rate = machine_.pit.Counter0RateHz();
      if (rate != clockRate_) {
        // A new rate counts from the tick that saw it (from now at the start).
        clockRate_ = rate;
        clockBase_ = clockJ_ == 0 && clockLast_ == 0 ? now : clockLast_;
        clockJ_ = 0;
      }
      const uint64_t due = clockBase_ + (clockJ_ + 1) * 1'000'000ull / clockRate_;
      if (due > now) return int((due - now + 999) / 1000);
      if (now - due > 1'000'000) {
        // After a long stall (a tab in the background, say) go on from now
        // instead of running the missed ticks in a burst.
        clockBase_ = now;
        clockJ_ = 0;
        continue;
      }
      ++clockJ_;
      clockLast_ = due;
      Tick();
      if (audioPaused_ && (written_ || machine_.stream.current())) {
        audioPaused_ = false;
        return kResumeAudio;
      }
    }
  }

  // Silence for a while with nothing written to the chip, the speaker off
  // and no music stream attached (a capture keeps its own chip, and its
  // rests are part of it): the page may pause its audio (the chip then
  // costs nothing) and run the ticks from its clock until something is to
  // be heard again.
  bool AudioIdle() const {
    return audio_ && !ended_ && silentFrames_ >= uint64_t(audioRate_) * kIdleSeconds &&
           sound::Speaker::FrequencyOf(machine_.pit) <= 0 && !machine_.stream.current();
  }
  void PauseAudio() {
    audio_ = false;
    audioPaused_ = true;
    written_ = false;
    clockRate_ = 0;  // the clock counts from now
    clockJ_ = 0;
    clockLast_ = 0;
  }

  // `frames` samples at the audio rate for the worklet, or null when the
  // program waits with interrupts disabled (the page asks again).
  const int16_t* Render(int frames) {
    if (host_.interruptsLocked() || frames <= 0) return nullptr;
    audio_ = true;
    if (audioBuf_.size() < size_t(frames)) audioBuf_.resize(size_t(frames));
    if (ended_ || helpShown_) {
      // The program and its timer handler are gone, or stand still under
      // the help panel: silence, at the audio device's pace.
      std::fill(audioBuf_.begin(), audioBuf_.end(), int16_t(0));
      return audioBuf_.data();
    }
    written_ = false;
    try {
      engine_->Render(audioBuf_.data(), size_t(frames));
    } catch (const ProgramExit&) {
      // A tick may not end the program from the audio side; its buffer is
      // played as far as it came.
    } catch (const std::exception&) {
    }
    const bool silent = std::all_of(audioBuf_.begin(), audioBuf_.begin() + frames, [](int16_t v) { return v == 0; });
    silentFrames_ = silent && !written_ ? silentFrames_ + uint64_t(frames) : 0;
    return audioBuf_.data();
  }

  uint64_t ticks() const { return engine_->ticks(); }
  static constexpr int kResumeAudio = -2;
  void RequestExit(int code) { host_.RequestExit(code); }
  bool waitingForInput() const { return !ended_ && host_.waitingForInput(); }

 private:
  static constexpr uint64_t kIdleSeconds = 2;
  // While the help panel shows, the clock looks this often whether it has
  // closed (no ticks run meanwhile).
  static constexpr int kHelpPollMs = 100;

  void OplWrite(uint8_t reg, uint8_t value) override {
    written_ = true;
    engine_->OplWrite(reg, value);
  }
  uint8_t OplStatus() override { return engine_->OplStatus(); }

  void Tick() {
    if (host_.interruptsLocked()) {
      host_.SetHeldTick([this] { engine_->TickWithoutOutput(); });
      return;
    }
    try {
      engine_->TickWithoutOutput();
    } catch (const std::exception&) {
      // As on the desktop's clock: a failing tick is skipped.
    }
  }

  FrontendConfig config_;
  WebHost host_;
  Machine machine_;
  std::unique_ptr<sound::Engine> engine_;

  Frame frame_;
  std::string title_;
  DisplaySnapshot shown_;
  bool haveShown_ = false;
  bool blinks_ = false;
  int shownPhase_ = 0;

  bool helpShown_ = false;
  bool helpDrawn_ = false;
  HelpPanel panel_;
  Frame helpFrame_;
  std::string helpText_;
  std::string screenText_;
  std::set<std::string> taken_;  // keys the page took whose release is still to come

  bool ended_ = false;
  bool audio_ = false;
  bool audioPaused_ = false;
  bool written_ = false;  // the chip was written since the last render or pause
  uint64_t silentFrames_ = 0;
  uint32_t audioRate_ = 0;
  std::vector<int16_t> audioBuf_;
  uint32_t clockRate_ = 0;
  uint64_t clockBase_ = 0;
  uint64_t clockJ_ = 0;
  uint64_t clockLast_ = 0;
};

// The page being run: what the exported functions act on. There is one
// program per page; it stays after the program ends, for its last picture.
std::unique_ptr<WebPage> g_page;

}  // namespace

// The page has no standard output to speak of: what the program would print
// there goes nowhere, its messages go to the console (err) and the page.
int RunLauncher(const ProgramDefinition& program, const std::vector<std::string>& args, std::ostream&,
                std::ostream& err) {
  const std::string& name = program.name;
  std::vector<OptionSpec> all = CommonOptions();
  all.insert(all.end(), program.options.begin(), program.options.end());
  FrontendConfig config;
  config.programName = name;
  config.rowsShown = program.rowsShown;
  std::error_code ec;
  config.startDir = std::filesystem::current_path(ec);
  ProgramMain programMain;
  try {
    const ParsedOptions options = ParseOptions(args, all, program.maxPositional);
    config.mute = options.Has("mute");
    config.aspect43 = options.Has("aspect");
    if (!program.prepare) throw UsageError("nothing to run");
    programMain = program.prepare(options, config);
  } catch (const std::exception& e) {
    err << name << ": " << e.what() << "\n";
    zl_page_ended(kExitUsage, (name + ": " + e.what()).c_str());
    return kExitUsage;
  }

  g_page = std::make_unique<WebPage>(config);
  zl_page_ready();
  const ProgramOutcome outcome = RunProgram(g_page->machine(), programMain);
  g_page->End();
  if (!outcome.message.empty()) err << outcome.message << "\n";
  zl_page_ended(outcome.code, outcome.message.c_str());
  // The page keeps showing the last picture; nothing runs any more.
  return outcome.code;
}

int RunLauncher(const ProgramDefinition& program, int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return RunLauncher(program, args, std::cout, std::cerr);
}

}  // namespace zl

// --- What the page's script calls -----------------------------------------------------
// Each returns at once; none may be called while the program runs (it never
// is: the page's code runs only while the program waits).
extern "C" {

// A key event: `flags` bit 0 Shift, 1 Ctrl, 2 Alt, 3 AltGr, 4 Num Lock.
// Returns 1 when the PC took the key (the page then keeps it from the
// browser).
EMSCRIPTEN_KEEPALIVE int zl_web_key(int down, const char* code, const char* key, int flags) {
  return zl::g_page ? zl::g_page->Key(down != 0, code, key, flags) : 0;
}

// A left-button press at frame pixel (x, y), `clicks` 2 for a double click.
EMSCRIPTEN_KEEPALIVE int zl_web_click(int x, int y, int clicks) {
  return zl::g_page ? zl::g_page->Click(x, y, clicks) : 0;
}
// Mouse wheel notches over the picture (positive: scrolled up).
EMSCRIPTEN_KEEPALIVE void zl_web_wheel(int notches) {
  if (zl::g_page) zl::g_page->Wheel(notches);
}
// The page's title (UTF-8).
EMSCRIPTEN_KEEPALIVE const char* zl_web_title() { return zl::g_page ? zl::g_page->Title() : ""; }

// The RGBA frame to copy to the canvas, or null when it shows it already.
EMSCRIPTEN_KEEPALIVE const uint8_t* zl_web_draw() { return zl::g_page ? zl::g_page->Draw() : nullptr; }
EMSCRIPTEN_KEEPALIVE int zl_web_frame_width() { return zl::g_page ? zl::g_page->frameWidth() : 0; }
EMSCRIPTEN_KEEPALIVE int zl_web_frame_height() { return zl::g_page ? zl::g_page->frameHeight() : 0; }
// 1 when the picture is to be shown in the CRT's 4:3 shape.
EMSCRIPTEN_KEEPALIVE int zl_web_stretch43() { return zl::g_page && zl::g_page->Stretch43(); }
EMSCRIPTEN_KEEPALIVE int zl_web_blink_ms() { return zl::g_page ? zl::g_page->BlinkMs() : -1; }

// The timer ticks due now, without audio; milliseconds to the next (-1:
// none, the audio runs them; -2: resume the paused audio, it runs them).
EMSCRIPTEN_KEEPALIVE int zl_web_clock() { return zl::g_page ? zl::g_page->Clock() : -1; }
// 1 when the audio has been silent long enough to pause it; then the page
// suspends its audio and calls zl_web_audio_pause (ticks from its clock).
EMSCRIPTEN_KEEPALIVE int zl_web_audio_idle() { return zl::g_page && zl::g_page->AudioIdle(); }
EMSCRIPTEN_KEEPALIVE void zl_web_audio_pause() {
  if (zl::g_page) zl::g_page->PauseAudio();
}
// Mono 16-bit samples at the audio rate, or null: ask again shortly.
EMSCRIPTEN_KEEPALIVE const int16_t* zl_web_audio_render(int frames) {
  return zl::g_page ? zl::g_page->Render(frames) : nullptr;
}
EMSCRIPTEN_KEEPALIVE double zl_web_ticks() { return zl::g_page ? double(zl::g_page->ticks()) : 0; }

// 1 while the program waits for input (what a test waits for before typing
// the next key, as a key script hands over keys on demand).
EMSCRIPTEN_KEEPALIVE int zl_web_waiting_for_input() { return zl::g_page && zl::g_page->waitingForInput(); }

// Ends the program through its exit path (the page then starts it again,
// on files the visitor added); the page wakes it to let it see this.
EMSCRIPTEN_KEEPALIVE void zl_web_request_exit(int code) {
  if (zl::g_page) zl::g_page->RequestExit(code);
}

// The help panel's text while F1's panel shows, else "".
EMSCRIPTEN_KEEPALIVE const char* zl_web_help_text() { return zl::g_page ? zl::g_page->HelpText() : ""; }

// What the screen says in words (the highlighted entry, a panel's fields).
EMSCRIPTEN_KEEPALIVE const char* zl_web_spoken() { return zl::g_page ? zl::g_page->Spoken() : ""; }
// The piece of art the screen is about (the one on view, or the highlighted
// entry), a path in the page's file system; "" when there is none. With it
// the entry or file the screen names (the program's title words), for a
// page that says why there is nothing to export.
EMSCRIPTEN_KEEPALIVE const char* zl_web_piece() { return zl::g_page ? zl::g_page->Piece() : ""; }
EMSCRIPTEN_KEEPALIVE const char* zl_web_status_title() { return zl::g_page ? zl::g_page->StatusTitle() : ""; }
// The rows on view as text.
EMSCRIPTEN_KEEPALIVE const char* zl_web_screen_text() { return zl::g_page ? zl::g_page->ScreenText() : ""; }

// The whole text memory (32768 bytes), as a {snap} writes it.
EMSCRIPTEN_KEEPALIVE const uint8_t* zl_web_text_memory() {
  return zl::g_page ? zl::g_page->machine().page.bytes().data() : nullptr;
}
}
