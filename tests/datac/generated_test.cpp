// The data functions of the build, end to end: fixtures/bar.ans compiled by
// zl_screen and zl_packed in this directory's CMakeLists.txt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/datac/fixture_bar.h"
#include "tests/datac/fixture_row2.h"
#include "tests/datac/fixture_sauce.h"
#include "tests/datac/fixture_screen.h"
#include "tests/datac/unpack.h"

namespace zl::datac {
namespace {

TEST(GeneratedData, ScreenImageHoldsTheDrawnCells) {
  static_assert(sizeof(zl::fixture::FixtureScreen) == 3 * 160);
  const auto& s = zl::fixture::FixtureScreen;
  auto cell = [&](int c, int r) { return std::pair<int, int>{s[std::size_t((r - 1) * 160 + (c - 1) * 2)],
                                                             s[std::size_t((r - 1) * 160 + (c - 1) * 2 + 1)]}; };
  EXPECT_EQ(cell(1, 1), (std::pair<int, int>{'h', 0x0C}));
  EXPECT_EQ(cell(5, 1), (std::pair<int, int>{'e', 0x08}));
  EXPECT_EQ(cell(1, 2), (std::pair<int, int>{0xC9, 0x01}));
  EXPECT_EQ(cell(6, 2), (std::pair<int, int>{'o', 0x86}));
  EXPECT_EQ(cell(80, 3), (std::pair<int, int>{'!', 0x17}));
  // Never drawn: the fill given in CMakeLists.txt.
  EXPECT_EQ(cell(40, 1), (std::pair<int, int>{0, 0}));

  const std::string id(zl::fixture::FixtureSauce.begin(), zl::fixture::FixtureSauce.begin() + 14);
  EXPECT_EQ(id, "SAUCE00fixture");
}

TEST(GeneratedData, PackedScreenIsPaddedAndDrawsOnlyItsCells) {
  static_assert(sizeof(zl::fixture::FixtureBar) == 64);
  const std::vector<uint8_t> packed(zl::fixture::FixtureBar.begin(), zl::fixture::FixtureBar.end());
  EXPECT_EQ(packed.back(), 28);
  Page page(0xEE);
  page.Unpack(packed);
  EXPECT_EQ(page.Ch(3, 1), 't');
  EXPECT_EQ(page.Ch(9, 1), 'r');
  EXPECT_EQ(page.Ch(10, 1), 0xEE);  // after the last drawn cell of row 1
  // Row 3 is drawn from column 78 on: the cells before are written as
  // blanks, since a row can only be cut short at its end.
  EXPECT_EQ(page.Ch(77, 3), ' ');
  EXPECT_EQ(page.Attr(77, 3), 0x00);
  EXPECT_EQ(page.Ch(78, 3), '!');
  EXPECT_EQ(page.Attr(80, 3), 0x17);

  // Only row 2 of the same picture: row 1 is stepped over.
  const auto& row2 = zl::fixture::FixtureRow2;
  EXPECT_EQ(row2[0], 24);
  Page only(0xEE);
  only.Unpack(std::vector<uint8_t>(row2.begin(), row2.end()));
  EXPECT_EQ(only.Ch(1, 1), 0xEE);
  EXPECT_EQ(only.Ch(1, 2), 0xC9);
  EXPECT_EQ(only.Attr(7, 2), 0x86);
  EXPECT_EQ(only.Ch(1, 3), 0xEE);
}

}  // namespace
}  // namespace zl::datac
