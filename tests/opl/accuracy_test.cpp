// Renders every register-write trace of the shared reference set and holds
// each render to its goal against the main (die-model) reference render: at
// least the second emulator's figure against the same reference (which is
// 40 dB or more wherever the two references agree that well). The emulator
// follows the main reference sample for sample, so each render is also held
// to that: identical at the best lag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "opl/trace.h"
#include "tests/opl/snr.h"
#include "tests/opl/wav.h"

namespace zl::opl::test {
namespace {

namespace fs = std::filesystem;

fs::path ReferenceDir() {
  const char* shared = std::getenv("ZL_SHARED_DIR");
  return fs::path(shared ? shared : "../shared") / "opl-reference";
}

std::vector<int16_t> Samples(const fs::path& p) {
  const auto w = ReadWav(p.string());
  EXPECT_TRUE(w) << p << ": missing or not 16-bit PCM";
  if (!w) return {};
  EXPECT_EQ(w->rate, Opl2::kSampleRate) << p;
  return w->samples;
}

std::string Db(double db) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", std::isfinite(db) ? db : (db > 0 ? 999.0 : -999.0));
  return buf;
}

TEST(Accuracy, EveryReferenceTraceMeetsItsGoal) {
  const fs::path dir = ReferenceDir();
  ASSERT_TRUE(fs::is_directory(dir)) << dir << " not found (ZL_SHARED_DIR)";
  std::vector<std::string> cases;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".trace") cases.push_back(e.path().stem().string());
  std::sort(cases.begin(), cases.end());
  ASSERT_GE(cases.size(), 31u);

  std::printf("%-20s %9s %9s %4s %9s %5s %s\n", "case", "ours", "second", "lag", "goal", "pass", "identical");
  int failed = 0;
  for (const std::string& name : cases) {
    const TraceResult t = LoadTrace((dir / (name + ".trace")).string());
    ASSERT_TRUE(t.trace) << t.error;
    // The chip honours 01 bit 5, which both references ignore: its render of
    // wse_off is the one made without the refused E3 write.
    const std::string ref_name = name == "wse_off" ? "wse_off_chiprule" : name;
    const auto ref = Samples(dir / (ref_name + ".nuked.wav"));
    const auto second = Samples(dir / (ref_name + ".ymfm.wav"));
    const auto ours = RenderTrace(*t.trace);
    ASSERT_FALSE(ref.empty());
    EXPECT_EQ(ours.size(), ref.size()) << name;

    const Snr mine = CompareRenders(ref, ours);
    const Snr theirs = CompareRenders(ref, second);
    const double goal = theirs.field();
    const bool pass = mine.field() >= goal;
    failed += !pass;
    const bool identical = mine.max_diff == 0;
    std::printf("%-20s %9s %9s %4d %9s %5s %s\n", name.c_str(), Db(mine.db).c_str(), Db(theirs.db).c_str(),
                mine.lag, Db(goal).c_str(), pass ? "yes" : "NO", identical ? "yes" : "no");
    EXPECT_TRUE(pass) << name << ": " << Db(mine.db) << " dB, goal " << Db(goal) << " dB";
    EXPECT_TRUE(identical) << name << ": no longer sample-identical to the main reference (" << Db(mine.db)
                           << " dB at lag " << mine.lag << ", largest difference " << mine.max_diff << ")";
  }
  std::printf("%d of %zu cases below their goal\n", failed, cases.size());
}

// The SNR above must be the one the reference script computes: these are
// compare.py's own outputs for the second emulator against the main one.
TEST(Accuracy, SnrMatchesTheReferenceScript) {
  const fs::path dir = ReferenceDir();
  ASSERT_TRUE(fs::is_directory(dir)) << dir << " not found (ZL_SHARED_DIR)";
  const struct { const char* name; double db; int lag; int max_diff; } kScript[] = {
      {"sine_notes", 59.45, -2, 312},
      {"vibrato", -3.77, 4, 8172},
      {"fm_feedback", 18.75, -1, 8108},
      {"rhythm", 4.26, -2, 25626},
  };
  for (const auto& c : kScript) {
    const Snr s = CompareRenders(Samples(dir / (std::string(c.name) + ".nuked.wav")),
                                 Samples(dir / (std::string(c.name) + ".ymfm.wav")));
    EXPECT_NEAR(s.db, c.db, 0.005) << c.name;
    EXPECT_EQ(s.lag, c.lag) << c.name;
    EXPECT_EQ(s.max_diff, c.max_diff) << c.name;
  }
}

}  // namespace
}  // namespace zl::opl::test
