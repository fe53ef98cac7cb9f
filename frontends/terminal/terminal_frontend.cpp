// The terminal front end: the emulated text screen drawn in the terminal's
// alternate screen, keys read from the terminal in raw mode.
//
// Threads: the program runs on its own thread (ThreadedHost); this thread
// reads the terminal, decodes keys, draws the frames the program publishes
// and handles signals. Nothing here polls: one poll() sleeps on the terminal
// and on a pipe that the signal handlers and the program thread write to,
// with a timeout only while something is due (a lone Esc, a key release, a
// deferred frame).
//
// The terminal is restored on every way out: the program's end, Ctrl-Break,
// end of input, a hang-up or termination signal (the program is ended through
// its exit path, so its exit hooks run), and a crash (a handler that writes a
// prepared restore string and resets the terminal modes with async-signal-
// safe calls only, then lets the signal take its course). The mouse reports
// and the title we set are switched off and put back on each of those paths.
//
// Around the program: F1 (from the keyboard; a key script's {F1} goes to the
// program) pauses the program and its music and shows the help panel over
// the picture until the next key; in terminals that report the mouse (SGR
// mode 1006) the wheel is held Up/Down, three rows a notch, and a left click
// is handed to the program's mouse handler; the terminal's title carries the
// program's status, the folder it lists and, for the whole run, the F1 hint
// (on the first start in a short terminal, for a few seconds, with a note on
// the size). A terminal one row
// shorter than the picture (80 x 24 for the viewer's 25 rows) shows the rows
// around the cursor, or the top rows while the display is at the top of the
// page and the bottom rows once it has scrolled.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontends/frontend.h"
#include "frontends/terminal/key_decoder.h"
#include "frontends/terminal/screen.h"
#include "frontends/threaded/help_panel.h"
#include "machine/cp437.h"
#include "frontends/threaded/program_thread.h"
#include "frontends/threaded/threaded_host.h"
#include "frontends/threaded/script_feeder.h"
#include "frontends/sound/sound_output.h"

namespace zl {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// An Esc not followed by more bytes within this time is the Esc key.
constexpr milliseconds kEscTimeout{40};
// Frames are written at most this often; a terminal (and the link to it)
// cannot take 70 full redraws a second during a fade.
constexpr milliseconds kMinFrameInterval{33};
// And at most this many bytes a second on average.
constexpr double kBytesPerSecond = 2'000'000;
// A key without release events counts as held this long after its press,
// and, once its auto-repeat arrives, a little longer than the repeat gap.
constexpr milliseconds kTapHold{90};
constexpr milliseconds kRepeatGapMax{250};
// After a signal or the end of input, how long the program gets to end
// through its exit path before the terminal is restored regardless.
constexpr milliseconds kExitGrace{1500};

constexpr char kEnterSequence[] =
    "\x1b[?1049h"  // alternate screen (the cursor is saved)
    "\x1b[22;2t"   // the window title saved on the terminal's title stack
    "\x1b[?1000h\x1b[?1006h"  // mouse button and wheel reports, in SGR form
    "\x1b[?7l"     // no automatic wrap: the last column stays the last
    "\x1b[?25l"    // cursor hidden until the program shows it
    "\x1b[3 q"     // an underline cursor, like the PC's
    "\x1b[0m\x1b[2J";
// Ask for the kitty keyboard protocol's flags, then for the device
// attributes, which every terminal answers: a flags reply before the
// attributes means the protocol is there.
constexpr char kQueryKitty[] = "\x1b[?u\x1b[c";
// Disambiguate escape codes (1) + report press, repeat and release (2).
constexpr char kPushKitty[] = "\x1b[>3u";
constexpr char kPopKitty[] = "\x1b[<u";
constexpr char kLeaveSequence[] =
    "\x1b[?1006l\x1b[?1000l"  // no more mouse reports
    "\x1b[0m\x1b[r\x1b[?7h\x1b[0 q\x1b[?25h"
    "\x1b[23;2t"  // the saved title back
    "\x1b[?1049l";

// --- What the signal handlers may touch ------------------------------------
// A handler can reach only globals. They are set before the handlers are
// installed and changed only with the handlers' signals blocked.
struct SignalState {
  int wakeWrite = -1;  // the pipe the main loop sleeps on
  int ttyFd = -1;    // where the restore string goes (standard output)
  int modesFd = -1;  // whose modes are put back (standard input)
  struct termios saved {};
  volatile sig_atomic_t armed = 0;  // the terminal is in our modes
  char restore[128] = {};
  size_t restoreLength = 0;
};
SignalState g_signals;

constexpr uint8_t kWakeByte = 0xFF;

void OnSignal(int sig) {
  const int saved = errno;
  const uint8_t b = uint8_t(sig);
  [[maybe_unused]] ssize_t n = write(g_signals.wakeWrite, &b, 1);
  errno = saved;
}

void RestoreFromHandler() {
  if (!g_signals.armed) return;
  g_signals.armed = 0;
  size_t done = 0;
  while (done < g_signals.restoreLength) {
    const ssize_t n = write(g_signals.ttyFd, g_signals.restore + done, g_signals.restoreLength - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  tcsetattr(g_signals.modesFd, TCSAFLUSH, &g_signals.saved);
}

void OnCrash(int sig) {
  RestoreFromHandler();
  signal(sig, SIG_DFL);
  raise(sig);
}

bool WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

// Between the machine's OPL port and the chip: calls `keyedOn` once, at the
// first note keyed on (a channel's key-on bit, or a drum in rhythm mode).
// Writes come from the program's thread and from the timer's.
class KeyOnWatch final : public OplSink {
 public:
  KeyOnWatch(OplSink& chip, std::function<void()> keyedOn) : chip_(chip), keyedOn_(std::move(keyedOn)) {}
  void OplWrite(uint8_t reg, uint8_t value) override {
    const bool keyOn = (reg >= 0xB0 && reg <= 0xB8 && (value & 0x20)) || (reg == 0xBD && (value & 0x20) && (value & 0x1F));
    if (keyOn && !told_.exchange(true)) keyedOn_();
    chip_.OplWrite(reg, value);
  }
  uint8_t OplStatus() override { return chip_.OplStatus(); }

 private:
  OplSink& chip_;
  std::function<void()> keyedOn_;
  std::atomic<bool> told_{false};
};

class TerminalFrontend final : public Frontend {
 public:
  explicit TerminalFrontend(const FrontendConfig& config) : config_(config) {}
  int Run(const ProgramMain& program) override;

 private:
  bool Enter();
  void Leave();
  void SetRestoreString();
  void WriteOut(const std::string& s);
  void CheckSize();
  void Draw(Clock::time_point now);
  void HandleInput(const TermInput& in, Clock::time_point now);
  void HandleMouse(const TermInput::Mouse& mouse, Clock::time_point now);
  void Suspend();
  void OpenHelp();
  void CloseHelp();
  void UpdateTitle(Clock::time_point now);
  bool PageByHolding(KeyWord word, Clock::time_point now);
  void TellNoSound(Clock::time_point now);

  FrontendConfig config_;
  int in_ = STDIN_FILENO, out_ = STDOUT_FILENO;
  int wakeRead_ = -1, wakeWrite_ = -1;
  struct termios saved_ {};
  bool entered_ = false;
  bool kittyPushed_ = false;
  bool kittyDetectionDone_ = false;
  bool outputBroken_ = false;

  ThreadedHost host_;
  KeyDecoder decoder_;
  std::unique_ptr<ScreenWriter> writer_;
  int rowsShown_ = 25;
  int rowsNeeded_ = 25;
  bool tooSmall_ = false;
  int termCols_ = 0, termRows_ = 0;
  // The picture's rows on view: all of them, or one fewer on a short
  // terminal; the first of them shown.
  int rowsOnView_ = 25;
  int firstRowShown_ = 0;
  int originRow_ = 0, originColumn_ = 0;

  SoundOutput* sound_ = nullptr;
  bool helpShown_ = false;
  HelpPanel panel_;
  std::optional<Clock::time_point> hintUntil_;
  std::string hint_;
  // A PgUp or PgDn turned into a held arrow, until its release; the page
  // under way: its direction, the position it ends at (scan lines) and by
  // when it is surely done.
  uint8_t pagedMake_ = 0;
  struct Paging {
    bool down = false;
    int target = 0;
    Clock::time_point until{};
  };
  std::optional<Paging> paging_;
  // Why there is no sound, told again when the music would start: over the
  // bottom row and in the title for a few seconds.
  std::string noSound_;
  std::atomic<bool> musicStarted_{false};
  bool noSoundTold_ = false;
  std::string note_;
  std::optional<Clock::time_point> noteUntil_;
  std::string title_;
  struct LastClick {
    int column = 0, row = 0;
    Clock::time_point at{};
  };
  std::optional<LastClick> lastClick_;

  DisplaySnapshot snapshot_;
  uint64_t seen_ = 0;
  bool haveSnapshot_ = false;
  bool dirty_ = false;
  Clock::time_point nextDrawAt_{};
  std::string outBuf_;

  struct Held {
    uint8_t make = 0;
    Clock::time_point last{};
    Clock::time_point releaseAt{};
  };
  std::optional<Held> held_;
  Clock::time_point lastInput_{};
};

void TerminalFrontend::SetRestoreString() {
  std::string s;
  if (kittyPushed_) s += kPopKitty;
  s += kLeaveSequence;
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  std::memcpy(g_signals.restore, s.data(), std::min(s.size(), sizeof g_signals.restore));
  g_signals.restoreLength = std::min(s.size(), sizeof g_signals.restore);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void TerminalFrontend::WriteOut(const std::string& s) {
  if (outputBroken_ || s.empty()) return;
  if (!WriteAll(out_, s.data(), s.size())) {
    // The terminal is gone (hung up, closed): end as a hang-up does.
    outputBroken_ = true;
    host_.RequestExit(128 + SIGHUP);
  }
}

bool TerminalFrontend::Enter() {
  if (tcgetattr(in_, &saved_) != 0) return false;
  g_signals.ttyFd = out_;
  g_signals.modesFd = in_;
  g_signals.saved = saved_;
  struct termios raw = saved_;
  // Raw input: every key byte as it comes, Ctrl-C and Ctrl-Z included (they
  // are ordinary keys to the programs), no echo, no output processing.
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~tcflag_t(OPOST);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  SetRestoreString();
  if (tcsetattr(in_, TCSAFLUSH, &raw) != 0) return false;
  g_signals.armed = 1;
  entered_ = true;
  WriteOut(std::string(kEnterSequence) + (kittyDetectionDone_ ? "" : kQueryKitty));
  if (kittyPushed_) WriteOut(kPushKitty);
  return true;
}

void TerminalFrontend::Leave() {
  if (!entered_) return;
  std::string s;
  if (kittyPushed_) s += kPopKitty;
  s += kLeaveSequence;
  WriteOut(s);
  g_signals.armed = 0;
  tcsetattr(in_, TCSAFLUSH, &saved_);
  entered_ = false;
}

void TerminalFrontend::Suspend() {
  // Job control from outside (kill -TSTP): give the terminal back while
  // stopped, take it again on continue.
  Leave();
  kill(getpid(), SIGSTOP);
  Enter();
  writer_->Invalidate();
  termCols_ = termRows_ = -1;
  CheckSize();
}

void TerminalFrontend::CheckSize() {
  struct winsize ws {};
  if (ioctl(out_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) {
    ws.ws_col = 80;
    ws.ws_row = uint16_t(rowsShown_);
  }
  if (ws.ws_col == termCols_ && ws.ws_row == termRows_) return;
  termCols_ = ws.ws_col;
  termRows_ = ws.ws_row;
  tooSmall_ = termCols_ < kTermColumns || termRows_ < rowsNeeded_;
  std::string s = "\x1b[0m\x1b[2J";
  writer_->Invalidate();
  if (tooSmall_) {
    // ASCII only, on whole words, centred.
    for (const auto& [row, column, line] : SmallTerminalMessage(kTermColumns, rowsShown_, rowsNeeded_, termCols_, termRows_))
      s += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H" + line;
  } else {
    // A larger terminal shows the picture in its middle.
    rowsOnView_ = std::min(rowsShown_, termRows_);
    originRow_ = (termRows_ - rowsOnView_) / 2;
    originColumn_ = (termCols_ - kTermColumns) / 2;
    writer_->SetOrigin(originRow_, originColumn_);
    dirty_ = haveSnapshot_;
  }
  WriteOut(s);
}

void TerminalFrontend::Draw(Clock::time_point now) {
  if (tooSmall_ || !haveSnapshot_) {
    dirty_ = false;
    return;
  }
  outBuf_.clear();
  TermScreen screen = BuildScreen(snapshot_.page, snapshot_.vga, rowsShown_);
  if (helpShown_) OverlayPanel(panel_, screen);
  if (rowsOnView_ < rowsShown_) {
    firstRowShown_ = FirstRowOnView(screen, snapshot_.vga, rowsOnView_, host_.TakeStatus().focusRow);
    screen = RowsOf(screen, firstRowShown_, rowsOnView_);
    if (!helpShown_) MarkHiddenRows(screen, firstRowShown_ > 0, firstRowShown_ + rowsOnView_ < rowsShown_);
  } else {
    firstRowShown_ = 0;
  }
  if (noteUntil_ && now < *noteUntil_) OverlayLine(screen, screen.rows - 1, note_);
  writer_->Update(screen, outBuf_);
  WriteOut(outBuf_);
  dirty_ = false;
  const auto budget = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(double(outBuf_.size()) / kBytesPerSecond));
  nextDrawAt_ = now + std::max<Clock::duration>(kMinFrameInterval, budget);
}

void TerminalFrontend::HandleInput(const TermInput& in, Clock::time_point now) {
  switch (in.kind) {
    case TermInput::Kind::kKittyFlags:
      if (!kittyDetectionDone_ && !kittyPushed_) {
        kittyPushed_ = true;
        SetRestoreString();
        WriteOut(kPushKitty);
      }
      return;
    case TermInput::Kind::kDeviceReply:
      kittyDetectionDone_ = true;
      return;
    case TermInput::Kind::kBreak:
      if (helpShown_) CloseHelp();  // the program must run to take it
      host_.QueueBreak();
      return;
    case TermInput::Kind::kMouse:
      HandleMouse(in.mouse, now);
      return;
    case TermInput::Kind::kKey:
      break;
  }
  const uint8_t make = in.key.makeCode;
  if (helpShown_) {
    // Any key closes the panel and goes no further; releases still reach
    // the port, so a key let go meanwhile is not left held.
    if (in.action == TermInput::Action::kPress) {
      CloseHelp();
      return;
    }
    if (in.action == TermInput::Action::kRepeat) return;
  } else if (in.action == TermInput::Action::kPress && in.key.word == KeyWord{0, 0x3B} && make == 0x3B) {
    OpenHelp();
    return;
  }
  if (pagedMake_ && make == pagedMake_) {
    // A PgUp or PgDn taken for paging: its repeats and release stay here.
    if (in.action != TermInput::Action::kPress) {
      if (in.action == TermInput::Action::kRelease) pagedMake_ = 0;
      return;
    }
  }
  if (in.action == TermInput::Action::kPress && in.key.word && PageByHolding(*in.key.word, now)) {
    pagedMake_ = make;
    return;
  }
  if (in.action == TermInput::Action::kRelease) {
    if (make != 0) host_.QueueRelease(make);
    if (held_ && held_->make == make) held_.reset();
    return;
  }
  host_.QueueKey(in.key.word, make);
  if (make == 0) return;
  if (kittyPushed_ && !in.legacyByte) {
    held_.reset();  // the terminal tells us the release
    return;
  }
  // No release events: the key is down while its auto-repeat keeps coming.
  Clock::duration hold = kTapHold;
  if (held_ && held_->make == make && now - held_->last < kRepeatGapMax) {
    const auto gap = now - held_->last;
    hold = std::clamp<Clock::duration>(gap * 3 / 2 + milliseconds(15), milliseconds(40), kRepeatGapMax);
  }
  held_ = Held{make, now, now + hold};
}

void TerminalFrontend::HandleMouse(const TermInput::Mouse& mouse, Clock::time_point now) {
  if (helpShown_) {
    if (mouse.leftPress() || mouse.wheel()) CloseHelp();
    return;
  }
  if (mouse.wheelUp() || mouse.wheelDown()) {
    const BiosKey k = SpecialKeyPress(mouse.wheelUp() ? SpecialKey::kUp : SpecialKey::kDown, {});
    host_.QueueHeldKey(*k.word, k.makeCode, kWheelRows, kWheelFrames);
    return;
  }
  if (!mouse.leftPress() || tooSmall_) return;
  // Terminal cell -> the picture's cell.
  const int column = mouse.column - originColumn_;
  const int row = mouse.row - originRow_ + firstRowShown_;
  if (column < 1 || column > kTermColumns || row < 1 || row > rowsShown_) return;
  int clicks = 1;
  if (lastClick_ && lastClick_->column == column && lastClick_->row == row &&
      now - lastClick_->at <= milliseconds(kDoubleClickMs)) {
    clicks = 2;
    lastClick_.reset();  // a third press starts again
  } else {
    lastClick_ = LastClick{column, row, now};
  }
  host_.QueueClick(MouseClick{column, row, clicks});
}

bool TerminalFrontend::PageByHolding(KeyWord word, Clock::time_point now) {
  // In a terminal shorter than the picture, the program's PgDn and PgUp
  // (a whole 25-row screen) would pass rows by that are never on view. Where
  // holding Up or Down scrolls, a page is that hold for the frames that
  // move the view by the rows on it: the next view starts right after the
  // last row seen, or ends right before the first.
  constexpr uint8_t kPgUpScan = 0x49, kPgDnScan = 0x51;
  if (tooSmall_ || !haveSnapshot_ || rowsOnView_ >= rowsShown_ || word.ch != 0) return false;
  if (word.scan != kPgUpScan && word.scan != kPgDnScan) return false;
  if (!host_.TakeStatus().heldArrowsScroll) return false;
  const VgaState& vga = snapshot_.vga;
  const int lineHeight = std::max(1, int(vga.cellHeight()));
  const int spare = rowsShown_ - rowsOnView_;
  const bool down = word.scan == kPgDnScan;
  // Where the view is, or will be once a page still under way the same way
  // is done (the new hold adds to that one).
  int position = vga.displayStart() / kTermColumns * lineHeight + vga.rowScanOffset();
  int firstShown = firstRowShown_;
  if (paging_ && paging_->down == down && now < paging_->until) {
    position = paging_->target;
    firstShown = position == 0 ? 0 : spare;
  }
  // The page row on the view's first row, and the position that puts the
  // wanted first row there (the bottom rows of the display once scrolled).
  const int first = position / lineHeight + firstShown;
  const int wanted = down ? first + rowsOnView_ : first - rowsOnView_;
  const int target = wanted <= 0 ? 0 : (wanted - spare) * lineHeight;
  const int lines = down ? target - position : position - target;
  if (lines <= 0) return true;
  // The held arrows scroll half a row a frame, at about 70 frames a second.
  const int frames = (lines * 2 + lineHeight - 1) / lineHeight;
  const BiosKey k = SpecialKeyPress(down ? SpecialKey::kDown : SpecialKey::kUp, {});
  host_.QueueHeldKey(*k.word, k.makeCode, 1, frames);
  const auto base = paging_ && paging_->down == down && now < paging_->until ? paging_->until : now;
  paging_ = Paging{down, target, base + milliseconds(frames * 1000 / 70 + 200)};
  return true;
}

void TerminalFrontend::OpenHelp() {
  helpShown_ = true;
  host_.SetPaused(true);
  if (sound_) sound_->SetPaused(true);
  panel_ = BuildHelpPanel(config_.programName, host_.TakeStatus().keys, DeskKind::kTerminal, rowsOnView_);
  // Centred on the rows on view, which may be one short of the picture.
  panel_.top += firstRowShown_;
  dirty_ = true;
}

void TerminalFrontend::CloseHelp() {
  helpShown_ = false;
  if (sound_) sound_->SetPaused(false);
  host_.SetPaused(false);
  dirty_ = true;
}

void TerminalFrontend::UpdateTitle(Clock::time_point now) {
  if (hintUntil_ && now >= *hintUntil_) {
    hintUntil_.reset();
    hint_ = kHint;
  }
  const std::string t = TerminalTitle(DeskTitle(config_.programName, host_.TakeStatus(), hint_));
  if (t == title_) return;
  title_ = t;
  WriteOut("\x1b]2;" + t + "\x07");
}

void TerminalFrontend::TellNoSound(Clock::time_point now) {
  noSoundTold_ = true;
  constexpr auto kNoteTime = std::chrono::seconds(kHintSeconds);
  note_ = " " + noSound_ + " ";
  noteUntil_ = now + kNoteTime;
  hint_ = std::string(kHint) + "; " + noSound_;
  hintUntil_ = now + kNoteTime;
  dirty_ = true;
  UpdateTitle(now);
}

int TerminalFrontend::Run(const ProgramMain& program) {
  rowsShown_ = std::max(1, config_.rowsShown);
  rowsNeeded_ = config_.rowsNeeded > 0 ? std::min(config_.rowsNeeded, rowsShown_) : rowsShown_;
  rowsOnView_ = rowsShown_;
  const char* colorterm = std::getenv("COLORTERM");
  const bool truecolour =
      colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
  writer_ = std::make_unique<ScreenWriter>(truecolour ? ColourMode::kTrueColour : ColourMode::k256);

  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    std::fprintf(stderr, "%s: cannot create a pipe: %s\n", config_.programName.c_str(), std::strerror(errno));
    return 1;
  }
  wakeRead_ = fds[0];
  wakeWrite_ = fds[1];
  g_signals.wakeWrite = wakeWrite_;

  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnSignal;
  sa.sa_flags = SA_RESTART;
  constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT,
                              SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE};
  struct sigaction previous[std::size(kHandled)];
  for (size_t i = 0; i < std::size(kHandled); ++i) sigaction(kHandled[i], nullptr, &previous[i]);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT}) sigaction(sig, &sa, nullptr);
  struct sigaction crash {};
  sigemptyset(&crash.sa_mask);
  crash.sa_handler = OnCrash;
  crash.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &crash, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Machine machine(host_);
  host_.Attach(machine);
  // Without sound (and not asked for silence) it is said once on standard
  // error now, before the picture takes the terminal, so that it is there
  // when the terminal's own screen comes back; and in the picture when the
  // first note is keyed on: the chip's writes pass through a watch for it.
  SoundOptions soundOptions;
  soundOptions.mute = config_.mute;
  soundOptions.notice = [this](const std::string& s) {
    if (config_.mute) return;
    std::fprintf(stderr, "%s: %s\n", config_.programName.c_str(), s.c_str());
    noSound_ = s;
  };
  auto sound = std::make_unique<SoundOutput>(machine, host_.interruptMutex(), soundOptions);
  sound_ = sound.get();
  std::unique_ptr<KeyOnWatch> keyOnWatch;
  if (!noSound_.empty() && machine.opl.sink()) {
    const int wakeFd = wakeWrite_;
    keyOnWatch = std::make_unique<KeyOnWatch>(*machine.opl.sink(), [this, wakeFd] {
      musicStarted_ = true;
      const uint8_t b = kWakeByte;
      [[maybe_unused]] ssize_t n = write(wakeFd, &b, 1);
    });
    machine.opl.Attach(keyOnWatch.get());
  }

  if (!Enter()) {
    const int error = errno;
    for (size_t i = 0; i < std::size(kHandled); ++i) sigaction(kHandled[i], &previous[i], nullptr);
    std::fprintf(stderr, "%s: cannot set up the terminal: %s\n", config_.programName.c_str(), std::strerror(error));
    return 1;
  }
  CheckSize();
  hint_ = kHint;
  if (termRows_ < rowsShown_ && !tooSmall_ && FirstStart(config_.programName)) {
    hint_ += "; a terminal of " + std::to_string(rowsShown_) + " rows shows the whole picture";
    hintUntil_ = Clock::now() + std::chrono::seconds(kHintSeconds);
  }
  UpdateTitle(Clock::now());

  std::unique_ptr<KeyFeeder> feeder = MakeScriptFeeder(config_, host_);
  if (feeder) host_.SetFeeder(feeder.get());
  const int wake = wakeWrite_;
  host_.SetPublishListener([wake] {
    const uint8_t b = kWakeByte;
    [[maybe_unused]] ssize_t n = write(wake, &b, 1);
  });

  ProgramThread thread(host_, machine, program, [wake] {
    const uint8_t b = kWakeByte;
    [[maybe_unused]] ssize_t n = write(wake, &b, 1);
  });

  bool stdinOpen = true;
  int signalled = 0;
  std::optional<Clock::time_point> forceAt;
  std::vector<TermInput> inputs;
  char buf[4096];

  while (!thread.done()) {
    auto now = Clock::now();
    std::optional<Clock::time_point> due;
    auto consider = [&](Clock::time_point t) { due = due ? std::min(*due, t) : t; };
    if (decoder_.Pending()) consider(lastInput_ + kEscTimeout);
    if (held_) consider(held_->releaseAt);
    if (dirty_) consider(nextDrawAt_);
    if (forceAt) consider(*forceAt);
    if (hintUntil_) consider(*hintUntil_);
    if (noteUntil_) consider(*noteUntil_);
    int timeoutMs = -1;
    if (due) {
      timeoutMs = int(std::chrono::ceil<milliseconds>(*due - now).count());
      timeoutMs = std::max(timeoutMs, 0);
    }
    pollfd pfds[2] = {{wakeRead_, POLLIN, 0}, {in_, short(stdinOpen ? POLLIN : 0), 0}};
    const int ready = poll(pfds, stdinOpen ? 2 : 1, timeoutMs);
    if (ready < 0 && errno != EINTR) break;
    now = Clock::now();

    if (pfds[0].revents & POLLIN) {
      uint8_t bytes[64];
      ssize_t n;
      while ((n = read(wakeRead_, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
          const int sig = bytes[i];
          if (sig == kWakeByte) continue;
          if (sig == SIGWINCH) {
            CheckSize();
          } else if (sig == SIGTSTP) {
            Suspend();
          } else if (sig == SIGCONT) {
            // Stopped from outside (SIGSTOP) and continued: the shell may
            // have put its own modes back meanwhile. Take the terminal again.
            Leave();
            Enter();
            writer_->Invalidate();
            termCols_ = termRows_ = -1;
            CheckSize();
          } else if (!signalled) {
            signalled = sig;
            host_.RequestExit(128 + sig);
            forceAt = now + kExitGrace;
          } else {
            forceAt = now;  // a second signal: do not wait any longer
          }
        }
      }
    }
    if (stdinOpen && (pfds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = read(in_, buf, sizeof buf);
      if (n > 0) {
        lastInput_ = now;
        inputs.clear();
        decoder_.Feed(std::string_view(buf, size_t(n)), inputs);
        for (const TermInput& in : inputs) HandleInput(in, now);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // End of input (or the terminal went away): a user break, and the
        // program ends through its break check; if it does not, it is ended.
        stdinOpen = false;
        host_.QueueBreak();
        if (!forceAt) {
          host_.RequestExit(255);
          forceAt = now + kExitGrace;
        }
      }
    }
    if (decoder_.Pending() && now >= lastInput_ + kEscTimeout) {
      inputs.clear();
      decoder_.Flush(inputs);
      for (const TermInput& in : inputs) HandleInput(in, now);
    }
    if (held_ && now >= held_->releaseAt) {
      host_.QueueRelease(held_->make);
      held_.reset();
    }
    if (host_.TakeSnapshot(snapshot_, seen_)) {
      haveSnapshot_ = true;
      dirty_ = true;
      UpdateTitle(now);
    }
    if (musicStarted_ && !noSoundTold_) TellNoSound(now);
    if (noteUntil_ && now >= *noteUntil_) {
      noteUntil_.reset();
      dirty_ = true;
    }
    if (hintUntil_ && now >= *hintUntil_) UpdateTitle(now);
    if (dirty_ && now >= nextDrawAt_) Draw(now);
    if (forceAt && now >= *forceAt) {
      // The program did not end in time: restore, run nothing more.
      Leave();
      std::fprintf(stderr, "%s: ended by signal %d\n", config_.programName.c_str(), signalled);
      std::_Exit(signalled ? 128 + signalled : 255);
    }
  }

  thread.Join();
  sound_ = nullptr;
  sound.reset();
  // The chip is gone and nothing writes to the port any more.
  machine.opl.Attach(nullptr);
  Leave();
  const ProgramOutcome& outcome = thread.outcome();
  if (!outcome.message.empty()) std::fprintf(stderr, "%s\n", outcome.message.c_str());
  for (size_t i = 0; i < std::size(kHandled); ++i) sigaction(kHandled[i], &previous[i], nullptr);
  close(wakeRead_);
  close(wakeWrite_);
  return outcome.code;
}

}  // namespace

std::unique_ptr<Frontend> MakeTerminalFrontend(const FrontendConfig& config) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw std::runtime_error(
        "the terminal front end needs standard input and output to be a terminal"
        " (use --frontend=headless with --keys for scripted runs)");
  }
  return std::make_unique<TerminalFrontend>(config);
}

}  // namespace zl
