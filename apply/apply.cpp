#include "apply/apply.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace zl::apply {

namespace {

// Key bytes the menu compares. An extended key arrives as 0 and then its scan
// code; the 0 matches nothing, so the scan code does the work, and the capital
// letters with the same byte values (K, M, H, P) act the same.
constexpr uint8_t kEnterKey = 13;
constexpr uint8_t kLeftKey = 75;
constexpr uint8_t kRightKey = 77;
constexpr uint8_t kUpKey = 72;
constexpr uint8_t kDownKey = 80;

// The menu items' labels and where they stand. Item 3's label is only ever
// reached by the band: no call writes it.
constexpr std::array<std::string_view, 4> kItemLabels = {
    "[   bbs site   ]", "[    artist    ]", "[     code     ]", "[   exit app   ]"};
struct Position {
  uint8_t column, row;
};
constexpr std::array<Position, 4> kItemPositions = {{{10, 24}, {32, 24}, {54, 24}, {32, 25}}};

// The band: foreground 10 on background 5, one column per pass, 35 ms apart.
constexpr uint8_t kBandBackground = 5;
constexpr uint8_t kBandForeground = 10;
constexpr uint16_t kSlidePauseMs = 35;

// Scroll positions count scan lines of 16-line rows: 448 is 28 rows, the
// height of a form screen; the menu starts its slide from 392.
constexpr uint16_t kScrollStep = 4;
constexpr uint16_t kScreenHeight = 448;
constexpr uint16_t kMenuStartPosition = 392;

// Palette entries of the group's reds (6-bit components).
constexpr uint8_t kRedEntry = 5, kRed = 50;
constexpr uint8_t kDarkRedEntry = 2, kDarkRed = 34;

constexpr uint8_t kFontHeight = 14;
constexpr uint8_t kTimer50Hz = 1;  // RadInstall option bit 0

}  // namespace

int ApplyMain(Machine& m) {
  ApplyProgram program(m, BuiltInData());
  try {
    return program.Run();
  } catch (...) {
    // The exit hooks (the music's timer hook among them) refer to the
    // program's player; run them while it still exists.
    m.RunExitHooks();
    throw;
  }
}

ApplyProgram::ApplyProgram(Machine& m, const ProgramData& data)
    : m_(m), data_(data), console_(m), display_(m), player_(m) {}

int ApplyProgram::Run() {
  StartUp();
  MenuLoop();
  return Leave();
}

void ApplyProgram::StartUp() {
  console_.StartConsole();
  scrollPosition_ = 0;
  display_.ShrinkCharHeight();
  console_.ClearScreen();
  display_.GrowCharHeight();
  display_.SetDacEntry(kRedEntry, kRed, 0, 0);
  display_.SetDacEntry(kDarkRedEntry, kDarkRed, 0, 0);
  display_.SavePalette();
  display_.LoadFont(data_.formFont.data(), kFontHeight);
  display_.HideCursor();
  player_.RadInstall(kTimer50Hz);
  // A rejected module leaves the program silent; nothing else changes.
  (void)player_.RadInitModule(data_.module);

  scrollPosition_ = kMenuStartPosition;
  display_.SetScrollOffset(scrollPosition_);
  ClearTextPage();
  ShowImage(data_.menuScreen, kMenuScreenBytes);
  HighlightMenuItem(kBbsSite);
  ScrollIn();
  menuState_ = kBbsSite;
}

void ApplyProgram::ShowKeys(Screen screen) {
  // Where a shorter terminal keeps its view: on the menu's box (rows 21 to
  // 27), on the question's row; a field is marked by the cursor.
  m_.status.focusRow = screen == Screen::kMenu ? 27 : screen == Screen::kQuestion ? 21 : 0;
  switch (screen) {
    case Screen::kMenu:
      m_.status.keys = {{"Left, Right", "move between bbs site, artist and code"},
                        {"Up, Down", "from artist to exit app and back"},
                        {"Enter", "apply as the highlighted item, or exit app"},
                        {"K, M, H, P", "the same as Left, Right, Up, Down"}};
      break;
    case Screen::kField:
      m_.status.keys = {{"typing", "fills the field; every other key is typed too"},
                        {"Backspace", "takes back the last character"},
                        {"Enter", "the field is done (a full field ends by itself)"}};
      break;
    case Screen::kQuestion:
      m_.status.keys = {{"Y, N", "answer yes or no"}, {"other keys", "ask again"}};
      break;
  }
}

void ApplyProgram::MenuLoop() {
  while (menuState_ != kLeave) {
    ShowKeys(Screen::kMenu);
    switch (menuState_) {
      case kBbsSite:
        lastKey_ = console_.GetKey();
        if (lastKey_ == kEnterKey) {
          menuState_ = kRunSite;
        } else if (lastKey_ == kRightKey) {
          menuState_ = SlideBandRight(kArtist, 10, 24, 25, kBandBackground, kBandForeground, 22, kSlidePauseMs);
        } else if (lastKey_ == kLeftKey) {
          menuState_ = SlideBandRight(kCode, 10, 24, 25, kBandBackground, kBandForeground, 44, kSlidePauseMs);
        }
        break;
      case kArtist:
        HighlightMenuItem(kArtist);
        lastKey_ = console_.GetKey();
        if (lastKey_ == kEnterKey) {
          menuState_ = kRunArtist;
        } else if (lastKey_ == kRightKey) {
          menuState_ = SlideBandRight(kCode, 32, 24, 47, kBandBackground, kBandForeground, 22, kSlidePauseMs);
        } else if (lastKey_ == kLeftKey) {
          menuState_ = SlideBandLeft(kBbsSite, 32, 24, 16, kBandBackground, kBandForeground, 22, kSlidePauseMs);
        } else if (lastKey_ == kUpKey || lastKey_ == kDownKey) {
          menuState_ = kExitApp;
        }
        break;
      case kCode:
        lastKey_ = console_.GetKey();
        if (lastKey_ == kEnterKey) {
          menuState_ = kRunCode;
        } else if (lastKey_ == kRightKey) {
          menuState_ = SlideBandLeft(kBbsSite, 54, 24, 16, kBandBackground, kBandForeground, 44, kSlidePauseMs);
        } else if (lastKey_ == kLeftKey) {
          menuState_ = SlideBandLeft(kArtist, 54, 24, 16, kBandBackground, kBandForeground, 22, kSlidePauseMs);
        }
        break;
      case kExitApp:
        HighlightMenuItem(kExitApp);
        lastKey_ = console_.GetKey();
        if (lastKey_ == kEnterKey) {
          menuState_ = kLeave;
        } else if (lastKey_ == kUpKey || lastKey_ == kDownKey) {
          menuState_ = kArtist;
        }
        break;
      case kRunSite:
      case kRunArtist:
      case kRunCode:
        RunSection();
        break;
      case kBackToMenu:
        ReturnToMenu();
        break;
      default:
        // Every assignment above names a state of this switch.
        assert(false && "menu state out of range");
        menuState_ = kBbsSite;
        break;
    }
  }
}

void ApplyProgram::RunSection() {
  sectionKind_ = SectionKind(menuState_ - kRunSite);
  AskGeneral();
  switch (sectionKind_) {
    case SectionKind::kSite:
      AskSite();
      break;
    case SectionKind::kArt:
      AskArtist();
      break;
    case SectionKind::kCode:
      AskCoding();
      break;
  }
  AskOther();
  menuState_ = kBackToMenu;
}

void ApplyProgram::ReturnToMenu() {
  display_.FadeOut();
  scrollPosition_ = kScreenHeight;
  display_.SetScrollOffset(scrollPosition_);
  display_.RestorePalette();
  ClearTextPage();
  ShowImage(data_.menuScreen, kMenuScreenBytes);
  HighlightMenuItem(kBbsSite);
  ScrollIn();
  menuState_ = kBbsSite;
}

int ApplyProgram::Leave() {
  // No fade: the mode set clears the screen at once; the group's two reds are
  // then put back over the BIOS palette.
  display_.SetTextMode();
  player_.RadSilence();
  player_.RadRemove();
  display_.RestorePalette();
  return 0;
}

void ApplyProgram::DrawMenuBar() {
  display_.UnpackScreen(data_.menuBar.data(), 0, uint16_t(data_.menuBar.size()));
}

void ApplyProgram::HighlightMenuItem(int item) {
  DrawMenuBar();
  console_.SetForeground(kBandForeground);
  console_.SetBackground(kBandBackground);
  const Position at = kItemPositions[size_t(item - 1)];
  console_.MoveCursor(at.column, at.row);
  console_.PutText(kItemLabels[size_t(item - 1)]);
  console_.SetBackground(0);
}

int16_t ApplyProgram::SlideBandRight(int16_t result, uint8_t column, uint8_t row, uint8_t endColumn,
                                     uint8_t background, uint8_t foreground, int steps, uint16_t pauseMs) {
  display_.PaintAttributes(column, row, endColumn, background, foreground);
  for (int i = 0; i <= steps; ++i) {
    DrawMenuBar();
    console_.MoveCursor(uint8_t(column + i), row);
    display_.PaintAttributes(uint8_t(column + i), row, uint8_t(endColumn + i), background, foreground);
    console_.WaitMs(pauseMs);
  }
  return result;
}

int16_t ApplyProgram::SlideBandLeft(int16_t result, uint8_t column, uint8_t row, uint8_t width,
                                    uint8_t background, uint8_t foreground, int steps, uint16_t pauseMs) {
  for (int i = 0; i <= steps; ++i) {
    DrawMenuBar();
    console_.MoveCursor(uint8_t(column - i), row);
    display_.PaintAttributes(uint8_t(column - i), row, uint8_t(column + width - 1 - i), background, foreground);
    console_.WaitMs(pauseMs);
  }
  return result;
}

void ApplyProgram::ScrollOut() {
  for (uint16_t p = kScrollStep; p <= kScreenHeight; p += kScrollStep) {
    scrollPosition_ = p;
    display_.SetScrollOffset(scrollPosition_);
  }
}

void ApplyProgram::ScrollIn() {
  while (scrollPosition_ != 0) {
    scrollPosition_ = scrollPosition_ >= kScrollStep ? uint16_t(scrollPosition_ - kScrollStep) : 0;
    display_.SetScrollOffset(scrollPosition_);
  }
}

void ApplyProgram::ScrollToScreen(std::span<const uint8_t> image, std::string_view placeholder, uint8_t column,
                                  uint8_t row) {
  ScrollOut();
  ClearTextPage();
  ShowImage(image, kFormScreenBytes);
  console_.MoveCursor(column, row);
  console_.SetForeground(15);
  console_.SetBackground(0);
  console_.PutText(placeholder);
  console_.WaitMs(100);
  console_.MoveCursor(column, row);
  ScrollIn();
}

void ApplyProgram::ClearTextPage() { m_.page.Fill(0); }

void ApplyProgram::ShowImage(std::span<const uint8_t> image, size_t bytes) {
  display_.ShowImage(image.first(std::min(bytes, image.size())));
}

}  // namespace zl::apply
