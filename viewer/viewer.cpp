#include "viewer/viewer.h"

#include <algorithm>

#include "machine/host.h"
#include "music/rad_module.h"
#include "files/archive.h"
#include "art/cp437.h"
#include "viewer/end_screen.h"
#include "viewer/file_display.h"
#include "viewer/logo_screen.h"
#include "viewer/music_screen.h"
#include "art/sauce.h"
#include "viewer/sauce_panel.h"
#include "art/binary_art.h"
#include "art/document.h"
#include "viewer/viewer_font.h"

namespace zl::viewer {
namespace {

// The start and end scrolls move 27 rows (432 scan lines) in steps of 12.
constexpr uint16_t kScrollAwayLines = 432;
constexpr uint16_t kScrollStep = 12;

// Key bytes of the file view: a letter's code can equal a scan code, so the
// capital letters I, Q, G and O page like PgUp, PgDn, Home and End.
constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kEnd = 79, kDown = 80, kPgDn = 81;
constexpr uint8_t kEsc = 27, kSpace = 32, kEnter = 13;

bool LeavesView(uint8_t k) { return k == kEsc || k == kSpace || k == kEnter; }

// Keys the view and the menu ignore in the program as it was, and give new
// work: Tab shows the SAUCE panel, B changes the drawing speed.
constexpr uint8_t kTab = 9;
bool IsBaudKey(uint8_t k) { return k == 'b' || k == 'B'; }
// F shows the file whole, as a document: also a key the view ignored.
bool IsWholeKey(uint8_t k) { return k == 'f' || k == 'F'; }
// S switches a file's SAUCE hints off and on.
bool IsHintsKey(uint8_t k) { return k == 's' || k == 'S'; }

// The drawing speeds B steps through after off.
constexpr int kBaudCycle[] = {2400, 9600, 38400};

// The list window's rows and columns on the screen.
constexpr int kWindowTop = 18, kWindowLeft = 3, kWindowRight = 78;
constexpr KeyWord kUpKey{0, 0x48}, kDownKey{0, 0x50}, kEnterKey{13, 0x1C};

// The bytes the console acts on instead of drawing: bell, backspace, line
// feed and carriage return.
bool ConsoleActsOn(char c) { return c == 7 || c == 8 || c == 10 || c == 13; }

std::string_view AsChars(const auto& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

Viewer::Viewer(Machine& m, FileSystem& fs)
    : m_(m), fs_(fs), console_(m), display_(m), player_(m), ansiConsole_(console_), ansi_(m.page, ansiConsole_),
      documentView_(m, display_, console_) {}

void Viewer::SetColours(Colours c) {
  if (c == Colours::kViewer) {
    display_.SetDacEntry(2, 50, 0, 0);
    display_.SetDacEntry(4, 34, 0, 0);
    display_.SetDacEntry(5, 62, 36, 9);
  } else {
    display_.SetDacEntry(2, 0, 42, 0);
    display_.SetDacEntry(4, 42, 0, 0);
    display_.SetDacEntry(5, 42, 0, 42);
  }
}

void Viewer::ShowKeys(Screen screen) {
  std::vector<KeyHelp> keys;
  switch (screen) {
    case Screen::kList:
      keys = {{"Up, Down", "move the highlight"},
              {"PgUp, PgDn", "six entries up or down"},
              {"Home, End", "the first or the last entry"},
              {"Enter", "view or play the file, open the folder or drive"},
              {"Tab", "the file's SAUCE details"},
              {"Esc", "leave the viewer"}};
      break;
    case Screen::kView:
      keys = {{"Up, Down", "scroll smoothly while held"},
              {"PgUp, PgDn", "a screen, when a whole screen is left that way"},
              {"Home, End", "the top or the bottom of the page"},
              {"I, Q, G, O", "the same as PgUp, PgDn, Home, End"},
              {"Tab", "the file's SAUCE details"},
              {"B", "draw again at 2400, 9600, 38400 bits a second or at once"},
              {"S", "the file's SAUCE hints off or on"},
              {"F", "the whole file, past the page's last row"},
              {"Esc, Space, Enter", "back to the list"}};
      break;
    case Screen::kShortView:
      keys = {{"Tab", "the file's SAUCE details"},
              {"B", "draw again at 2400, 9600, 38400 bits a second or at once"},
              {"S", "the file's SAUCE hints off or on"},
              {"F", "the whole file, as a piece on its own"},
              {"Esc, Space, Enter", "back to the list"}};
      break;
    case Screen::kDrawing:
      keys = {{"B", "another speed: 2400, 9600, 38400 bits a second or at once"},
              {"any other key", "finish drawing at once"}};
      break;
    case Screen::kMusic:
      keys = {{"any key", "stop the music, back to the list"}};
      break;
    case Screen::kStreamMusic:
      keys = {{"Tab", "the module's message"}, {"any other key", "stop the music, back to the list"}};
      break;
    case Screen::kEnd:
      keys = {{"any key", "end the viewer"}};
      break;
    case Screen::kPanel:
      keys = {{"any key", "close the SAUCE details"}};
      break;
  }
  m_.status.keys = std::move(keys);
  m_.status.heldArrowsScroll = screen == Screen::kView;
}

void Viewer::ShowTitle(std::string_view name) {
  std::string t(name);
  if (!t.empty() && baud_ > 0) t += " (" + std::to_string(baud_) + " bit/s)";
  if (!t.empty() && cut_) t += " - cut at row " + std::to_string(kLastPageRow) + ", F: the whole file";
  if (!t.empty() && !pageHints_) t += " (SAUCE hints off)";
  m_.status.title = std::move(t);
  m_.status.spoken = name.empty() ? "" : Cp437Words(Utf8NameToCp437(std::string(name))) + ", shown";
}

void Viewer::ScrollAway() {
  while (scrollPos_ != kScrollAwayLines) {
    scrollPos_ = uint16_t(scrollPos_ + kScrollStep);
    display_.SetScrollOffset(scrollPos_);
  }
}

void Viewer::ScrollIn() {
  while (scrollPos_ != 0) {
    scrollPos_ = uint16_t(scrollPos_ - kScrollStep);
    display_.SetScrollOffset(scrollPos_);
  }
}

void Viewer::ShowPrompt(std::string_view commandLine) {
  // No front end can read back the screen the program was started from, so
  // the screen that scrolls away is a prompt with the command as typed.
  const std::string prompt = Utf8NameToCp437(DrivePath(fs_.Current()) + ">") + Utf8NameToCp437(commandLine);
  const size_t cells = std::min<size_t>(prompt.size(), 24 * kTextColumns);
  for (size_t i = 0; i < cells; ++i) m_.page.SetCell(int64_t(i), TextCell{uint8_t(prompt[i]), 0x07});
  const auto row = uint8_t(cells / kTextColumns + 1);
  m_.bios.cursorColumn = 0;
  m_.bios.cursorRow = row;
  m_.vga.setCursorLocation(uint16_t(row * kTextColumns));
}

void Viewer::Start(std::string_view commandLine) {
  ShowPrompt(commandLine);
  console_.StartConsole();
  // The interpreter is bound to the page from its construction on.
  scrollPos_ = 0;
  display_.HideCursor();
  ScrollAway();
  SetColours(Colours::kViewer);

  state_.startDir = fs_.Current();
  ClearVideoMemory();
  state_.searchPattern = "*.*";
  savedVideoMode_ = m_.bios.videoMode;
  display_.HideCursor();
  // The unbroken run of drives from C: on.
  char last = 'C';
  while (last <= 'Z' && fs_.DriveExists(last)) ++last;
  state_.lastDrive = char(last - 1);
  state_.topIndex = 0;
  state_.selected = 0;
}

bool Viewer::HandleArgument(std::string_view p) {
  // The directory part runs to the last separator, or is a drive letter.
  size_t cut = p.find_last_of("/\\");
  cut = cut == std::string_view::npos ? 0 : cut + 1;
  if (cut == 0 && p.size() >= 2 && p[1] == ':' && std::isalpha(uint8_t(p[0]))) cut = 2;
  const std::string_view dirPart = p.substr(0, cut);
  const std::string_view last = p.substr(cut);

  // An archive named on its own is started inside, as a directory is
  // (a real file or folder of the name, and the dispatch below, come first
  // for everything else). One that cannot be browsed shows why and ends.
  const bool pattern = last.find_first_of("*?") != std::string_view::npos;
  if (!pattern && !last.empty() && fs_.ArchiveFormat(p)) {
    const Location before = fs_.Current();
    std::string notice;
    if (fs_.ChangeDirectory(dirPart) && fs_.EnterDirectory(last, &notice)) return false;
    fs_.ChangeTo(before);
    RefuseArgument(last, notice);
    return true;
  }

  // Does it name exactly one file? A plain name opens even when hidden; a
  // pattern takes the ordinary files that match it.
  std::optional<std::string> one;
  if (!pattern) {
    std::string notice;
    if (!last.empty() && fs_.Open(p, &notice)) {
      one = std::string(p);
    } else if (!notice.empty() && ListsFile(dirPart, last, false)) {
      // An entry of an archive that is there but cannot be read (damaged,
      // encrypted, too large).
      RefuseArgument(last, notice);
      return true;
    }
  } else if (const auto listing = fs_.List(dirPart)) {
    int matches = 0;
    for (const auto& e : *listing) {
      if (!e.regular || e.name[0] == '.' || !MatchPattern(last, e.name)) continue;
      if (++matches == 1) one = std::string(dirPart) + e.name;
    }
    if (matches != 1) one.reset();
  }
  if (one) {
    display_.SetScrollOffset(0);
    SetColours(Colours::kStandard);
    ViewFile(*one);
    RestoreVideo();
    return true;
  }

  const size_t dot = last.find('.');
  const std::string_view name = last.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : last.substr(dot);
  state_.searchPattern = std::string(name.empty() ? "*" : name) + std::string(ext.empty() ? ".*" : ext);
  // A folder named without its "/" ("viewer ~/packs/pack") is opened when
  // the pattern it makes ("pack.*") matches no file beside it.
  if (!pattern && !last.empty() && !ListsFile(dirPart, state_.searchPattern, true) && fs_.ChangeDirectory(p)) {
    return false;
  }
  if (!fs_.ChangeDirectory(dirPart)) state_.changeFailed = true;
  return false;
}

void Viewer::RefuseArgument(std::string_view name, std::string_view notice) {
  // Why, on the page, and the run ends with 1.
  display_.SetScrollOffset(0);
  SetColours(Colours::kStandard);
  ShowNotice(name, notice);
  RestoreVideo();
  argumentRefused_ = true;
}

bool Viewer::ListsFile(std::string_view dir, std::string_view name, bool asPattern) {
  const auto listing = fs_.List(dir);
  return listing && std::any_of(listing->begin(), listing->end(), [&](const DirEntry& e) {
           return e.regular && (asPattern ? MatchPattern(name, e.name) : e.name == name);
         });
}

int Viewer::Run(const std::vector<std::string>& args, std::string_view commandLine) {
  Start(commandLine);
  if (!args.empty() && HandleArgument(args[0])) return argumentRefused_ ? 1 : 0;
  BuildFileList();
  display_.LoadFont(ViewerFont.data(), 16);
  display_.ShowImage(LogoScreen);
  display_.HideCursor();
  ScrollIn();

  while (const auto chosen = SelectionMenu()) {
    SetColours(Colours::kStandard);
    if (IsViewable(*chosen)) {
      ViewFile(*chosen);
    } else if (IsMusic(*chosen)) {
      PlayMusicFile(*chosen);
    } else if (IsStreamMusicName(*chosen)) {
      PlayStreamMusic(*chosen);
    }
    SetColours(Colours::kViewer);
  }
  Leave();
  return 0;
}

bool Viewer::IsViewable(std::string_view name) const {
  const std::string ext = UpperExtension(name);
  return ext == "ANS" || ext == "ASC" || ext == "NFO" || ext == "ICE" || IsBinaryArt(name) ||
         (state_.textFiles && (ext == "DIZ" || ext == "TXT" || ext == "PCB" || ext == "AVT"));
}

std::string Viewer::PiecePath(std::string_view name) const {
  if (!name.empty() && name[0] == '/') return std::string(name);
  std::string folder = fs_.ShownFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + std::string(name);
}

bool Viewer::IsBinaryArt(std::string_view name) const {
  const std::string ext = UpperExtension(name);
  return ext == "BIN" || ext == "XB" || ext == "ADF" || ext == "IDF" || ext == "TND";
}

ViewLook Viewer::LookFor(std::string_view name) const {
  // An .ICE file is ANSI drawn in iCE colours, whatever its record says.
  ViewLook look = look_;
  if (UpperExtension(name) == "ICE") look.ice = true;
  return look;
}

bool Viewer::IsMusic(std::string_view name) const { return UpperExtension(name) == "RAD"; }

MenuKey Viewer::ReadMenuKey() {
  MenuKey key;
  key.ch = console_.GetKey();
  if (key.ch == 0) key.scan = console_.GetKey();
  return key;
}

void Viewer::DrawWindow(int bottom) {
  // The highlighted entry's whole name, which the list may show shortened.
  if (state_.selected >= 0 && state_.selected < list_.count()) {
    const FileEntry& e = list_.entries()[size_t(state_.selected)];
    m_.status.title = e.name;
    const bool art = (e.kind == EntryKind::kPlainFile || e.kind == EntryKind::kSauceFile) && IsViewable(e.name);
    m_.status.piece = art ? PiecePath(e.name) : "";
  }
  for (int k = 0; k < kWindowRows; ++k) {
    const int i = state_.topIndex + k;
    std::string line(kListLineLength, ' ');
    if (i <= bottom) {
      list_.Probe(size_t(i), fs_);
      line = list_.Line(size_t(i));
    }
    console_.MoveCursor(3, uint8_t(18 + k));
    if (i == state_.selected) {
      console_.SetForeground(15);
      console_.SetBackground(4);
    } else {
      console_.SetForeground(8);
      console_.SetBackground(0);
    }
    PutListLine(line);
  }
}

void Viewer::PutListLine(const std::string& line) {
  // A SAUCE title or author may hold the bytes the console acts on; written
  // through PutText they would ring, step back or move the cursor off the
  // row and paint over the window. They go out as blanks and are then put
  // into their cells as glyphs, as every other control byte is drawn.
  std::string shown = line;
  std::replace_if(shown.begin(), shown.end(), ConsoleActsOn, ' ');
  const int64_t first = int64_t(console_.CursorRow() - 1) * kTextColumns + (console_.CursorColumn() - 1);
  console_.PutText(shown);
  for (size_t i = 0; i < line.size(); ++i) {
    if (ConsoleActsOn(line[i])) m_.page.SetCell(first + int64_t(i), TextCell{uint8_t(line[i]), console_.GetAttribute()});
  }
  // The highlighted entry in words, for a screen reader beside the picture.
  if (state_.selected >= 0 && state_.selected < list_.count()) m_.status.spoken = list_.Spoken(size_t(state_.selected));
}

void Viewer::MenuClick(const MouseClick& click) {
  if (click.row < kWindowTop || click.row >= kWindowTop + kWindowRows || click.column < kWindowLeft ||
      click.column > kWindowRight) {
    return;
  }
  const int i = state_.topIndex + (click.row - kWindowTop);
  if (i > std::min(state_.topIndex + kWindowRows - 1, list_.count() - 1)) return;
  // The moves are counted from the highlight as drawn; with keys still
  // queued it is not where they will leave it, so only a double click's
  // Enter (after the moves of its first click) goes in then.
  if (m_.keyboard.Empty()) {
    const KeyWord move = i < state_.selected ? kUpKey : kDownKey;
    for (int k = std::abs(i - state_.selected); k > 0; --k) m_.keyboard.Push(move);
  }
  if (click.clicks >= 2) m_.keyboard.Push(kEnterKey);
}

std::optional<std::string> Viewer::SelectionMenu() {
  display_.ShowImage(LogoScreen);
  // Clicks in the list while the menu runs; none once it has returned.
  m_.mouseHandler = [this](const MouseClick& c) { MenuClick(c); };
  struct Unhook {
    Machine& m;
    ~Unhook() { m.mouseHandler = nullptr; }
  } unhook{m_};
  for (;;) {
    ShowKeys(Screen::kList);
    const int bottom = ClampWindow(state_, list_.count());
    DrawWindow(bottom);
    const MenuKey key = ReadMenuKey();
    if (key.ch == kTab) {
      // The menu did nothing with Tab: it shows the entry's SAUCE details.
      const FileEntry& e = list_.entries()[size_t(state_.selected)];
      SaucePanel(e.name, e.kind == EntryKind::kPlainFile || e.kind == EntryKind::kSauceFile, 1);
      continue;
    }
    switch (ApplyMenuKey(state_, list_.count(), bottom, key)) {
      case MenuAction::kLeave:
        return std::nullopt;
      case MenuAction::kNone:
        break;
      case MenuAction::kChoose: {
        const FileEntry entry = list_.entries()[size_t(state_.selected)];
        if (entry.kind != EntryKind::kDirectory && entry.kind != EntryKind::kDrive) return entry.name;
        // Where ".." comes back from, to find an archive left by its top.
        const Location here = fs_.Current();
        const std::string leaving = entry.name == ".." && !here.path.empty() ? here.path.back() : "";
        // A drive entry makes the drive current with its own directory.
        std::string notice;
        const bool changed = entry.kind == EntryKind::kDrive ? fs_.ChangeDirectory(entry.name)
                                                             : fs_.EnterDirectory(entry.name, &notice);
        if (!changed && !notice.empty()) {
          // An archive that cannot be browsed: why, on the page; then the
          // list as it was.
          SetColours(Colours::kStandard);
          ShowNotice(entry.name, notice);
          SetColours(Colours::kViewer);
          display_.ShowImage(LogoScreen);
          break;
        }
        if (!changed && !fs_.ChangeTo(state_.startDir)) state_.changeFailed = true;
        BuildFileList();
        state_.topIndex = 0;
        state_.selected = 0;
        if (changed && !leaving.empty()) HighlightArchive(leaving);
        break;
      }
    }
  }
}

void Viewer::HighlightArchive(std::string_view name) {
  // Out of an archive by its "..": the archive's entry is highlighted, at
  // the bottom of the window when it is below the first six.
  const auto& entries = list_.entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name != name || entries[i].format.empty()) continue;
    state_.selected = int(i);
    state_.topIndex = std::max(0, int(i) - (kWindowRows - 1));
    return;
  }
}

bool Viewer::KeyHeld(uint8_t scan, bool flush) {
  m_.host().PollInput();
  const bool held = m_.keyboard.Port60() == scan;
  if (held && flush) m_.keyboard.Flush();
  return held;
}

void Viewer::ViewFile(std::string_view name) {
  viewing_ = std::string(name);
  m_.status.piece = PiecePath(name);
  cut_ = false;
  // Shown whole first when asked; F there comes to the page, F on the page
  // goes back, and a page drawn again after the whole view is drawn at once.
  bool atOnce = false;
  if (IsBinaryArt(name)) {
    // Binary art has no page of its own: it is shown whole.
    ViewWhole(name, false);
    display_.SetScrollOffset(0);
    return;
  }
  if (wholeFiles_) {
    const auto end = ViewWhole(name, true);
    if (end != DocumentView::End::kPage) {
      display_.SetScrollOffset(0);
      return;
    }
    atOnce = true;
  }
  for (;;) {
    ClearVideoMemory();
    display_.HideCursor();
    std::string notice;
    auto file = fs_.Open(name, &notice);
    ResetForFile(ansi_, ansiConsole_);
    cut_ = false;
    ShowTitle(name);
    uint16_t start = 0;
    if (file) {
      if (baud_ > 0 && !atOnce) {
        start = DrawPaced(*file);
      } else {
        cut_ = !DrawAnswering(*file);
      }
      file.reset();
    } else if (!notice.empty()) {
      DrawNotice(name, notice);
    }
    atOnce = false;
    pageRecord_.reset();
    if (auto again = fs_.Open(name)) pageRecord_ = ReadSauce(*again);
    ShowPageLook(true);
    ShowTitle(name);
    const PageEnd end = Page(start);
    ShowPageLook(false);
    if (end == PageEnd::kLeave) break;
    display_.SetScrollOffset(0);
    if (end == PageEnd::kWhole) {
      if (ViewWhole(name, true) != DocumentView::End::kPage) break;
      atOnce = true;
    }
    // Drawn again from a clear page (at the new speed after B).
  }
  cut_ = false;
  pageHints_ = true;
  display_.SetScrollOffset(0);
}

void Viewer::ShowPageLook(bool forFile) {
  const ShownLook look = forFile ? PageLookOf(pageRecord_, LookFor(viewing_), pageHints_) : ShownLook{};
  m_.vga.setBlinkEnabled(!look.ice);
  m_.vga.setEightDotClock(look.cellWidth == 8);
  m_.status.stretch43 = look.stretch;
}

std::optional<DocumentView::End> Viewer::ViewWhole(std::string_view name, bool hasPage) {
  std::string notice;
  auto file = fs_.Open(name, &notice);
  std::optional<ArtDocument> binary;
  if (file) {
    try {
      binary = ReadBinaryArt(*file, name);
    } catch (const DocumentError& e) {
      notice = e.what();
      file.reset();
    }
  }
  if (!file) {
    ClearVideoMemory();
    ResetForFile(ansi_, ansiConsole_);
    DrawNotice(name, notice.empty() ? std::string("cannot be read") : notice);
    Page(0);
    return std::nullopt;
  }
  auto panel = [this] {
    // The first text-memory row on view, wholly or in part.
    const int first = m_.vga.displayStart() / kTextColumns + (m_.vga.rowScanOffset() ? 2 : 1);
    SaucePanel(viewing_, true, first);
  };
  if (binary) {
    file.reset();
    return documentView_.Show(*binary, name, LookFor(name), hasPage, panel);
  }
  const std::optional<Sauce> record = ReadSauce(*file);
  file->Seek(0);
  int width = kTextColumns;
  if (record) width = SauceWidth(*record).value_or(kTextColumns);
  ArtDocument doc(width);
  if (record) doc.SetSauce(*record);
  const TextKind kind = KindOfFile(*file, name, record ? &*record : nullptr);
  ansiConsole_.NewFile();
  const bool whole = DrawWholeFile(*file, doc, ansiConsole_, kind);
  file.reset();
  std::string title = std::string(name);
  // A dialect or encoding other than ANSI in code page 437 is named.
  if (kind != TextKind{}) title += " (" + ReadAsLine(kind).value + ")";
  if (!whole) title += " - the first " + std::to_string(doc.maxRows()) + " rows";
  // The piece's music plays while it shows, and stops when it is left.
  const auto end = documentView_.Show(doc, title, LookFor(name), hasPage, [this, kind] {
    // The first text-memory row on view, wholly or in part.
    const int first = m_.vga.displayStart() / kTextColumns + (m_.vga.rowScanOffset() ? 2 : 1);
    SaucePanel(viewing_, true, first, &kind);
  });
  ansiConsole_.StopMusic();
  return end;
}

void Viewer::DrawNotice(std::string_view name, std::string_view notice) {
  // One line, drawn as a file's text is: the entry's name and why it is not
  // shown.
  const std::string line = Utf8NameToCp437(name) + ": " + std::string(notice);
  MemoryReadFile text(std::make_shared<const std::vector<uint8_t>>(line.begin(), line.end()));
  DrawText(text, ansi_);
}

void Viewer::ShowNotice(std::string_view name, std::string_view notice) {
  viewing_ = std::string(name);
  ClearVideoMemory();
  display_.HideCursor();
  ResetForFile(ansi_, ansiConsole_);
  DrawNotice(name, notice);
  // A notice is not drawn at a speed: B only pages on.
  while (Page(0) == PageEnd::kRedraw) {
  }
  display_.SetScrollOffset(0);
}

void Viewer::NextBaud() {
  int next = 0;
  for (int b : kBaudCycle) {
    if (b > baud_) {
      next = b;
      break;
    }
  }
  baud_ = next;
}

bool Viewer::DrawAnswering(ReadFile& file) {
  // Drawing takes no program time, but a long file is real work: between
  // pieces, every 4 KiB taken and 20 ms of the clock, the host may hand over
  // what the user did, so that a Ctrl-Break ends the program while it draws.
  constexpr uint64_t kCheckBytes = 4096, kCheckUs = 20'000;
  uint64_t checkedBytes = 0;
  uint64_t checkedUs = m_.host().NowUs();
  return DrawText(file, ansi_, [&](uint64_t bytes) {
    if (bytes - checkedBytes < kCheckBytes) return;
    checkedBytes = bytes;
    const uint64_t now = m_.host().NowUs();
    if (now - checkedUs < kCheckUs) return;
    checkedUs = now;
    console_.BreakPoint();
  });
}

uint16_t Viewer::DrawPaced(ReadFile& file) {
  ShowKeys(Screen::kDrawing);
  // The time byte k is through the modem is k * 10 / baud seconds after the
  // start (or after the last change of speed); each frame shows what has
  // come by then.
  uint64_t startUs = m_.host().NowUs();
  uint64_t startBytes = 0;
  bool pacing = true;
  uint16_t p = 0;
  cut_ = !DrawText(file, ansi_, [&](uint64_t bytes) {
    while (pacing) {
      // The view follows the row being drawn.
      const int row = std::min<int>(ansi_.row(), kLastPageRow);
      if (row > p / 16 + 25) p = uint16_t((row - 25) * 16);
      const uint64_t due = startBytes + (m_.host().NowUs() - startUs) * uint64_t(baud_) / 10'000'000u;
      if (bytes <= due) break;  // more has come through by now
      // Keys are looked at once a frame, before its wait (a test for a key
      // after every piece would cost a frame each on a real front end).
      if (console_.KeyWaiting()) {
        const uint8_t k = console_.GetKey();
        if (k == 0) console_.GetKey();  // an extended key: both bytes
        if (IsBaudKey(k)) {
          NextBaud();
          ShowTitle(viewing_);
          if (baud_ == 0) {
            pacing = false;
            break;
          }
          startUs = m_.host().NowUs();
          startBytes = bytes;
          continue;
        }
        pacing = false;  // any other key: the rest at once
        break;
      }
      display_.SetScrollOffset(p);  // waits for the next frame
    }
  });
  const int row = std::min<int>(ansi_.row(), kLastPageRow);
  if (pacing && row > p / 16 + 25) p = uint16_t((row - 25) * 16);
  // Where paging starts: the rows drawn last stay on view, within the page.
  const int lineCount = ansi_.lineCount();
  const int bottom = std::max(0, (lineCount - 25) * 16);
  p = uint16_t(std::min<int>(p, bottom));
  display_.SetScrollOffset(p);
  return p;
}

void Viewer::SaucePanel(std::string_view name, bool isFile, int firstRow, const TextKind* kind) {
  std::optional<Sauce> record;
  if (isFile) {
    // A record is taken as the list takes it: in a file longer than the
    // record alone.
    auto file = fs_.Open(name);
    if (file && file->Size() > int64_t(kSauceRecordSize)) record = ReadSauce(*file);
  }
  const ProgramStatus before = m_.status;
  ShowKeys(Screen::kPanel);
  std::vector<PanelLine> lines = SauceLines(record, !isFile);
  if (kind) lines.push_back(ReadAsLine(*kind));
  m_.status.spoken = "SAUCE details of " + std::string(name);
  for (const auto& l : lines) {
    m_.status.spoken += "; " + (l.label.empty() ? "" : Cp437Words(l.label) + ": ") + Cp437Words(l.value);
  }
  const CoveredCells covered = DrawPanel(m_.page, firstRow, Utf8NameToCp437(std::string(name)), lines);
  // Any key closes it; of an extended key both bytes.
  if (console_.GetKey() == 0) console_.GetKey();
  RestoreCells(m_.page, covered);
  m_.status = before;
}

Viewer::PageEnd Viewer::Page(uint16_t start) {
  viewPosition_ = start;
  const int lineCount = ansi_.lineCount();
  // The first row wholly on view, for the SAUCE panel.
  auto firstRow = [this] { return viewPosition_ / 16 + (viewPosition_ % 16 ? 2 : 1); };
  if (lineCount <= 25) {
    ShowKeys(Screen::kShortView);
    for (;;) {
      const uint8_t k = console_.GetKey();
      if (LeavesView(k)) return PageEnd::kLeave;
      if (k == kTab) SaucePanel(viewing_, true, firstRow());
      if (IsBaudKey(k)) {
        NextBaud();
        return PageEnd::kRedraw;
      }
      if (IsWholeKey(k) && IsViewable(viewing_)) return PageEnd::kWhole;
      if (IsHintsKey(k) && IsViewable(viewing_)) SwitchPageHints();
    }
  }
  ShowKeys(Screen::kView);
  // The last row of the page at the bottom of the display.
  const int bottom = (lineCount - 25) * 16;
  auto& p = viewPosition_;
  for (;;) {
    const uint8_t k = console_.GetKey();
    if (LeavesView(k)) return PageEnd::kLeave;
    if (k == kTab) {
      SaucePanel(viewing_, true, firstRow());
      continue;
    }
    if (IsBaudKey(k)) {
      NextBaud();
      return PageEnd::kRedraw;
    }
    if (IsWholeKey(k) && IsViewable(viewing_)) return PageEnd::kWhole;
    if (IsHintsKey(k) && IsViewable(viewing_)) SwitchPageHints();
    switch (k) {
      case kUp: {
        // Half a row a frame while the key stays down, to the top.
        bool held;
        do {
          held = KeyHeld(kUp, true);
          if (held && int(p) - 8 >= 0) display_.StepScroll(p, 8, 0);
        } while (held && int(p) - 8 >= 0);
        break;
      }
      case kDown: {
        bool held;
        do {
          held = KeyHeld(kDown, true);
          if (held && int(p) + 8 <= bottom) display_.StepScroll(p, 8, 1);
        } while (held && int(p) + 8 <= bottom);
        break;
      }
      case kPgUp:
        // A whole screen, a row a frame, only when a whole screen is there.
        if (int(p) - 400 >= 0) {
          for (int i = 0; i < 25; ++i) display_.StepScroll(p, 16, 0);
        }
        break;
      case kPgDn:
        if (int(p) + 400 <= bottom) {
          for (int i = 0; i < 25; ++i) display_.StepScroll(p, 16, 1);
        }
        break;
      case kHome:
        p = 0;
        display_.SetScrollOffset(p);
        break;
      case kEnd:
        p = uint16_t(bottom);
        display_.SetScrollOffset(p);
        break;
      default:
        break;
    }
  }
}

void Viewer::ShowMusicScreen(std::string_view name, Screen keys) {
  ShowKeys(keys);
  m_.status.title = std::string(name);
  m_.status.piece.clear();
  m_.status.spoken = Cp437Words(Utf8NameToCp437(std::string(name))) + ", playing";
  ClearVideoMemory();
  display_.HideCursor();
  display_.UnpackScreen(MusicScreen.data(), 0, uint16_t(MusicScreen.size()));
}

void Viewer::PlayMusicFile(std::string_view name) {
  ShowMusicScreen(name, Screen::kMusic);
  player_.RadInstall(1);
  const std::string host = fs_.HostPath(name);
  std::string notice;
  if (!host.empty()) {
    // Only a regular file is handed to the player, which opens it itself: a
    // FIFO or device under a .RAD name could otherwise hold the open up.
    if (fs_.Open(name)) player_.RadLoadFile(host, 0, 0);
  } else if (auto file = fs_.Open(name, &notice)) {
    // An archive entry, already in memory: its bytes go to the player in a
    // buffer of their own, which the player releases.
    const int64_t size = std::clamp<int64_t>(file->Size(), 0, int64_t(kRadMaxModuleBytes));
    auto buffer = std::make_unique<uint8_t[]>(size_t(std::max<int64_t>(size, 1)));
    int64_t got = 0;
    while (got < size) {
      const int64_t n = file->Read(buffer.get() + got, size_t(size - got));
      if (n <= 0) break;
      got += n;
    }
    player_.RadLoadBuffer(std::move(buffer), size_t(got));
  }
  if (!notice.empty()) {
    // Under the notice of the music screen, why nothing plays.
    const std::string line = Utf8NameToCp437(name) + ": " + notice;
    console_.MoveCursor(1, 4);
    console_.SetForeground(7);
    console_.SetBackground(0);
    console_.PutText(line.substr(0, kTextColumns - 1));
  }
  // The player runs from the timer meanwhile; the wait sleeps on the host.
  while (!console_.KeyWaiting()) m_.host().WaitForKey();
  console_.GetKey();
  player_.RadRemove();
  player_.RadSilence();
}

void Viewer::Leave() {
  ShowKeys(Screen::kEnd);
  m_.status.title.clear();
  m_.status.folder.clear();
  m_.status.spoken.clear();
  m_.status.piece.clear();
  scrollPos_ = 0;
  ScrollAway();
  ClearVideoMemory();
  display_.HideCursor();
  display_.SetScrollOffset(kScrollAwayLines);
  display_.UnpackScreen(EndScreen.data(), 0, uint16_t(EndScreen.size()));
  ScrollIn();
  console_.GetKey();
  RestoreVideo();
}

void Viewer::RestoreVideo() {
  // The saved mode is the machine's one colour text mode (3); setting it
  // brings back its font, palette, cursor and display start.
  display_.SetTextMode();
  fs_.ChangeTo(state_.startDir);
  display_.ShowCursor();
}

}  // namespace zl::viewer
