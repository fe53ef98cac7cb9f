#include "opl/trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace zl::opl {
namespace {

TEST(TraceParse, ReadsWritesInOrder) {
  const TraceResult r = ParseTrace("0 20 01\n1 a0 FF\r\n12 B0 3f");
  ASSERT_TRUE(r.trace) << r.error;
  const std::vector<TraceWrite> expected = {{0, 0x20, 0x01}, {1, 0xA0, 0xFF}, {12, 0xB0, 0x3F}};
  EXPECT_EQ(r.trace->writes, expected);
  EXPECT_EQ(r.trace->last_tick(), 12u);
  EXPECT_TRUE(ParseTrace("").trace);  // no writes: an empty render
}

TEST(TraceParse, RefusesMalformedLinesWithTheirLineNumber) {
  const struct { const char* text; const char* message; } kCases[] = {
      {"0 20 00\n0 20\n", "line 2: expected 'T RR VV' (tick, register, value), found 2 fields"},
      {"0 20 00 7\n", "line 1: expected 'T RR VV' (tick, register, value), found 4 fields"},
      {"x1 20 00\n", "line 1: tick 'x1' is not a decimal number"},
      {"-1 20 00\n", "line 1: tick '-1' is not a decimal number"},
      {"1 2G 00\n", "line 1: register '2G' is not two hex digits (00 to FF)"},
      {"1 20 100\n", "line 1: value '100' is not two hex digits (00 to FF)"},
      {"1 0x2 00\n", "line 1: register '0x2' is not two hex digits (00 to FF)"},
      {"5 20 00\n6 20 00\n3 20 00\n", "line 3: tick 3 is before tick 6 of line 2 (ticks must not decrease)"},
      {"99999999999999999999 20 00\n", "line 1: tick '99999999999999999999' is beyond the last allowed tick 180000 (one hour)"},
      {"180001 20 00\n", "line 1: tick '180001' is beyond the last allowed tick 180000 (one hour)"},
      {"0 20 00\n\n1 20 00\n", "line 2: empty line (expected 'T RR VV')"},
      {"0 20 \x01\x02\n", "line 1: value '\\x01\\x02' is not two hex digits (00 to FF)"},
  };
  for (const auto& c : kCases) {
    const TraceResult r = ParseTrace(c.text);
    EXPECT_FALSE(r.trace) << c.text;
    EXPECT_EQ(r.error, c.message);
  }
}

TEST(TraceParse, WritesAtChipSamples) {
  const TraceResult r = ParseTrace("0 20 01\n@994 B0 32\n@995 A0 41\n3 B0 12\n");
  ASSERT_TRUE(r.trace) << r.error;
  ASSERT_EQ(r.trace->writes.size(), 4u);
  EXPECT_EQ(r.trace->writes[1], (TraceWrite{0, 0xB0, 0x32, 994}));
  EXPECT_EQ(WriteSample(r.trace->writes[3]), TickSample(3));  // 1988, after sample 995
  const struct { const char* text; const char* message; } kCases[] = {
      {"@100 20 00\n@99 20 00\n", "line 2: sample 99 is before sample 100 of line 1 (positions must not decrease)"},
      {"3 20 00\n@100 20 00\n", "line 2: sample 100 is before sample 1988 of line 1 (positions must not decrease)"},
      // Ticks never go back, also past a write at a sample between them.
      {"1 20 00\n@0 20 00\n0 20 00\n", "line 3: tick 0 is before tick 1 of line 1 (ticks must not decrease)"},
      {"@ 20 00\n", "line 1: position '@' is not a decimal number"},
      {"@1x 20 00\n", "line 1: sample '1x' is not a decimal number"},
      {"@178977601 20 00\n", "line 1: sample '178977601' is beyond the last allowed sample 178977600 (one hour)"},
  };
  for (const auto& c : kCases) {
    const TraceResult bad = ParseTrace(c.text);
    EXPECT_FALSE(bad.trace) << c.text;
    EXPECT_EQ(bad.error, c.message);
  }
  // The render places each write before its own sample.
  Trace one;
  one.writes = {TraceWrite{0, 0xB0, 0x00, 500}};
  EXPECT_EQ(TraceSamples(one), 500u);
}

TEST(TraceParse, RandomBytesGetAnAnswerNotACrash) {
  // Mutated copies of a valid trace: each parses or names a line.
  const std::string valid = "0 20 00\n0 01 20\n1 A0 44\n1 B0 32\n7 B0 12\n";
  uint32_t seed = 1;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 3000; ++round) {
    std::string text = valid;
    for (int k = 0, n = 1 + next() % 4; k < n; ++k) text[next() % text.size()] = static_cast<char>(next() >> 16);
    const TraceResult r = ParseTrace(text);
    if (r.trace) {
      EXPECT_TRUE(r.error.empty());
      for (size_t i = 1; i < r.trace->writes.size(); ++i)
        EXPECT_LE(r.trace->writes[i - 1].tick, r.trace->writes[i].tick);
    } else {
      EXPECT_EQ(r.error.rfind("line ", 0), 0u) << r.error;
    }
  }
}

TEST(TraceParse, FileErrorsNameTheFile) {
  const TraceResult r = LoadTrace("/nonexistent/dir/x.trace");
  ASSERT_FALSE(r.trace);
  EXPECT_EQ(r.error, "/nonexistent/dir/x.trace: No such file or directory");
}

TEST(TraceSchedule, TicksLandOnTheirSamples) {
  EXPECT_EQ(TickSample(0), 0u);
  EXPECT_EQ(TickSample(1), 0u);
  EXPECT_EQ(TickSample(2), 994u);     // floor(49716 / 50)
  EXPECT_EQ(TickSample(51), 49716u);  // one second
  EXPECT_EQ(TickSample(161), 159091u);
  Trace t;
  t.writes = {{0, 0x20, 0}, {161, 0xB0, 0}};
  EXPECT_EQ(TraceSamples(t), 160085u);  // floor(161 * 49716 / 50)
  EXPECT_EQ(SecondsToSamples(0.5), 24858u);
  EXPECT_EQ(SecondsToSamples(3.22), 160085u);
  for (double bad : {-0.1, 3600.5, std::nan(""), HUGE_VAL}) EXPECT_FALSE(SecondsToSamples(bad)) << bad;
}

// A trace that sounds a note from tick `k`: the chip's first audible sample
// is one after the write (the attenuation of a sample is the level before
// that sample's envelope step).
Trace NoteAt(uint32_t k) {
  Trace t;
  t.writes = {{0, 0x01, 0x20}, {1, 0x23, 0x01}, {1, 0x63, 0xF0}, {1, 0x83, 0x0F},
              {1, 0xC0, 0x01}, {1, 0xA0, 0x44}, {k, 0xB0, 0x32}, {k + 5, 0xB0, 0x12}};
  return t;
}

TEST(TraceSchedule, RenderAppliesEachTickBeforeItsSample) {
  for (uint32_t k : {1u, 2u, 3u, 40u}) {
    const auto s = RenderTrace(NoteAt(k));
    ASSERT_EQ(s.size(), TraceSamples(NoteAt(k)));
    const uint64_t start = TickSample(k);
    // Before: two silent operators, each 0 or -1.
    for (uint64_t i = 0; i <= start; ++i) ASSERT_GE(s[i], -2) << "tick " << k << " sample " << i;
    EXPECT_GT(s[start + 1], 100) << "tick " << k;
  }
}

TEST(TraceSchedule, SecondsCutOrExtendTheRender) {
  const Trace t = NoteAt(3);
  const auto whole = RenderTrace(t);
  const auto cut = RenderTrace(t, 0.01);
  ASSERT_EQ(cut.size(), 497u);
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
  const auto longer = RenderTrace(t, 1.0);
  ASSERT_EQ(longer.size(), 49716u);
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), longer.begin()));
  EXPECT_TRUE(RenderTrace(t, 0.0).empty());
  EXPECT_THROW(RenderTrace(t, -1.0), std::invalid_argument);
  EXPECT_THROW(RenderTrace(t, std::nan("")), std::invalid_argument);
}

}  // namespace
}  // namespace zl::opl
