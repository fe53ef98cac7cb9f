// The viewer program on the headless host: a key script drives the menu,
// the file view and the music notice; the file system is a temporary tree.
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frontends/common/keyscript.h"
#include "music/capture_writer.h"
#include "music/mod_writer.h"
#include "tests/viewer/archive_writer.h"
#include "frontends/headless/headless.h"
#include "music/capture_writer.h"
#include "music/mod_writer.h"
#include "tests/viewer/fakes.h"
#include "tests/viewer/viewer_session.h"
#include "render/frame.h"
#include "viewer/file_display.h"

namespace zl::viewer {
namespace {

using testing::Session;
using testing::TempTree;

std::string Lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "row " + std::to_string(i) + "\r\n";
  return s;
}


TextCell SnapCell(const std::vector<uint8_t>& snap, int column, int row) {
  const size_t i = size_t((row - 1) * 80 + (column - 1)) * 2;
  return TextCell{snap.at(i), snap.at(i + 1)};
}

// --- Paging ------------------------------------------------------------------

struct PagingCase {
  const char* name;
  int rows;
  std::string keys;       // typed in the view; the script then ends
  int position;           // view position in scan lines afterwards
};
void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }


class Paging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(Paging, Position) {
  const auto& c = GetParam();
  Session s;
  s.tree.File("f.ans", Lines(c.rows));
  s.Open(c.keys);
  EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->ViewFile("f.ans"); }));
  EXPECT_EQ(s.viewer->ansi().lineCount(), c.rows);
  EXPECT_EQ(s.viewer->viewPosition(), c.position);
  // The display shows the page from the row of that position.
  EXPECT_EQ(s.m->vga.displayStart(), c.position / 16 * 80);
  EXPECT_EQ(s.m->vga.rowScanOffset(), c.position % 16);
}

INSTANTIATE_TEST_SUITE_P(
    View, Paging,
    ::testing::ValuesIn(std::vector<PagingCase>{
        // 60 rows: End shows 36-60, Home 1-25, PgDn 26-50, a second PgDn nothing.
        {"End", 60, "{End}", 35 * 16},
        {"EndHome", 60, "{End}{Home}", 0},
        {"PgDn", 60, "{PgDn}", 400},
        {"PgDnTwice", 60, "{PgDn}{PgDn}", 400},
        {"PgDnTwiceEnd", 60, "{PgDn}{PgDn}{End}", 560},
        {"PgUpAfterEnd", 60, "{End}{PgUp}", 160},
        {"PgUpNearTopDoesNothing", 60, "{End}{PgUp}{PgUp}", 160},
        // Held Down creeps 8 lines a frame and stops with row 26 at the bottom.
        {"HeldDownStopsAtBottom", 26, "{hold Down 2000}", 16},
        {"HeldUpStopsAtTop", 60, "{End}{hold Up 3000}", 0},
        // A press released before the held-key test moves nothing.
        {"TappedDownDoesNotMove", 60, "{Down}", 0},
        // Letters whose codes equal scan codes page; H and P do not scroll.
        {"LettersPage", 60, "QG", 0},
        {"LetterQ", 60, "Q", 400},
        {"LetterO", 60, "O", 560},
        {"LettersHAndP", 60, "{End}HP", 560},
        {"ShortFileIgnoresKeys", 25, "{End}{PgDn}", 0},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(View, HeldDownMovesWhileHeldOnly) {
  Session s;
  s.tree.File("f.ans", Lines(120));
  s.Open("{hold Down 200}{wait 500}");
  s.UntilKeysEnd([&] { s.viewer->ViewFile("f.ans"); });
  const int p = s.viewer->viewPosition();
  // About 14 frames of 8 lines in 200 ms at 70 frames a second; none after.
  EXPECT_GT(p, 8 * 10);
  EXPECT_LT(p, 8 * 18);
  EXPECT_EQ(p % 8, 0);
}

TEST(View, LeavesWithEscSpaceEnterAndResetsTheDisplay) {
  for (const char* key : {"{Esc}", "{Space}", "{Enter}"}) {
    Session s;
    s.tree.File("f.ans", Lines(60));
    s.Open(std::string("{End}x") + key);
    EXPECT_FALSE(s.UntilKeysEnd([&] { s.viewer->ViewFile("f.ans"); })) << key;
    EXPECT_EQ(s.m->vga.displayStart(), 0) << key;
  }
}

TEST(View, MissingFileShowsAnEmptyPage) {
  Session s;
  s.Open("{snap page.bin}{Esc}");
  s.viewer->ViewFile("nothing.ans");
  EXPECT_EQ(s.viewer->ansi().lineCount(), 0);
  const auto page = s.Snap("page.bin");
  ASSERT_EQ(page.size(), 32768u);
  for (uint8_t b : page) ASSERT_EQ(b, 0);
}

TEST(View, UnfinishedSequenceAndSavedCursorCarryOverToTheNextFile) {
  Session s;
  s.tree.File("one.ans", "\x1b[5;9H\x1b[s\x1b[3");
  s.tree.File("two.ans", "1mX\x1b[uY");
  s.Open("{Esc}{snap two.bin}{Esc}");
  s.viewer->ViewFile("one.ans");
  s.viewer->ViewFile("two.ans");
  const auto snap = s.Snap("two.bin");
  ASSERT_EQ(snap.size(), 32768u);
  EXPECT_EQ(SnapCell(snap, 1, 1), (TextCell{'X', 0x04}));
  EXPECT_EQ(SnapCell(snap, 9, 5), (TextCell{'Y', 0x04}));
}

TEST(View, BellSoundsTheSpeakerWhileDrawing) {
  Session s;
  s.tree.File("bell.ans", "ding\a!\a\r\n");
  s.Open("{Esc}");
  const uint64_t before = s.host->NowUs();
  s.viewer->ViewFile("bell.ans");
  // Drawing did not wait for the bell: it sounds on and ends by itself.
  EXPECT_LT(s.host->NowUs() - before, 75000u);
  EXPECT_EQ(s.m->pit.divisor2(), 1193181 / 2000);
  EXPECT_EQ(s.m->pit.SpeakerHz(), 1193182u / 596u);
  s.host->SleepMs(200);
  EXPECT_EQ(s.m->pit.SpeakerHz(), 0u);
}

// --- Menu ------------------------------------------------------------------

TEST(Menu, WindowRowsShowEntriesInTheirColours) {
  Session s;
  std::string sauce = "SAUCE00" + std::string("Night Bloom") + std::string(24, ' ') + "ember" + std::string(15, ' ');
  sauce += std::string(128 - sauce.size(), '\0');
  s.tree.File("start/T.ANS", "art\x1a" + sauce);
  s.tree.Dir("start/sub");
  s.Open("{Down}{Down}{snap m.bin}", "start");
  s.viewer->Start("viewer");
  s.viewer->BuildFileList();
  EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->SelectionMenu(); }));
  const auto snap = s.Snap("m.bin");
  ASSERT_EQ(snap.size(), 32768u);
  // Rows 18 on: .., sub, T.ANS (highlighted), A:, B:, C:.
  EXPECT_EQ(SnapCell(snap, 4, 18), (TextCell{'.', 0x08}));
  EXPECT_EQ(SnapCell(snap, 19, 18), (TextCell{'D', 0x08}));
  EXPECT_EQ(SnapCell(snap, 4, 20), (TextCell{'T', 0x4F}));
  EXPECT_EQ(SnapCell(snap, 3, 20), (TextCell{' ', 0x4F}));
  EXPECT_EQ(SnapCell(snap, 78, 20), (TextCell{' ', 0x4F}));
  EXPECT_EQ(SnapCell(snap, 19, 20), (TextCell{'N', 0x4F}));
  EXPECT_EQ(SnapCell(snap, 58, 20), (TextCell{'e', 0x4F}));
  EXPECT_EQ(SnapCell(snap, 19, 21), (TextCell{'D', 0x08}));
  EXPECT_EQ(SnapCell(snap, 4, 23), (TextCell{'C', 0x08}));
  // The frame around the window stays.
  EXPECT_EQ(SnapCell(snap, 2, 20).ch, 186);
  EXPECT_EQ(SnapCell(snap, 79, 20).ch, 186);
}

TEST(Menu, ProbesOnlyTheEntriesThatComeIntoTheWindow) {
  Session s;
  for (int i = 0; i < 12; ++i) s.tree.File("start/f" + std::to_string(10 + i) + ".ans", std::string(200, 'x'));
  s.Open("{PgDn}", "start");
  s.viewer->Start("viewer");
  s.viewer->BuildFileList();
  EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->SelectionMenu(); }));
  const auto& e = s.viewer->list().entries();
  // Entries 0 to 5 were drawn first, then 6 to 11 after PgDn; 12 never.
  for (size_t i = 1; i < 12; ++i) EXPECT_TRUE(e[i].probed) << i;
  EXPECT_FALSE(e[12].probed);
}

TEST(Menu, EnterOnADirectoryRebuildsTheListAtItsStart) {
  Session s;
  s.tree.File("start/sub/inner.ans");
  s.tree.File("start/a.ans");
  s.Open("{Down}{Enter}", "start");
  s.viewer->Start("viewer");
  s.viewer->BuildFileList();
  ASSERT_EQ(s.Names(), (std::vector<std::string>{"..", "sub", "a.ans", "A:", "B:", "C:"}));
  EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->SelectionMenu(); }));
  EXPECT_EQ(s.fs->Current(), (Location{'C', {"start", "sub"}}));
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"..", "inner.ans", "A:", "B:", "C:"}));
  EXPECT_EQ(s.viewer->state().selected, 0);
  EXPECT_EQ(s.viewer->state().topIndex, 0);
}

TEST(Menu, TheFolderListedIsInTheStatusInsideArchivesToo) {
  Session s;
  s.tree.File("start/sub/x.ans");
  s.tree.File("start/P.ZIP", testing::WriteArchive({{"ART/IN.NFO", "in"}}));
  // .., P.ZIP, sub: into sub and back, then into P.ZIP and its ART.
  s.Open("{Down}{Down}{Enter}{Enter}{Down}{Enter}{Down}{Enter}", "start");
  s.viewer->Start("viewer");
  s.viewer->BuildFileList();
  EXPECT_EQ(s.m->status.folder, s.tree.Path("start"));
  EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->SelectionMenu(); }));
  EXPECT_EQ(s.m->status.folder, s.tree.Path("start/P.ZIP/ART"));
  // The highlighted entry stays the title on its own.
  EXPECT_EQ(s.m->status.title, "..");
}

TEST(Menu, ThePieceInTheStatusIsTheArtHighlightedOrOnView) {
  Session s;
  s.tree.File("start/x.ans", "x");
  s.tree.File("start/t.rad", "");
  s.tree.File("start/sub/y.ans");
  s.tree.File("start/P.ZIP", testing::WriteArchive({{"ART/IN.NFO", "in"}}));
  s.Open("", "start");
  s.viewer->Start("viewer");
  const Location start = s.fs->Current();
  struct Case {
    const char* folder;  // entered from the start
    const char* entry;   // highlighted there
    std::string piece;
  } cases[] = {
      {"", "x.ans", s.tree.Path("start/x.ans")},
      {"", "t.rad", ""},
      {"", "sub", ""},
      {"", "P.ZIP", ""},
      {"", "..", ""},
      {"P.ZIP/ART", "IN.NFO", s.tree.Path("start/P.ZIP/ART/IN.NFO")},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(s.fs->ChangeTo(start));
    ASSERT_TRUE(s.fs->ChangeDirectory(c.folder)) << c.folder;
    s.viewer->BuildFileList();
    const auto names = s.Names();
    const auto at = std::find(names.begin(), names.end(), c.entry);
    ASSERT_NE(at, names.end()) << c.entry;
    s.viewer->state().topIndex = 0;
    s.viewer->state().selected = int(at - names.begin());
    EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->SelectionMenu(); }));
    EXPECT_EQ(s.m->status.piece, c.piece) << c.entry;
  }
  // On view, and gone with the end screen.
  ASSERT_TRUE(s.fs->ChangeTo(start));
  EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->ViewFile("sub/y.ans"); }));
  EXPECT_EQ(s.m->status.piece, s.tree.Path("start/sub/y.ans"));
  EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->Leave(); }));
  EXPECT_EQ(s.m->status.piece, "");
}

TEST(Menu, FailingDriveGoesBackToTheStartDirectory) {
  Session s;
  s.tree.File("start/sub/inner.ans");
  // Into sub, then End (C:), Up twice (A:), Enter: A: does not exist here.
  s.Open("{Down}{Enter}{End}{Up}{Up}{Enter}", "start");
  s.viewer->Start("viewer");
  s.viewer->BuildFileList();
  EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->SelectionMenu(); }));
  EXPECT_EQ(s.fs->Current(), s.viewer->state().startDir);
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"..", "sub", "A:", "B:", "C:"}));
}

TEST(Menu, CurrentDrivesEntryStaysInItsDirectory) {
  Session s;
  s.tree.File("start/sub/inner.ans");
  s.Open("{Down}{Enter}{End}{Enter}", "start");
  s.viewer->Start("viewer");
  s.viewer->BuildFileList();
  EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->SelectionMenu(); }));
  EXPECT_EQ(s.fs->Current(), (Location{'C', {"start", "sub"}}));
}

TEST(Menu, ChoosingAFileOrLeaving) {
  Session s;
  s.tree.File("start/a.ans");
  s.Open("{Down}{Enter}{Esc}", "start");
  s.viewer->Start("viewer");
  s.viewer->BuildFileList();
  EXPECT_EQ(s.viewer->SelectionMenu(), std::optional<std::string>("a.ans"));
  // The menu keeps its highlight for the next call.
  EXPECT_EQ(s.viewer->state().selected, 1);
  EXPECT_EQ(s.viewer->SelectionMenu(), std::nullopt);
}

// --- Arguments --------------------------------------------------------------

TEST(Arguments, OneFileIsShownDirectly) {
  for (const char* arg : {"HELLO.ANS", ".hidden.ans", "art/deep.nfo", "H*.ANS", "a long name of a file.ans"}) {
    Session s;
    s.tree.File("HELLO.ANS", "hi");
    s.tree.File("other.ans", "no");
    s.tree.File(".hidden.ans", "hi");
    s.tree.File("art/deep.nfo", "hi");
    s.tree.File("a long name of a file.ans", "hi");
    s.Open("{snap v.bin}{Esc}");
    s.viewer->Start("viewer");
    EXPECT_TRUE(s.viewer->HandleArgument(arg)) << arg;
    const auto snap = s.Snap("v.bin");
    ASSERT_EQ(snap.size(), 32768u) << arg;
    EXPECT_EQ(SnapCell(snap, 1, 1), (TextCell{'h', 0x07})) << arg;
    // Left as at the start: the text mode with its cursor and palette.
    EXPECT_FALSE(s.m->vga.cursorOff()) << arg;
    EXPECT_EQ(s.m->vga.dac[5], (DacEntry{42, 0, 42})) << arg;
  }
}

TEST(Arguments, AFolderNamedWithoutItsSlashOpensWhenNoFileMatches) {
  struct {
    const char* arg;
    bool fileBeside;  // start/art.ans, which "art" (art.*) matches
    Location where;
  } cases[] = {
      {"art", false, {'C', {"start", "art"}}},
      {"start/art", false, {'C', {"start", "art"}}},
      {"art", true, {'C', {"start"}}},
      {"nothing", false, {'C', {"start"}}},
  };
  for (const auto& c : cases) {
    Session s;
    s.tree.File("start/art/one.nfo");
    if (c.fileBeside) s.tree.File("start/art.ans");
    s.Open("", std::string(c.arg).starts_with("start/") ? "" : "start");
    s.viewer->Start("viewer");
    EXPECT_FALSE(s.viewer->HandleArgument(c.arg)) << c.arg;
    EXPECT_EQ(s.fs->Current(), c.where) << c.arg << (c.fileBeside ? " beside art.ans" : "");
  }
}

TEST(Arguments, PatternsAndDirectories) {
  struct {
    const char* arg;
    Location where;
    std::vector<std::string> names;
  } cases[] = {
      // Several matches: nothing changes, the list is the usual one.
      {"*.ANS", {'C', {"start"}}, {"..", "art", "d.ans", "x.ans", "y.ans", "A:", "B:", "C:"}},
      {"art/*.*", {'C', {"start", "art"}}, {"..", "one.nfo", "two.nfo", "A:", "B:", "C:"}},
      {"art/", {'C', {"start", "art"}}, {"..", "one.nfo", "two.nfo", "A:", "B:", "C:"}},
      // A directory part that cannot be entered: the start directory, whose
      // directory pass takes the pattern.
      {"NOWHERE/*.ANS", {'C', {"start"}}, {"d.ans", "x.ans", "y.ans", "A:", "B:", "C:"}},
  };
  for (const auto& c : cases) {
    Session s;
    s.tree.File("start/x.ans");
    s.tree.File("start/y.ans");
    s.tree.Dir("start/d.ans");
    s.tree.File("start/art/one.nfo");
    s.tree.File("start/art/two.nfo");
    s.Open("", "start");
    s.viewer->Start("viewer");
    EXPECT_FALSE(s.viewer->HandleArgument(c.arg)) << c.arg;
    s.viewer->BuildFileList();
    EXPECT_EQ(s.fs->Current(), c.where) << c.arg;
    EXPECT_EQ(s.Names(), c.names) << c.arg;
  }
}

// --- Whole runs ---------------------------------------------------------------

TEST(Program, EscInTheFirstMenuEndsThroughTheEndScreen) {
  Session s;
  s.tree.File("start/a.ans");
  s.Open("{snap logo.bin}{Esc}{snap end.bin}{Enter}", "start");
  EXPECT_EQ(s.viewer->Run({}, "viewer"), 0);
  const auto logo = s.Snap("logo.bin");
  const auto end = s.Snap("end.bin");
  ASSERT_EQ(logo.size(), 32768u);
  ASSERT_EQ(end.size(), 32768u);
  EXPECT_EQ(SnapCell(logo, 4, 19), (TextCell{'a', 0x08}));
  EXPECT_EQ(SnapCell(logo, 1, 17).ch, 214);
  EXPECT_EQ(SnapCell(end, 30, 17), (TextCell{'h', 0x04}));
  // Back as it was: text mode, default palette and font, cursor on, start.
  EXPECT_EQ(s.m->vga.dac, DefaultPalette());
  EXPECT_FALSE(s.m->vga.cursorOff());
  EXPECT_EQ(s.m->vga.displayStart(), 0);
  EXPECT_EQ(s.fs->Current(), (Location{'C', {"start"}}));
}

TEST(Program, ViewingAFileReturnsToTheSameEntryInViewerColours) {
  Session s;
  s.tree.File("start/a.ans", "A");
  s.tree.File("start/b.ans", "B");
  s.Open("{Down}{Down}{Enter}{Esc}{snap back.bin}{Esc}{Enter}", "start");
  EXPECT_EQ(s.viewer->Run({}, "viewer"), 0);
  const auto back = s.Snap("back.bin");
  ASSERT_EQ(back.size(), 32768u);
  EXPECT_EQ(SnapCell(back, 4, 20), (TextCell{'b', 0x4F}));
  EXPECT_EQ(s.viewer->state().selected, 2);
}

TEST(Program, CtrlBreakEndsAt255WithoutLeaving) {
  Session s;
  s.Open("{Ctrl-Break}");
  try {
    s.viewer->Run({}, "viewer");
    ADD_FAILURE() << "the run did not end";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 255);
  }
  // No leaving steps: the viewer's colours and the hidden cursor stay.
  EXPECT_EQ(s.m->vga.dac[5], (DacEntry{62, 36, 9}));
  EXPECT_TRUE(s.m->vga.cursorOff());
}

TEST(Program, StartSetsViewerColoursAndScrollsTheLogoIn) {
  Session s;
  s.Open("{snap first.bin}");
  bool ended = s.UntilKeysEnd([&] { s.viewer->Run({}, "../build/bin/viewer"); });
  EXPECT_TRUE(ended);
  EXPECT_EQ(s.m->vga.dac[2], (DacEntry{50, 0, 0}));
  EXPECT_EQ(s.m->vga.dac[4], (DacEntry{34, 0, 0}));
  EXPECT_EQ(s.m->vga.dac[5], (DacEntry{62, 36, 9}));
  EXPECT_EQ(s.m->vga.displayStart(), 0);
  EXPECT_EQ(s.viewer->savedVideoMode(), 3);
}

// --- Music ------------------------------------------------------------------

// Counts the notes switched on at the OPL2 (key-on bit of registers B0-B8).
struct KeyOnCounter : OplSink {
  void OplWrite(uint8_t reg, uint8_t value) override {
    if (reg >= 0xB0 && reg <= 0xB8 && (value & 0x20)) ++keyOns;
  }
  int keyOns = 0;
};

TEST(Music, NoticeTimerAndSilence) {
  const char* source = std::getenv("ZL_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  for (const std::string name : {"good.rad", "bad.rad"}) {
    Session s;
    std::ifstream tune(std::string(source) + "/demo/MUSIC/ORBIT.RAD", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(tune)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    s.tree.File("good.rad", bytes);
    s.tree.File("bad.rad", "this is no module");
    s.Open("{wait 1000}{snap n.bin}x");
    KeyOnCounter chip;
    s.m->opl.Attach(&chip);
    s.viewer->PlayMusicFile(name);
    const auto notice = s.Snap("n.bin");
    ASSERT_EQ(notice.size(), 32768u);
    EXPECT_EQ(SnapCell(notice, 9, 1), (TextCell{'p', 4})) << name;
    EXPECT_EQ(SnapCell(notice, 6, 2), (TextCell{'h', 4})) << name;
    EXPECT_EQ(SnapCell(notice, 28, 1), (TextCell{0, 0})) << name;
    // The timer is back at its normal rate.
    EXPECT_EQ(s.m->pit.Counter0RateHz(), 18u) << name;
    if (name == "good.rad") {
      EXPECT_GT(chip.keyOns, 0) << name;
    } else {
      EXPECT_EQ(chip.keyOns, 0) << name;
    }
  }
}


// --- Archives ---------------------------------------------------------------

std::string RowText(const std::vector<uint8_t>& snap, int row) {
  std::string out;
  for (int c = 1; c <= 80; ++c) out.push_back(char(SnapCell(snap, c, row).ch));
  return out;
}

std::string DemoTune() {
  std::ifstream tune(std::string(std::getenv("ZL_SOURCE_DIR")) + "/demo/MUSIC/ORBIT.RAD", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(tune)), std::istreambuf_iterator<char>());
}

// A folder with a ZIP pack (a tune, an NFO, a locked entry) and, inside a
// tar.gz, another ZIP.
void WritePacks(const TempTree& tree) {
  using testing::WriteArchive;
  tree.File("start/A.ANS", "a");
  tree.File("start/PACK.ZIP", WriteArchive({{"TUNE.RAD", DemoTune()}, {"INFO.NFO", "inside the pack"}}));
  tree.File("start/LOCKED.ZIP",
            WriteArchive({{"SECRET.NFO", "hidden"}, {"SECRET.RAD", DemoTune()}},
                         {"zip", "", "zip:encryption=zipcrypt", "pw"}));
  tree.File("start/OUTER.TGZ", WriteArchive({{"INNER.ZIP", WriteArchive({{"DEEP.NFO", "deep"}})}}, {"pax", "gzip"}));
  static const std::string bomb = WriteArchive({{"Z.NFO", std::string(4 << 20, '\0')}}, {"ustar", "xz"});
  tree.File("start/BOMB.TXZ", bomb);
}

TEST(Archives, BrowsedInTheMenuAndLeftByDotDotWithTheArchiveHighlighted) {
  Session s;
  WritePacks(s.tree);
  // .., BOMB.TXZ, LOCKED.ZIP, OUTER.TGZ, PACK.ZIP, A.ANS: into PACK.ZIP and
  // back; then two levels down into OUTER.TGZ/INNER.ZIP and back up.
  s.Open("{snap list.bin}{Down}{Down}{Down}{Down}{Enter}{snap in.bin}{Enter}{snap out.bin}"
         "{Up}{Enter}{Down}{Enter}{snap deep.bin}{Enter}{snap mid.bin}{Up}{Enter}",
         "start");
  s.viewer->Start("viewer");
  s.viewer->BuildFileList();
  EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->SelectionMenu(); }));
  const auto list = s.Snap("list.bin");
  ASSERT_EQ(list.size(), 32768u);
  EXPECT_EQ(RowText(list, 22).substr(2, 20), " PACK.ZIP       ZIP ");
  EXPECT_EQ(RowText(list, 20).substr(2, 20), " LOCKED.ZIP     ZIP ");
  EXPECT_EQ(RowText(list, 21).substr(2, 20), " OUTER.TGZ      TAR ");
  const auto in = s.Snap("in.bin");
  EXPECT_EQ(RowText(in, 18).substr(2, 20), " ..             DIR ");
  EXPECT_EQ(RowText(in, 19).substr(2, 20), " INFO.NFO           ");
  EXPECT_EQ(RowText(in, 20).substr(2, 20), " TUNE.RAD           ");
  // Out again: PACK.ZIP is highlighted where it was.
  const auto out = s.Snap("out.bin");
  EXPECT_EQ(SnapCell(out, 4, 22), (TextCell{'P', 0x4F}));
  const auto deep = s.Snap("deep.bin");
  EXPECT_EQ(RowText(deep, 19).substr(2, 20), " DEEP.NFO           ");
  const auto mid = s.Snap("mid.bin");
  EXPECT_EQ(SnapCell(mid, 4, 19), (TextCell{'I', 0x4F}));
  EXPECT_EQ(s.fs->Current(), (Location{'C', {"start"}}));
  EXPECT_EQ(s.viewer->state().selected, 3);
  // In a real folder, Enter on ".." still starts the list at its top.
  Session real;
  real.tree.File("start/sub/x.ans");
  real.tree.File("start/a.ans");
  real.Open("{Down}{Enter}{Enter}", "start");
  real.viewer->Start("viewer");
  real.viewer->BuildFileList();
  EXPECT_TRUE(real.UntilKeysEnd([&] { real.viewer->SelectionMenu(); }));
  EXPECT_EQ(real.viewer->state().selected, 0);
}

TEST(Archives, RefusedArchiveShowsANoticeAndTheListStays) {
  Session s;
  WritePacks(s.tree);
  s.Open("{Down}{Enter}{snap notice.bin}{Esc}{snap back.bin}", "start");
  s.viewer->Start("viewer");
  s.viewer->BuildFileList();
  EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->SelectionMenu(); }));
  const auto notice = s.Snap("notice.bin");
  ASSERT_EQ(notice.size(), 32768u);
  EXPECT_EQ(RowText(notice, 1).substr(0, 19), "BOMB.TXZ: refused: ");
  EXPECT_EQ(RowText(notice, 2), std::string(80, '\0'));
  EXPECT_EQ(SnapCell(s.Snap("back.bin"), 4, 19), (TextCell{'B', 0x4F}));
  EXPECT_EQ(s.fs->Current(), (Location{'C', {"start"}}));
}

TEST(Archives, ViewAndPlayFromInside) {
  Session s;
  WritePacks(s.tree);
  s.Open("{snap view.bin}{Esc}{snap locked.bin}{Esc}{wait 1000}{snap silent.bin}x{wait 1000}x", "start");
  KeyOnCounter chip;
  s.m->opl.Attach(&chip);
  ASSERT_TRUE(s.fs->ChangeDirectory("PACK.ZIP"));
  s.viewer->ViewFile("INFO.NFO");
  EXPECT_EQ(RowText(s.Snap("view.bin"), 1).substr(0, 15), "inside the pack");
  ASSERT_TRUE(s.fs->ChangeDirectory("../LOCKED.ZIP"));
  s.viewer->ViewFile("SECRET.NFO");
  EXPECT_EQ(RowText(s.Snap("locked.bin"), 1).substr(0, 22), "SECRET.NFO: encrypted:");
  // A locked tune: the music notice, why nothing plays under it, silence.
  s.viewer->PlayMusicFile("SECRET.RAD");
  const auto silent = s.Snap("silent.bin");
  EXPECT_EQ(SnapCell(silent, 9, 1), (TextCell{'p', 4}));
  EXPECT_EQ(RowText(silent, 4).substr(0, 22), "SECRET.RAD: encrypted:");
  EXPECT_EQ(chip.keyOns, 0);
  ASSERT_TRUE(s.fs->ChangeDirectory("../PACK.ZIP"));
  s.viewer->PlayMusicFile("TUNE.RAD");
  EXPECT_GT(chip.keyOns, 0);
  EXPECT_EQ(s.m->pit.Counter0RateHz(), 18u);
}

TEST(Archives, CommandLinePaths) {
  struct {
    const char* arg;
    bool ended;          // one entry was shown and the program ends
    const char* row1;    // what the shown page begins with
    Location where;      // else where the list starts
  } cases[] = {
      {"PACK.ZIP", false, "", {'C', {"start", "PACK.ZIP"}}},
      {"PACK.ZIP/INFO.NFO", true, "inside the pack", {}},
      {"OUTER.TGZ/INNER.ZIP/DEEP.NFO", true, "deep", {}},
      {"OUTER.TGZ/INNER.ZIP", false, "", {'C', {"start", "OUTER.TGZ", "INNER.ZIP"}}},
      {"PACK.ZIP/*.NFO", true, "inside the pack", {}},
      {"BOMB.TXZ", true, "BOMB.TXZ: refused", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    Session s;
    WritePacks(s.tree);
    s.Open("{snap v.bin}{Esc}", "start");
    s.viewer->Start("viewer");
    EXPECT_EQ(s.viewer->HandleArgument(c.arg), c.ended);
    if (c.ended) {
      EXPECT_EQ(RowText(s.Snap("v.bin"), 1).substr(0, strlen(c.row1)), c.row1);
    } else {
      EXPECT_EQ(s.fs->Current(), c.where);
    }
  }
}

TEST(Archives, DamagedEntryShowsANoticeAndARefusedArgumentEndsWithOne) {
  Session s;
  WritePacks(s.tree);
  std::string damaged = testing::WriteArchive({{"BAD.NFO", "bytes whose check fails"}}, {"zip", "", "zip:compression=store"});
  damaged[damaged.find("whose")] = 'W';
  s.tree.File("start/DAMAGED.ZIP", damaged);
  s.Open("{snap v.bin}{Esc}", "start");
  s.viewer->Start("viewer");
  EXPECT_TRUE(s.viewer->HandleArgument("DAMAGED.ZIP/BAD.NFO"));
  EXPECT_EQ(RowText(s.Snap("v.bin"), 1).substr(0, 29), "BAD.NFO: damaged: ZIP bad CRC");
  EXPECT_EQ(RowText(s.Snap("v.bin"), 2), std::string(80, '\0'));
  Session refused;
  WritePacks(refused.tree);
  refused.Open("{Esc}", "start");
  EXPECT_EQ(refused.viewer->Run({"BOMB.TXZ"}, "viewer BOMB.TXZ"), 1);
}

// --- Around the program: the SAUCE panel, modem speed, clicks, the title -----

// The text of a snapped row's columns from..to.
std::string SnapText(const std::vector<uint8_t>& snap, int row, int from = 1, int to = 80) {
  std::string out;
  for (int c = from; c <= to; ++c) out.push_back(char(SnapCell(snap, c, row).ch));
  return out;
}

bool SnapShows(const std::vector<uint8_t>& snap, const std::string& text, int firstRow = 1, int rows = 25) {
  for (int r = firstRow; r < firstRow + rows; ++r)
    if (SnapText(snap, r).find(text) != std::string::npos) return true;
  return false;
}

TEST(SaucePanel, ShowsTheRecordAndPutsThePageBack) {
  using testing::SauceFields;
  SauceFields full;
  full.title = "night bloom";
  full.author = "ember";
  full.group = "zephyrlancers";
  full.date = "19961024";
  full.fileSize = 5;
  full.tinfo2 = 40;
  full.flags = 0x01 | 0x04;  // iCE, nine-pixel letters
  full.fontName = "IBM VGA";
  SauceFields noted = full;
  noted.title = "with notes";
  noted.comments = {"first comment line", "second comment line"};
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> shown;  // texts the panel holds
  } cases[] = {
      {"FULL.ANS", "full\x1a" + full.Bytes(),
       {"FULL.ANS", "night bloom", "ember", "zephyrlancers", "1996-10-24", "5 bytes", "character, ANSI", "80 x 40",
        "yes (bright backgrounds", "9 pixels", "IBM VGA"}},
      {"NOTES.ANS", "notes\x1a" + noted.Bytes(), {"with notes", "2 lines", "first comment line", "second comment line"}},
      {"PLAIN.ANS", "plain text, no record", {"PLAIN.ANS", "no SAUCE record"}},
  };
  for (const Case& c : cases) {
    Session s;
    s.tree.File(std::string("start/") + c.name, c.bytes);
    // In the list (the file is the first entry after ..), then in the view.
    s.Open("{Down}{snap l1.bin}{Tab}{snap l2.bin}x{snap l3.bin}{Enter}{snap v1.bin}{Tab}{snap v2.bin}{Down}"
           "{snap v3.bin}",
           "start");
    EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->Run({}, "viewer"); })) << c.name;
    const auto l1 = s.Snap("l1.bin"), l2 = s.Snap("l2.bin"), l3 = s.Snap("l3.bin");
    const auto v1 = s.Snap("v1.bin"), v2 = s.Snap("v2.bin"), v3 = s.Snap("v3.bin");
    for (const auto& t : c.shown) {
      EXPECT_TRUE(SnapShows(l2, t)) << c.name << ": " << t;
      EXPECT_TRUE(SnapShows(v2, t)) << c.name << ": " << t;
    }
    EXPECT_FALSE(SnapShows(l1, "letter spacing") || SnapShows(l1, "no SAUCE record")) << c.name;
    // Closed by a key the menu and the view would have taken (x, Down):
    // the page is back exactly and the key went no further.
    EXPECT_EQ(l3, l1) << c.name;
    EXPECT_EQ(v3, v1) << c.name;
  }
}

TEST(SaucePanel, ControlBytesAreGlyphsInTheListAndThePanel) {
  using testing::SauceFields;
  SauceFields odd;
  odd.title = "L\nC\rB\bG\aE\x1a" "end";
  odd.author = "by\n\r\b\a";
  Session s;
  s.tree.File("start/ODD.ANS", "odd\x1a" + odd.Bytes());
  // The record alone: the list takes no record from it, nor does the panel.
  s.tree.File("start/ONLY.ANS", odd.Bytes());
  s.Open("{snap l.bin}{Down}{Tab}{snap p1.bin}x{Down}{Tab}{snap p2.bin}x", "start");
  EXPECT_TRUE(s.UntilKeysEnd([&] { s.viewer->Run({}, "viewer"); }));
  const auto list = s.Snap("l.bin");
  // Row 19 holds ODD.ANS: its title from column 19 and author from column
  // 58, byte for byte; the rows around it and the frame are untouched.
  EXPECT_EQ(SnapText(list, 19, 19, 31), odd.title);
  EXPECT_EQ(SnapText(list, 19, 58, 63), odd.author);
  EXPECT_EQ(SnapText(list, 20, 3, 78), " ONLY.ANS" + std::string(67, ' '));
  EXPECT_EQ(SnapText(list, 18, 3, 78), " ..             DIR" + std::string(57, ' '));
  EXPECT_EQ(SnapText(list, 19, 1, 2), SnapText(list, 20, 1, 2));
  EXPECT_EQ(SnapText(list, 19, 79, 80), SnapText(list, 20, 79, 80));
  EXPECT_TRUE(SnapShows(s.Snap("p1.bin"), odd.title));
  EXPECT_TRUE(SnapShows(s.Snap("p2.bin"), "no SAUCE record"));
}

TEST(SaucePanel, FolderEntriesHaveNone) {
  Session s;
  s.tree.Dir("start/SUB");
  s.Open("{Down}{Tab}{snap p.bin}x", "start");
  s.UntilKeysEnd([&] { s.viewer->Run({}, "viewer"); });
  EXPECT_TRUE(SnapShows(s.Snap("p.bin"), "a folder or drive: no SAUCE record"));
}

// A host for the paced drawing: each retrace wait is a frame of virtual
// time, a key comes when the clock has passed `keyAt`, and a wait for a key
// with none queued ends the run (the drawing is over by then).
class PacedHost : public VirtualHost {
 public:
  uint64_t NowUs() override { return now_; }
  void SleepMs(uint32_t ms) override { now_ += uint64_t(ms) * 1000; }
  bool RetraceActive() override { return false; }
  void WaitRetrace(bool active) override {
    if (active) now_ = FrameStartUs(FrameAtUs(now_) + 1);
  }
  void PollInput() override {
    if (keyAt && now_ >= *keyAt) {
      m->keyboard.Push(KeyWord{'x', 0x2D});
      keyAt.reset();
    }
  }
  void WaitForKey() override {
    PollInput();
    if (m->keyboard.Empty()) throw ProgramExit{3, "drawn"};
  }
  Machine* m = nullptr;
  std::optional<uint64_t> keyAt;

 private:
  uint64_t now_ = 0;
};

struct PacedRun {
  uint64_t endUs;
  uint16_t view;
  std::vector<uint8_t> page;
};

PacedRun DrawAt(int baud, const std::string& bytes, std::optional<uint64_t> keyAt) {
  TempTree tree;
  tree.File("B.ANS", bytes);
  PacedHost host;
  Machine m(host);
  host.m = &m;
  host.keyAt = keyAt;
  PosixFileSystem fs({tree.root().string()}, tree.root().string());
  Viewer v(m, fs);
  v.SetBaud(baud);
  try {
    v.ViewFile("B.ANS");
  } catch (const ProgramExit&) {
  }
  return {host.NowUs(), v.viewPosition(), std::vector<uint8_t>(m.page.bytes().begin(), m.page.bytes().end())};
}

TEST(Baud, DrawsAtTheModemsSpeedAndAKeyFinishesIt) {
  // 80 lines of 47 letters, a space and CR LF: 4000 bytes.
  std::string file;
  for (int i = 0; i < 80; ++i) file += std::string(47, char('A' + i % 26)) + " \r\n";
  ASSERT_EQ(file.size(), 4000u);
  const PacedRun atOnce = DrawAt(0, file, std::nullopt);
  EXPECT_EQ(atOnce.endUs, 0u);

  // 40000 bits at 2400 a second: 16.67 s, to the frame (and the frame that
  // puts the view where paging starts).
  constexpr uint64_t kTwoFrames = 29'000;
  const PacedRun modem = DrawAt(2400, file, std::nullopt);
  EXPECT_GE(modem.endUs, 16'666'000u);
  EXPECT_LE(modem.endUs, 16'666'000u + kTwoFrames);
  EXPECT_EQ(modem.page, atOnce.page);
  EXPECT_EQ(modem.view, (80 - 25) * 16);  // it followed the drawing down

  const PacedRun fast = DrawAt(38400, file, std::nullopt);
  EXPECT_GE(fast.endUs, 1'041'000u);
  EXPECT_LE(fast.endUs, 1'042'000u + kTwoFrames);

  // A key at 5 s: the rest at once, the page the same.
  const PacedRun cut = DrawAt(2400, file, 5'000'000u);
  EXPECT_GE(cut.endUs, 5'000'000u);
  EXPECT_LE(cut.endUs, 5'000'000u + kTwoFrames);
  EXPECT_EQ(cut.page, atOnce.page);
  // The view stays where the drawing had got to (24 lines by 5 s, row 26
  // begun: at most one row down), not moved on to the end.
  EXPECT_LE(cut.view, 16);
}

TEST(Baud, AKeyScriptsWaitsLetTheDrawingGoOnHeadless) {
  // 1000 words "AAA ", 4000 bytes on 50 rows. A real clock draws k bytes
  // by k * 10 / baud seconds; so does the virtual one while the script
  // waits, to the frame (about 3.4 bytes at 2400 bit/s) and the word; a key
  // later, the rest comes at once.
  std::string file;
  for (int i = 0; i < 1000; ++i) file += "AAA ";
  Session s;
  s.tree.File("start/A.ANS", file);
  s.Open("{wait 1000}{snap one.bin}{wait 7000}{snap eight.bin}x{snap all.bin}", "start");
  s.viewer->SetBaud(2400);
  s.viewer->Start("viewer");
  s.UntilKeysEnd([&] { s.viewer->ViewFile("A.ANS"); });
  auto letters = [](int bytes) { return bytes / 4 * 3; };
  for (const auto& [snap, bytes] : {std::pair{"one.bin", 240}, {"eight.bin", 1920}, {"all.bin", 4000}}) {
    const auto page = s.Snap(snap);
    int drawn = 0;
    for (size_t i = 0; i < page.size(); i += 2) drawn += page[i] == 'A';
    EXPECT_GE(drawn, letters(bytes - 8)) << snap;
    EXPECT_LE(drawn, letters(std::min(bytes + 8, 4000))) << snap;
  }
}

TEST(Baud, TheKeyStepsTheSpeedAndDrawsAgain) {
  Session s;
  s.tree.File("start/A.ANS", "abc");
  s.Open("{Down}{Enter}b{snap one.bin}b{snap two.bin}b", "start");
  s.UntilKeysEnd([&] { s.viewer->Run({}, "viewer"); });
  EXPECT_EQ(s.viewer->baud(), 38400);
  EXPECT_EQ(SnapText(s.Snap("one.bin"), 1, 1, 3), "abc");
  EXPECT_EQ(s.Snap("two.bin"), s.Snap("one.bin"));
  EXPECT_EQ(s.m->status.title, "A.ANS (38400 bit/s)");
}

TEST(Menu, ClicksStandForMovesAndEnter) {
  Session s;
  for (const char* n : {"a.ans", "b.ans", "c.ans", "d.ans"}) s.tree.File(std::string("start/") + n);
  s.Open("", "start");
  s.viewer->Start("viewer");
  s.viewer->BuildFileList();  // .., a, b, c, d and the drives
  s.viewer->state().selected = 1;
  struct Case {
    const char* name;
    MouseClick click;
    bool queued;                   // a key already waiting
    std::vector<uint16_t> keys;    // the key words the click stands for
  } cases[] = {
      {"down two", {5, 21, 1}, false, {0x5000, 0x5000}},
      {"up one", {40, 18, 1}, false, {0x4800}},
      {"on the highlight", {3, 19, 1}, false, {}},
      {"double click", {78, 19, 2}, false, {0x1C0D}},
      {"double click further down", {10, 20, 2}, false, {0x5000, 0x1C0D}},
      {"keys still queued: only Enter", {10, 22, 2}, true, {0x0001, 0x1C0D}},
      {"keys still queued: a single click waits", {10, 22, 1}, true, {0x0001}},
      {"on the frame", {2, 20, 1}, false, {}},
      {"above the list", {10, 17, 1}, false, {}},
  };
  for (const Case& c : cases) {
    s.m->keyboard.Flush();
    if (c.queued) s.m->keyboard.Push(KeyWord::FromWord(0x0001));
    s.viewer->MenuClick(c.click);
    std::vector<uint16_t> got;
    while (!s.m->keyboard.Empty()) got.push_back(s.m->keyboard.Pop().word());
    EXPECT_EQ(got, c.keys) << c.name;
  }
}

TEST(Menu, TheHighlightedEntrysWholeNameIsTheTitle) {
  Session s;
  s.tree.File("start/a_very_long_name_1.ans");
  s.tree.File("start/a_very_long_name_2.rad");
  s.Open("{Down}{Down}{snap m.bin}", "start");
  s.UntilKeysEnd([&] { s.viewer->Run({}, "viewer"); });
  EXPECT_EQ(s.m->status.title, "a_very_long_name_2.rad");
  const auto m = s.Snap("m.bin");
  EXPECT_EQ(SnapText(m, 19, 4, 15), "a_very_~.ans");
  EXPECT_EQ(SnapText(m, 20, 4, 15), "a_very_~.rad");
  EXPECT_EQ(s.m->status.keys.front().keys, "Up, Down");
}

// --- Tracker modules and captures -------------------------------------------

std::vector<uint8_t> TitledMod(const std::string& title, const std::string& message) {
  music::ModSong song;
  song.title = title;
  song.samples.push_back({message, std::vector<int8_t>(64, 40), 64, 0, 64});
  song.orders = {0};
  song.patterns.resize(1);
  song.patterns[0][0][0] = {music::ModPeriod(12), 1, 0, 0};
  return music::WriteMod(song);
}

TEST(StreamMusic, ListedWithTitlesAndPlayedWithTheMessageOnTab) {
  Session s;
  const std::vector<uint8_t> mod = TitledMod("Night Run", "greets to all");
  s.tree.File("start/B.MOD", std::string(mod.begin(), mod.end()));
  music::VgmOptions tags;
  tags.title = "Cold Start";
  tags.author = "zl";
  const auto vgm = music::WriteVgm({{0, 0xB0, 0x20}, {4410, 0xB0, 0x00}}, 44100, tags);
  s.tree.File("start/A.VGM", std::string(vgm.begin(), vgm.end()));
  s.tree.File("start/C.XM", "not a module at all");
  s.tree.File("start/T.RAD", "x");
  s.Open("{snap play.bin}{Tab}{snap message.bin}{Esc}{snap back.bin}x", "start");
  s.viewer->Start("viewer");
  s.viewer->BuildFileList();
  // Listed among the other files, by name.
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"..", "A.VGM", "B.MOD", "C.XM", "T.RAD", "A:", "B:", "C:"}));
  FileList list;
  ListState state;
  list.Build(*s.fs, state);
  for (size_t i = 1; i <= 4; ++i) list.Probe(i, *s.fs);
  EXPECT_EQ(list.Line(1).substr(16, 10), "Cold Start");
  EXPECT_EQ(list.Line(1).substr(55, 2), "zl");
  EXPECT_EQ(list.Line(2).substr(16, 9), "Night Run");
  EXPECT_EQ(list.Line(3).substr(16, 35), std::string(35, ' ')) << "a module the library refuses has no title";

  EXPECT_FALSE(s.UntilKeysEnd([&] { s.viewer->PlayStreamMusic("B.MOD"); })) << "x ended it";
  const auto play = s.Snap("play.bin");
  EXPECT_EQ(SnapCell(play, 9, 1), (TextCell{'p', 4}));  // the music screen
  EXPECT_EQ(RowText(play, 4).substr(0, 9), "Night Run");
  EXPECT_NE(RowText(play, 5).find("MOD"), std::string::npos) << RowText(play, 5);
  EXPECT_NE(RowText(s.Snap("message.bin"), 13).find("greets to all"), std::string::npos);
  EXPECT_EQ(s.Snap("back.bin"), play) << "the panel puts back what it covered";
  EXPECT_FALSE(s.m->stream.current()) << "the music is detached after the key";
}

TEST(StreamMusic, RefusedMusicSaysWhyAndPlaysNothing) {
  Session s;
  std::vector<uint8_t> opl3 = music::WriteVgm({{0, 0xB0, 0x20}}, 100);
  opl3[0x5C] = 0x10;  // an OPL3 clock beside the YM3812's
  s.tree.File("start/X.VGM", std::string(opl3.begin(), opl3.end()));
  s.Open("{snap why.bin}x", "start");
  s.viewer->Start("viewer");
  EXPECT_FALSE(s.UntilKeysEnd([&] { s.viewer->PlayStreamMusic("X.VGM"); }));
  EXPECT_NE(RowText(s.Snap("why.bin"), 4).find("X.VGM: made for YMF262 (OPL3)"), std::string::npos)
      << RowText(s.Snap("why.bin"), 4);
  EXPECT_FALSE(s.m->stream.current());
}

}  // namespace
}  // namespace zl::viewer
