// The demo pack's ZIP: browsed through the viewer's file system it holds
// what the README promises (a subfolder, an NFO, a piece with a SAUCE
// title, a tune), and its tune is the build of its source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "viewer/file_list.h"
#include "files/file_system.h"

namespace zl::viewer {
namespace {

std::string ReadAll(ReadFile& f) {
  std::string out;
  uint8_t block[4096];
  for (int64_t n; (n = f.Read(block, sizeof block)) > 0;) out.append(reinterpret_cast<char*>(block), size_t(n));
  return out;
}

TEST(DemoPack, ZipBrowsesAsAFolder) {
  const std::string demo = std::string(std::getenv("ZL_SOURCE_DIR")) + "/demo";
  PosixFileSystem fs({"/"}, demo);
  EXPECT_EQ(fs.ArchiveFormat("ZL-PACK2.ZIP"), std::optional<std::string>("ZIP"));
  ASSERT_TRUE(fs.ChangeDirectory("ZL-PACK2.ZIP"));
  ListState state;
  FileList list;
  list.Build(fs, state);
  std::vector<std::string> names;
  for (const auto& e : list.entries()) {
    if (e.kind != EntryKind::kDrive) names.push_back(e.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"..", "ART", "MUSIC", "ZL-PACK2.NFO"}));
  ASSERT_TRUE(fs.EnterDirectory("ART"));
  list.Build(fs, state);
  ASSERT_GE(list.count(), 3);
  list.Probe(1, fs);
  EXPECT_EQ(list.entries()[1].name, "ASHFALL.ANS");
  EXPECT_EQ(list.Line(1).substr(16, 7), "ashfall");
  const auto tune = fs.Open("../MUSIC/ASHFALL.RAD");
  ASSERT_NE(tune, nullptr);
  std::ifstream built(ZL_DEMO_TUNE_ASHFALL, std::ios::binary);
  const std::string source((std::istreambuf_iterator<char>(built)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(source.empty());
  EXPECT_TRUE(ReadAll(*tune) == source) << "rebuild demo/ZL-PACK2.ZIP with data/demo/make_pack2.py";
}

}  // namespace
}  // namespace zl::viewer
