// Packed screens from datac decoded by the programs' own decoder.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "display/display.h"
#include "tests/console/fake_host.h"
#include "tools/datac/packed.h"

namespace zl::datac {
namespace {

TEST(DisplayDecoder, DrawsWhatTheEncoderWasGiven) {
  std::mt19937 rng(99);
  for (int trial = 0; trial < 100; ++trial) {
    Canvas canvas(25);
    for (int r = 1; r <= 25; ++r) {
      const int last = rng() % 3 == 0 ? 0 : rng() % 2 ? 80 : 1 + int(rng() % 80);
      uint8_t ch = uint8_t(rng()), attr = uint8_t(rng());
      for (int c = 1; c <= last; ++c) {
        if (rng() % 3 == 0) ch = uint8_t(rng());
        if (rng() % 4 == 0) attr = uint8_t(rng());
        canvas.at(c, r) = Cell{ch, attr, true};
      }
    }
    const std::vector<uint8_t> packed = EncodePacked(canvas, {}, "random");
    zl::testing::FakeMachine fm;
    fm.m.page.Fill(0x5A);
    Display display(fm.m);
    display.UnpackScreen(packed.data(), 0, uint16_t(packed.size()));
    for (int r = 1; r <= 25; ++r) {
      int last = 0;
      for (int c = 1; c <= 80; ++c) {
        if (canvas.at(c, r).drawn) last = c;
      }
      for (int c = 1; c <= 80; ++c) {
        const TextCell got = fm.m.page.At(c, r);
        const TextCell want = c <= last ? TextCell{canvas.at(c, r).ch, canvas.at(c, r).attr} : TextCell{0x5A, 0x5A};
        ASSERT_EQ(got, want) << "trial " << trial << " column " << c << " row " << r;
      }
    }
  }
}

}  // namespace
}  // namespace zl::datac
