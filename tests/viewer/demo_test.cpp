// The demo pack: its tunes match their sources, and its files are what the
// README promises (pieces of several lengths, with and without SAUCE).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>

#include "export/export.h"
#include "music/tracker.h"

namespace {

// Compares the demo files on disk with fresh builds of their sources, and the fields of their
// SAUCE records with the art as it is drawn. Paths start from the environment variable
// ZL_SOURCE_DIR, which must be set before the tests run. A file that cannot be opened fails the
// test without stopping it and reads as empty, so the SAUCE checks test the size before they index
// from the end.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Demo(const std::string& rel) { return std::string(std::getenv("ZL_SOURCE_DIR")) + "/demo/" + rel; }

TEST(DemoPack, TunesMatchTheirSources) {
  const std::string ember = ReadAll(ZL_DEMO_TUNE_EMBER);
  const std::string orbit = ReadAll(ZL_DEMO_TUNE_ORBIT);
  // Two empty files would compare equal, so the builds must hold bytes before the comparison means
  // anything.
  ASSERT_FALSE(ember.empty());
  ASSERT_FALSE(orbit.empty());
  EXPECT_TRUE(ReadAll(Demo("EMBER.RAD")) == ember) << "rebuild demo/EMBER.RAD from data/demo/ember.tune";
  EXPECT_TRUE(ReadAll(Demo("MUSIC/ORBIT.RAD")) == orbit) << "rebuild demo/MUSIC/ORBIT.RAD from data/demo/orbit.tune";
}

TEST(DemoPack, TrackerModuleMatchesItsScriptAndPlays) {
  const std::string made = ReadAll(ZL_DEMO_MOD_NIGHTRUN);
  ASSERT_FALSE(made.empty());
  const std::string kept = ReadAll(Demo("TRACKS/NIGHTRUN.MOD"));
  EXPECT_TRUE(kept == made) << "rewrite demo/TRACKS/NIGHTRUN.MOD with data/demo/compose_mod.py";
  std::string error;
  const auto module = zl::music::TrackerModule::Open(std::span(reinterpret_cast<const uint8_t*>(kept.data()), kept.size()), error);
  ASSERT_TRUE(module) << error;
  EXPECT_EQ(module->info().title, "night run");
  EXPECT_NE(module->info().message.find("for the zl pack"), std::string::npos);
  EXPECT_NEAR(module->info().seconds, 46.08, 0.01);  // six patterns of 64 rows at 0.12 s
}

TEST(DemoPack, PiecesWithAndWithoutSauce) {
  // The size is tested first because size() - 128 is unsigned and would wrap on a shorter file.
  auto hasSauce = [](const std::string& bytes) {
    return bytes.size() > 128 && bytes.compare(bytes.size() - 128, 5, "SAUCE") == 0;
  };
  EXPECT_TRUE(hasSauce(ReadAll(Demo("ZLINTRO.ANS"))));
  EXPECT_TRUE(hasSauce(ReadAll(Demo("NIGHTFAL.ANS"))));
  EXPECT_TRUE(hasSauce(ReadAll(Demo("MUSIC/PLASMA.ANS"))));
  EXPECT_FALSE(hasSauce(ReadAll(Demo("SHORT.ANS"))));
  EXPECT_FALSE(hasSauce(ReadAll(Demo("members.asc"))));
  EXPECT_FALSE(hasSauce(ReadAll(Demo("ZL-PACK.NFO"))));
}

// The SAUCE records of the drawn pieces: the fields every record fills in,
// the flags against what the art uses (iCE colours only where bit 7 of an
// attribute is drawn), and the size in rows against what the viewer draws.
TEST(DemoPack, SauceRecordsDescribeTheirPieces) {
  struct Piece {
    const char* name;
    // 0x0C is 9 px letters (10) with aspect 01, 0x0D adds iCE colours, and 0x0A is 8 px letters
    // (01) with the same aspect.
    uint8_t flags;  // bit 0 iCE, bits 1-2 letter spacing (01 8 px, 10 9 px), bits 3-4 aspect
    int rows;
  } pieces[] = {
      {"ZLINTRO.ANS", 0x0C, 64},  {"NIGHTFAL.ANS", 0x0C, 240}, {"DESCENT.ANS", 0x0C, 320},
      {"SUNDOWN.ANS", 0x0D, 42},  {"ECLIPSE.ANS", 0x0A, 44},   {"MUSIC/PLASMA.ANS", 0x0C, 60},
  };
  for (const auto& p : pieces) {
    const std::string bytes = ReadAll(Demo(p.name));
    ASSERT_GT(bytes.size(), 129u) << p.name;
    const std::string sauce = bytes.substr(bytes.size() - 128);
    auto u8 = [&](size_t at) { return uint8_t(sauce[at]); };
    // The low byte comes first: a width of 80 is stored as 0x50 0x00.
    auto u16 = [&](size_t at) { return u8(at) | u8(at + 1) << 8; };
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    EXPECT_EQ(sauce.substr(0, 7), "SAUCE00") << p.name;
    EXPECT_NE(sauce.substr(7, 35), std::string(35, ' ')) << p.name << ": title";
    EXPECT_NE(sauce.substr(42, 20), std::string(20, ' ')) << p.name << ": author";
    EXPECT_EQ(sauce.substr(62, 13), "zephyrlancers") << p.name;
    EXPECT_EQ(sauce.substr(82, 4), "1996") << p.name;
    // The size field counts the art alone, so used as an index it lands just past it: for 1,000
    // bytes of art, on bytes[1000].
    EXPECT_EQ(bytes[u32(90)], '\x1a') << p.name << ": the file size ends at the end-of-file byte";
    EXPECT_EQ(u8(94), 1) << p.name << ": character art";
    EXPECT_EQ(u8(95), 1) << p.name << ": ANSI";
    EXPECT_EQ(u16(96), 80) << p.name;
    EXPECT_EQ(u16(98), p.rows) << p.name;
    EXPECT_EQ(u8(105), p.flags) << p.name;
    EXPECT_EQ(sauce.substr(106, 22), std::string("IBM VGA") + std::string(15, '\0')) << p.name;
    const size_t comments = u8(104);
    if (comments) {
      // The comment block ends where the record begins: 5 bytes of tag, then 64 per line. Two
      // lines put the tag 128 + 128 + 5 = 261 bytes before the end.
      EXPECT_EQ(bytes.substr(bytes.size() - 128 - 64 * comments - 5, 5), "COMNT") << p.name;
    }

    std::string error;
    const auto drawn = zl::viewer::DrawForExport(Demo(p.name), error);
    ASSERT_TRUE(drawn) << p.name << ": " << error;
    // The export stops at row 205, so the pieces of 240 and 320 rows are checked against 205, and
    // the search for bit 7 below covers just those rows.
    EXPECT_EQ(drawn->rows, std::min(p.rows, 205)) << p.name;
    bool bit7 = false;
    for (int i = 0; i < 80 * drawn->rows; ++i) bit7 |= (drawn->page.Cell(i).attr & 0x80) != 0;
    EXPECT_EQ(bit7, (p.flags & 1) != 0) << p.name;
  }
}

}  // namespace
