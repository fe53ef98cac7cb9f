// The menu's highlight band and the form's field display, read from {snap}s
// of the text memory taken while the program waits for its next key.
#include <gtest/gtest.h>

#include <string>

#include "tests/apply/apply_runner.h"

namespace zl::apply_test {
namespace {

constexpr uint8_t kBand = 0x5A;  // foreground 10 on background 5

struct Band {
  int row, column;
};

// Keys from the start, where the band ends, and the keys that then leave.
struct MenuCase {
  std::string keys;
  Band band;
};

std::string ExitFrom(Band b) {
  if (b.row == 25) return "{Enter}";
  if (b.column == 10) return "{Right}{Down}{Enter}";
  if (b.column == 32) return "{Down}{Enter}";
  return "{Left}{Down}{Enter}";
}

void ExpectBandAt(const Snap& s, Band b) {
  int count = 0;
  for (int row = 24; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (s.attr(column, row) != kBand) continue;
      ++count;
      EXPECT_EQ(row, b.row) << "band cell at column " << column << ", row " << row;
      EXPECT_TRUE(column >= b.column && column < b.column + 16) << "band cell at column " << column;
    }
  }
  EXPECT_EQ(count, 16);
  // The band colours cells; the labels under it stay as they are.
  EXPECT_EQ(s.text(10, 24, 16), "[   bbs site   ]");
  EXPECT_EQ(s.text(32, 24, 16), "[    artist    ]");
  EXPECT_EQ(s.text(54, 24, 16), "[     code     ]");
  EXPECT_EQ(s.text(32, 25, 16), "[   exit app   ]");
}

TEST(Menu, BandMovesBetweenItems) {
  const MenuCase cases[] = {
      {"", {24, 10}},
      {"{Right}", {24, 32}},
      {"{Left}", {24, 54}},                       // wraps: 44 columns to the right
      {"{Right}{Right}", {24, 54}},
      {"{Left}{Right}", {24, 10}},                // wraps back: 44 columns to the left
      {"{Right}{Left}", {24, 10}},
      {"{Left}{Left}", {24, 32}},
      {"{Right}{Down}", {25, 32}},                // artist <-> exit app by Up or Down
      {"{Right}{Up}", {25, 32}},
      {"{Right}{Down}{Up}", {24, 32}},
      {"{Right}{Down}{Down}", {24, 32}},
      {"{Right}{Down}{Left}{Right}", {25, 32}},   // Left and Right do nothing on exit app
      {"{Up}{Down}", {24, 10}},                   // nor Up and Down on bbs site and code
      {"{Left}{Up}{Down}", {24, 54}},
      {"M", {24, 32}},                            // M is Right's scan code, K Left's
      {"MK", {24, 10}},
      {"xyz{Esc}{Space}{F1}", {24, 10}},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE("keys: " + c.keys);
    TempDir dir;
    const auto snap = dir.path().parent_path() / "menu.snap";
    const RunResult r = RunApply(dir.path(), c.keys + "{snap " + snap.string() + "}" + ExitFrom(c.band));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectBandAt(ReadSnap(snap), c.band);
  }
}

TEST(Menu, ScreenRowsAroundTheBox) {
  TempDir dir;
  const auto snap = dir.path().parent_path() / "menu.snap";
  const RunResult r = RunApply(dir.path(), "{snap " + snap.string() + "}{Right}{Down}{Enter}");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Snap s = ReadSnap(snap);
  EXPECT_EQ(s.text(22, 21, 36), "which area do you wish to apply for?");
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(s.ch(column, 28), 0) << "row 28, column " << column;
    EXPECT_EQ(s.attr(column, 28), 0) << "row 28, column " << column;
  }
  for (int row : {24, 25}) {
    EXPECT_EQ(s.ch(4, row), ':');
    EXPECT_EQ(s.ch(75, row), ':');
  }
}

// The editor's colours as the form shows them, and the kind word in the
// file-name template.
TEST(FormDisplay, FieldColoursAndFileNameTemplate) {
  TempDir dir;
  const auto snap1 = dir.path().parent_path() / "1.snap";
  const auto snap2 = dir.path().parent_path() / "2.snap";
  const auto snap3 = dir.path().parent_path() / "3.snap";
  // Artist: handle "ab", real name "abc" and Backspace (still editing),
  // then abbreviation "ab" of 3 cells.
  const std::string keys = "{Right}{Enter}ab{Enter}{snap " + snap1.string() + "}abc{Backspace}{snap " +
                           snap2.string() + "}{Enter}ab{Enter}{snap " + snap3.string() + "}";
  const RunResult r = RunApply(dir.path(), keys);
  EXPECT_EQ(r.exitCode, 3);  // the script ends inside the form
  EXPECT_NE(r.err.find("key script ended"), std::string::npos) << r.err;

  const Snap s1 = ReadSnap(snap1);
  EXPECT_EQ(s1.text(17, 15, 2), "ab");
  EXPECT_EQ(s1.attr(17, 15), 0x05);  // typed colour
  EXPECT_EQ(s1.attr(18, 15), 0x05);
  for (int c = 19; c <= 40; ++c) {
    EXPECT_EQ(s1.ch(c, 15), '.');
    EXPECT_EQ(s1.attr(c, 15), 0x07) << "handle column " << c;  // left-over placeholders
  }
  for (int c = 17; c <= 40; ++c) EXPECT_EQ(s1.attr(c, 16), 0x0F) << "real name column " << c;  // active
  EXPECT_EQ(s1.text(20, 25, 10), "~art.zl]  ");
  EXPECT_EQ(s1.attr(21, 25), 0x0F);
  EXPECT_EQ(s1.attr(27, 25), 0x08);

  const Snap s2 = ReadSnap(snap2);
  EXPECT_EQ(s2.text(17, 16, 3), "ab.");
  EXPECT_EQ(s2.attr(19, 16), 0x0F);  // Backspace puts the placeholder back in the active colour

  const Snap s3 = ReadSnap(snap3);
  EXPECT_EQ(s3.text(17, 17, 3), "ab.");
  EXPECT_EQ(s3.attr(19, 17), 0x0F);  // one position free: it keeps the active colour
}

TEST(FormDisplay, BbsQuestionAnswers) {
  for (const auto& [key, shown, attrs] :
       {std::tuple{std::string("y"), std::string("yes"), std::string("\x0F\x0F\x0F")},
        std::tuple{std::string("N"), std::string("no."), std::string("\x0F\x0F\x07")}}) {
    SCOPED_TRACE(key);
    TempDir dir;
    const auto snap = dir.path().parent_path() / "bbs.snap";
    // Choose "bbs site", then Enter through the 17 fields before the
    // question: handle, real name, abbreviation, two phones of three parts,
    // email .. the two previous-group lines.
    std::string keys = "{Enter}";
    for (int i = 0; i < 17; ++i) keys += "{Enter}";
    keys += "x" + key + "{snap " + snap.string() + "}";
    const RunResult r = RunApply(dir.path(), keys);
    EXPECT_EQ(r.exitCode, 3);
    const Snap s = ReadSnap(snap);
    EXPECT_EQ(s.text(74, 21, 3), shown);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.attr(74 + i, 21), uint8_t(attrs[size_t(i)])) << i;
  }
}

}  // namespace
}  // namespace zl::apply_test
