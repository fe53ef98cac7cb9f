// Renders every register-write trace of the reference set (tests/opl/reference)
// and holds each render to the main reference render: the emulator follows it
// sample for sample (at the best lag of the compare script's -4..4), so every
// render must have the reference's length and, at some lag, the hash of the
// samples the script compares (facts.tsv, written by write_facts.py from the
// renders).
// The goal of each case is the second reference's SNR against the main one;
// an identical render meets every goal.
//
// When the reference renders themselves are beside the checkout
// (../shared/opl-reference), the full comparison runs as well: the traces
// kept here are theirs, our renders are identical to the main reference
// sample by sample, and the second reference's SNR computed here is the one
// facts.tsv holds from the reference compare script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "opl/trace.h"
#include "tests/opl/snr.h"
#include "tests/opl/wav.h"

namespace zl::opl::test {
namespace {

namespace fs = std::filesystem;

fs::path FactsDir() {
  const char* source = std::getenv("ZL_SOURCE_DIR");
  return fs::path(source ? source : ".") / "tests" / "opl" / "reference";
}

// The reference renders, when they are at hand.
std::optional<fs::path> RendersDir() {
  const char* shared = std::getenv("ZL_SHARED_DIR");
  if (!shared) return std::nullopt;
  const fs::path dir = fs::path(shared) / "opl-reference";
  if (!fs::is_directory(dir)) return std::nullopt;
  return dir;
}

struct Facts {
  std::string render;  // the case whose main reference render ours must equal
  size_t samples = 0;
  uint64_t hash = 0;
  double second_db = 0;
  int second_lag = 0;
  int second_max_diff = 0;
};

std::map<std::string, Facts> ReadFacts(const fs::path& file) {
  std::ifstream in(file);
  EXPECT_TRUE(in) << file << " not found";
  std::map<std::string, Facts> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string name, hash;
    Facts f;
    s >> name >> f.render >> f.samples >> hash >> f.second_db >> f.second_lag >> f.second_max_diff;
    EXPECT_TRUE(s && hash.size() == 16) << file << ": bad line '" << line << "'";
    f.hash = std::stoull(hash, nullptr, 16);
    out[name] = f;
  }
  return out;
}

constexpr int kMaxLag = 4;  // the compare script's default

// The 64-bit FNV-1a hash of samples [from, to) as little-endian bytes.
uint64_t Fnv1a64(const std::vector<int16_t>& samples, size_t from, size_t to) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = from; i < to; ++i) {
    const auto u = static_cast<uint16_t>(samples[i]);
    for (const uint8_t b : {static_cast<uint8_t>(u & 0xFF), static_cast<uint8_t>(u >> 8)}) {
      h ^= b;
      h *= 0x100000001b3ull;
    }
  }
  return h;
}

std::vector<int16_t> Samples(const fs::path& p) {
  const auto w = ReadWav(p.string());
  EXPECT_TRUE(w) << p << ": missing or not 16-bit PCM";
  if (!w) return {};
  EXPECT_EQ(w->rate, Opl2::kSampleRate) << p;
  return w->samples;
}

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The one render of each suffix in the folder beside `name`: the main
// reference and the second one, told apart by the facts' hash.
struct Renders {
  std::vector<int16_t> main, second;
};
Renders FindRenders(const fs::path& dir, const std::string& name, uint64_t main_hash) {
  Renders r;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string f = e.path().filename().string();
    if (f.rfind(name + ".", 0) != 0 || e.path().extension() != ".wav") continue;
    if (f.find('.', name.size() + 1) != f.size() - 4) continue;  // NAME.X.wav only
    auto s = Samples(e.path());
    const bool main = s.size() > 2 * kMaxLag && Fnv1a64(s, kMaxLag, s.size() - kMaxLag) == main_hash;
    (main ? r.main : r.second) = std::move(s);
  }
  return r;
}

std::string Db(double db) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", std::isfinite(db) ? db : (db > 0 ? 999.0 : -999.0));
  return buf;
}

TEST(Accuracy, EveryReferenceTraceMeetsItsGoal) {
  const fs::path dir = FactsDir();
  const auto facts = ReadFacts(dir / "facts.tsv");
  std::vector<std::string> cases;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".trace") cases.push_back(e.path().stem().string());
  std::sort(cases.begin(), cases.end());
  ASSERT_GE(cases.size(), 31u);
  ASSERT_EQ(facts.size(), cases.size()) << "facts.tsv and the traces beside it disagree";

  const auto renders = RendersDir();
  std::printf("full comparison with the reference renders: %s\n",
              renders ? renders->string().c_str() : "no (../shared/opl-reference absent)");
  std::printf("%-20s %9s %9s %4s %5s %s\n", "case", "ours", "second", "lag", "pass", "identical");
  for (const std::string& name : cases) {
    ASSERT_TRUE(facts.count(name)) << name << " has no line in facts.tsv";
    const Facts& f = facts.at(name);
    const TraceResult t = LoadTrace((dir / (name + ".trace")).string());
    ASSERT_TRUE(t.trace) << t.error;
    const auto ours = RenderTrace(*t.trace);
    // Same length and, at some lag, the same hash: the render is the main
    // reference's, which meets the goal (the second reference's SNR)
    // whatever it is.
    ASSERT_EQ(ours.size(), f.samples) << name;
    ASSERT_GT(f.samples, size_t{4 * kMaxLag}) << name;
    std::optional<int> lag_found;
    for (int d = -kMaxLag; d <= kMaxLag && !lag_found; ++d)
      if (Fnv1a64(ours, size_t(kMaxLag + d), size_t(long(f.samples) - kMaxLag + d)) == f.hash) lag_found = d;
    const bool identical = lag_found.has_value();
    EXPECT_TRUE(identical) << name << ": no longer sample-identical to the main reference";
    double db = identical ? INFINITY : -INFINITY;
    int lag = lag_found.value_or(0);

    if (renders) {
      EXPECT_EQ(ReadBytes(dir / (name + ".trace")), ReadBytes(*renders / (name + ".trace")))
          << name << ".trace differs from the reference set's (run write_facts.py)";
      const Renders r = FindRenders(*renders, f.render, f.hash);
      ASSERT_FALSE(r.main.empty()) << name << ": no main reference render matches facts.tsv (run write_facts.py)";
      ASSERT_FALSE(r.second.empty()) << name << ": no second reference render";
      const Snr mine = CompareRenders(r.main, ours);
      EXPECT_EQ(mine.max_diff, 0) << name << ": " << Db(mine.db) << " dB at lag " << mine.lag;
      EXPECT_EQ(mine.lag, lag) << name;
      db = mine.db;
      lag = mine.lag;
      const Snr theirs = CompareRenders(r.main, r.second);
      EXPECT_NEAR(theirs.field(), f.second_db, 0.005) << name << ": SNR differs from the compare script's";
      EXPECT_EQ(theirs.lag, f.second_lag) << name;
      EXPECT_EQ(theirs.max_diff, f.second_max_diff) << name;
    }
    std::printf("%-20s %9s %9s %4d %5s %s\n", name.c_str(), Db(db).c_str(), Db(f.second_db).c_str(), lag,
                db >= f.second_db ? "yes" : "NO", identical ? "yes" : "no");
  }
}

}  // namespace
}  // namespace zl::opl::test
