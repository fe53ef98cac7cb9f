#include "viewer/menu_keys.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace zl::viewer {
namespace {

constexpr MenuKey Ext(uint8_t scan) { return MenuKey{0, scan}; }
constexpr MenuKey Plain(char c) { return MenuKey{uint8_t(c), 0}; }
const MenuKey kUp = Ext(72), kDown = Ext(80), kPgUp = Ext(73), kPgDn = Ext(81), kHome = Ext(71), kEnd = Ext(79);

struct Case {
  const char* name;
  int count, top, selected;
  std::vector<MenuKey> keys;
  int wantTop, wantSelected, wantBottom;  // after the keys and the next redraw's clamping
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }


class MenuTable : public ::testing::TestWithParam<Case> {};

TEST_P(MenuTable, WindowAndHighlight) {
  const Case& c = GetParam();
  ListState s;
  s.topIndex = c.top;
  s.selected = c.selected;
  for (const auto& k : c.keys) {
    const int bottom = ClampWindow(s, c.count);
    EXPECT_EQ(ApplyMenuKey(s, c.count, bottom, k), MenuAction::kNone);
  }
  const int bottom = ClampWindow(s, c.count);
  EXPECT_EQ(s.topIndex, c.wantTop);
  EXPECT_EQ(s.selected, c.wantSelected);
  EXPECT_EQ(bottom, c.wantBottom);
}

const std::vector<Case> kCases = {
    {"DownMovesHighlight", 10, 0, 0, {kDown, kDown}, 0, 2, 5},
    {"DownOnLastStays", 4, 0, 3, {kDown}, 0, 3, 3},
    {"UpOnFirstStays", 10, 0, 0, {kUp}, 0, 0, 5},
    {"DownPastWindowScrollsByOne", 10, 0, 5, {kDown}, 1, 6, 6},
    {"UpPastWindowScrollsByOne", 10, 3, 3, {kUp}, 2, 2, 7},
    {"PgDnNearTheEnd", 20, 12, 12, {kPgDn}, 18, 18, 19},
    {"PgDnAtTheEndClamps", 20, 18, 19, {kPgDn}, 18, 19, 19},
    {"PgUpToTop", 20, 6, 8, {kPgUp}, 0, 2, 5},
    {"PgUpNearTopClampsWindow", 20, 2, 3, {kPgUp}, 0, 0, 5},
    {"EndOnShortList", 4, 0, 0, {kEnd}, 0, 3, 3},
    {"EndOnLongList", 30, 0, 0, {kEnd}, 24, 29, 29},
    {"HomeAfterEnd", 30, 0, 0, {kEnd, kHome}, 0, 0, 5},
    // Plain letters carry no scan code: H, P, I, Q, G and O do nothing here.
    {"PlainLettersDoNothing", 30, 6, 8, {Plain('H'), Plain('P'), Plain('I'), Plain('Q'), Plain('G'), Plain('O')}, 6, 8, 11},
    {"OtherKeysDoNothing", 30, 6, 8, {Plain('x'), Ext(59), Ext(27)}, 6, 8, 11},
};

INSTANTIATE_TEST_SUITE_P(Menu, MenuTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Menu, EscLeavesEnterChooses) {
  ListState s;
  EXPECT_EQ(ApplyMenuKey(s, 5, 4, Plain(27)), MenuAction::kLeave);
  EXPECT_EQ(ApplyMenuKey(s, 5, 4, Plain(13)), MenuAction::kChoose);
  EXPECT_EQ(ApplyMenuKey(s, 5, 4, Ext(13)), MenuAction::kNone);
}

}  // namespace
}  // namespace zl::viewer
