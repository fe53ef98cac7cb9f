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
#include "viewer/ansi.h"
#include "viewer/console_ansi.h"
#include "viewer/file_list.h"
#include "viewer/file_system.h"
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
  // shown, and the program is to end.
  bool HandleArgument(std::string_view argument);
  void BuildFileList() { list_.Build(fs_, state_); }
  // The menu: the chosen file's name, or nothing for Esc.
  std::optional<std::string> SelectionMenu();
  void ViewFile(std::string_view name);
  // A page holding one line: the name and why it is not shown.
  void ShowNotice(std::string_view name, std::string_view notice);
  void PlayMusicFile(std::string_view name);
  void Leave();
  void RestoreVideo();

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
  void DrawWindow(int bottom);
  MenuKey ReadMenuKey();
  void Page();
  // The held-key test: the keyboard controller's last scan code is `scan`;
  // when it is and `flush` is set, the type-ahead buffer is emptied.
  bool KeyHeld(uint8_t scan, bool flush);
  void DrawNotice(std::string_view name, std::string_view notice);
  void HighlightArchive(std::string_view name);
  bool IsViewable(std::string_view name) const;
  bool IsMusic(std::string_view name) const;

  Machine& m_;
  FileSystem& fs_;
  Console console_;
  Display display_;
  RadPlayer player_;
  ConsoleAnsi ansiConsole_;
  AnsiInterpreter ansi_;
  FileList list_;
  ListState state_;
  uint16_t scrollPos_ = 0;       // start and end scrolls, in scan lines
  uint16_t viewPosition_ = 0;    // file view, in scan lines
  uint8_t savedVideoMode_ = 3;
};

}  // namespace zl::viewer
