// The application form: start-up effects and music, the four-item menu with
// its sliding highlight band, the form sections and the answers file.
//
// Everything the program keeps lives in one ApplyProgram on the machine it is
// given; nothing is global.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "apply/answers_file.h"
#include "apply/line_editor.h"
#include "apply/program_data.h"
#include "console/console.h"
#include "display/display.h"
#include "machine/machine.h"
#include "music/rad_player.h"

namespace zl::apply {

// The program's entry on a machine: runs until "exit app" (exit code 0) or
// until the program is ended by a break or a failed answers file (ProgramExit).
int ApplyMain(Machine& m);

// What the menu's highlight and the running section are (menuState).
enum MenuState : int16_t {
  kBbsSite = 1,
  kArtist = 2,
  kCode = 3,
  kExitApp = 4,
  kRunSite = 5,
  kRunArtist = 6,
  kRunCode = 7,
  kLeave = 8,
  kBackToMenu = -8,
};

// A question of a kind section: its text in the answers file and its answer
// fields, one line each.
struct Question {
  std::string_view text;
  uint8_t length;
  uint8_t column;
  uint8_t rows[2];  // the rows of its fields; a second row of 0: one field
};

// The section of the application being run (sectionKind).
enum class SectionKind : uint8_t { kSite = 0, kArt = 1, kCode = 2 };

class ApplyProgram {
 public:
  ApplyProgram(Machine& m, const ProgramData& data);
  int Run();

 private:
  // --- Start, menu, leaving ---------------------------------------------------
  void StartUp();
  void MenuLoop();
  void ReturnToMenu();
  void RunSection();
  int Leave();
  void DrawMenuBar();
  void HighlightMenuItem(int item);
  int16_t SlideBandRight(int16_t result, uint8_t column, uint8_t row, uint8_t endColumn, uint8_t background,
                         uint8_t foreground, int steps, uint16_t pauseMs);
  int16_t SlideBandLeft(int16_t result, uint8_t column, uint8_t row, uint8_t width, uint8_t background,
                        uint8_t foreground, int steps, uint16_t pauseMs);
  void ScrollOut();
  void ScrollIn();
  void ScrollToScreen(std::span<const uint8_t> image, std::string_view placeholder, uint8_t column, uint8_t row);
  void ClearTextPage();
  void ShowImage(std::span<const uint8_t> image, size_t bytes);

  // --- Form sections ------------------------------------------------------------
  void AskGeneral();
  void AskSite();
  void AskArtist();
  void AskCoding();
  void AskOther();

  void AskQuestions(std::span<const Question> questions);
  std::string Field(uint8_t length, uint8_t column, uint8_t row);
  std::string Part(uint8_t length, uint8_t column, uint8_t row);
  std::string PhoneAnswer(uint8_t column, uint8_t row);
  std::string PairAnswer(uint8_t column, uint8_t row);
  std::string FileNamePrefix();
  bool AskRunsBbs();

  // What the front end's help lists for the screen in use.
  enum class Screen { kMenu, kField, kQuestion };
  void ShowKeys(Screen screen);

  Machine& m_;
  const ProgramData& data_;
  Console console_;
  Display display_;
  RadPlayer player_;

  int16_t menuState_ = kBbsSite;
  SectionKind sectionKind_ = SectionKind::kSite;
  uint16_t scrollPosition_ = 0;  // units of SetScrollOffset, 16 per text row
  uint8_t lastKey_ = 0;
  AnswersFile answers_;
};

// Labelled line of the answers file: the label, then ": " right-aligned in a
// field of `width` characters, then the answer.
std::string LabelledLine(std::string_view label, int width, std::string_view answer);

}  // namespace zl::apply
