// The pack viewer: start-up, the menu loop over the file list, viewing a
// text or ANSI file on the tall page, playing a RAD module from disk, and
// leaving through the end screen. Everything runs on the one Machine passed
// in; the file system is passed in too, so that tests can point it at a
// temporary tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "display/display.h"
#include "machine/machine.h"
#include "music/rad_player.h"
#include "art/ansi.h"
#include "art/dialects.h"
#include "art/console_ansi.h"
#include "viewer/music_files.h"
#include "viewer/file_list.h"
#include "files/file_system.h"
#include "art/sauce.h"
#include "viewer/document_view.h"
#include "viewer/menu_keys.h"

namespace zl::viewer {

// The DAC entries 2, 4 and 5 in the viewer's reds and orange, and back in
// the usual VGA colours for a shown file.
enum class Colours { kViewer, kStandard };

class Viewer {
 public:
  Viewer(Machine& m, FileSystem& fs);

  // The whole program. `args` are the command-line arguments after the
  // program's name (only the first is looked at); `commandLine` is the
  // command as typed, shown as the prompt line of the screen that scrolls
  // away at the start. Returns the exit code.
  int Run(const std::vector<std::string>& args, std::string_view commandLine);

  // The parts of the program, for the tests.
  void Start(std::string_view commandLine);
  // Handles the argument; true when it named one file, which has then been
  // shown, or an archive that cannot be browsed or an entry of one that
  // cannot be read, whose notice has been shown (Run then ends with 1), and
  // the program is to end.
  bool HandleArgument(std::string_view argument);
  // The list of the current folder, which the title names.
  void BuildFileList() {
    list_.Build(fs_, state_);
    m_.status.folder = fs_.ShownFolder();
  }
  // The menu: the chosen file's name, or nothing for Esc.
  std::optional<std::string> SelectionMenu();
  void ViewFile(std::string_view name);
  // A page holding one line: the name and why it is not shown.
  void ShowNotice(std::string_view name, std::string_view notice);
  void PlayMusicFile(std::string_view name);
  // A tracker module or a capture (viewer/stream_music.cpp).
  void PlayStreamMusic(std::string_view name);
  void Leave();
  void RestoreVideo();

  // A chosen file is drawn at this many bits a second (10 bits a byte), the
  // view following the row being drawn; 0 draws it at once.
  void SetBaud(int bitsPerSecond) { baud_ = bitsPerSecond; }
  int baud() const { return baud_; }
  // ANSI, ASCII and NFO files chosen are shown whole, as documents (the key
  // F switches between that and the file's own page either way).
  void SetWholeFiles(bool whole) {
    wholeFiles_ = whole;
    state_.textFiles = whole;
  }
  // What the command line asks of pieces shown whole.
  void SetLook(const ViewLook& look) { look_ = look; }
  // Shows the file `name` whole; returns how the view ended (nullopt when
  // the file could not be read: its notice is then on the page).
  std::optional<DocumentView::End> ViewWhole(std::string_view name, bool hasPage);
  const DocumentView& documentView() const { return documentView_; }
  // Without drive entries in the list, for a file system that is one
  // folder and nothing around it (--root).
  void HideDrives() { state_.drives = false; }
  // The menu's answer to a left click on a screen cell: the keys it stands
  // for (the moves to the entry clicked; Enter too for a double click).
  void MenuClick(const MouseClick& click);

  const FileList& list() const { return list_; }
  ListState& state() { return state_; }
  const AnsiInterpreter& ansi() const { return ansi_; }
  uint16_t viewPosition() const { return viewPosition_; }
  uint8_t savedVideoMode() const { return savedVideoMode_; }

 private:
  void ClearVideoMemory() { m_.page.Fill(0); }
  void SetColours(Colours c);
  void ScrollAway();  // ScrollPos 0 -> 432
  void ScrollIn();    // ScrollPos 432 -> 0
  void ShowPrompt(std::string_view commandLine);
  // Shows why the argument cannot be shown or browsed; the run ends with 1.
  void RefuseArgument(std::string_view name, std::string_view notice);
  // True when folder `dir` (a typed path, "" for the current one) lists a
  // regular file `name`, or with `asPattern` one that matches it.
  bool ListsFile(std::string_view dir, std::string_view name, bool asPattern);
  // Writes one list line at the cursor, every byte as its glyph.
  void PutListLine(const std::string& line);
  void DrawWindow(int bottom);
  MenuKey ReadMenuKey();
  // How the paging of a view ended: left, or to be drawn again at another
  // speed.
  enum class PageEnd { kLeave, kRedraw, kWhole };
  PageEnd Page(uint16_t start);
  // Draws the open file at once, answering a Ctrl-Break while it draws;
  // false when the page's last row cut it short.
  bool DrawAnswering(ReadFile& file);
  // Draws the open file at baud_ bits a second; a key finishes it at once
  // (B changes the speed instead). Returns the view position it ended at.
  uint16_t DrawPaced(ReadFile& file);
  // The next speed of the cycle off, 2400, 9600, 38400.
  void NextBaud();
  // The SAUCE panel of `name` over the rows on view from page row
  // `firstRow`; waits for a key and puts the page back as it was. With
  // `kind` (the whole-file mode) the panel also says how the text was read.
  void SaucePanel(std::string_view name, bool isFile, int firstRow, const TextKind* kind = nullptr);
  // What the front end's help lists, and the title beside the program's
  // name, for the screen in use.
  enum class Screen { kList, kView, kShortView, kDrawing, kMusic, kStreamMusic, kEnd, kPanel };
  void ShowKeys(Screen screen);
  // The music screen for `name`, with the keys of `keys`.
  void ShowMusicScreen(std::string_view name, Screen keys);
  void ShowTitle(std::string_view name);
  // Shows the page in the look its record and the command line ask for;
  // ShowPageLook(false) puts the VGA's own look back.
  void ShowPageLook(bool forFile);
  void SwitchPageHints() {
    pageHints_ = !pageHints_;
    ShowPageLook(true);
    ShowTitle(viewing_);
  }
  // The held-key test: the keyboard controller's last scan code is `scan`;
  // when it is and `flush` is set, the type-ahead buffer is emptied.
  bool KeyHeld(uint8_t scan, bool flush);
  void DrawNotice(std::string_view name, std::string_view notice);
  void HighlightArchive(std::string_view name);
  bool IsViewable(std::string_view name) const;
  // The path of `name` (in the current folder, or a path from where the
  // program started) as ProgramStatus::piece gives it.
  std::string PiecePath(std::string_view name) const;
  // .BIN, .XB, .ADF, .IDF and .TND: shown whole, with no page of their own.
  bool IsBinaryArt(std::string_view name) const;
  // The command line's look, with iCE colours for an .ICE file.
  ViewLook LookFor(std::string_view name) const;
  bool IsMusic(std::string_view name) const;
  std::optional<StreamMusic> ReadStreamMusic(std::string_view name, std::string& error);

  Machine& m_;
  FileSystem& fs_;
  Console console_;
  Display display_;
  RadPlayer player_;
  MusicConsoleAnsi ansiConsole_;
  AnsiInterpreter ansi_;
  FileList list_;
  ListState state_;
  uint16_t scrollPos_ = 0;       // start and end scrolls, in scan lines
  uint16_t viewPosition_ = 0;    // file view, in scan lines
  uint8_t savedVideoMode_ = 3;
  int baud_ = 0;
  // The argument named an archive that cannot be browsed: its notice was
  // shown, and the run ends with exit code 1.
  bool argumentRefused_ = false;
  std::string viewing_;  // the file on view
  bool cut_ = false;     // the file on view did not fit the page
  // The page's look: the file's SAUCE record, and whether its hints are
  // followed (S switches them).
  std::optional<Sauce> pageRecord_;
  bool pageHints_ = true;
  bool wholeFiles_ = false;
  ViewLook look_;
  DocumentView documentView_;
};

}  // namespace zl::viewer
