// The demo pack: its tunes match their sources, and its files are what the
// README promises (pieces of several lengths, with and without SAUCE).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Demo(const std::string& rel) { return std::string(std::getenv("ZL_SOURCE_DIR")) + "/demo/" + rel; }

TEST(DemoPack, TunesMatchTheirSources) {
  const std::string ember = ReadAll(ZL_DEMO_TUNE_EMBER);
  const std::string orbit = ReadAll(ZL_DEMO_TUNE_ORBIT);
  ASSERT_FALSE(ember.empty());
  ASSERT_FALSE(orbit.empty());
  EXPECT_TRUE(ReadAll(Demo("EMBER.RAD")) == ember) << "rebuild demo/EMBER.RAD from data/demo/ember.tune";
  EXPECT_TRUE(ReadAll(Demo("MUSIC/ORBIT.RAD")) == orbit) << "rebuild demo/MUSIC/ORBIT.RAD from data/demo/orbit.tune";
}

TEST(DemoPack, PiecesWithAndWithoutSauce) {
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

}  // namespace
