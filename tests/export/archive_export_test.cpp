// Exporting one file named by a path that is, or goes into, an archive:
// archives are never drawn as pictures of their bytes, and an entry that
// cannot be read whole is an error, never a blank or partial page.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/viewer/archive_writer.h"
#include "tests/viewer/fakes.h"
#include "export/batch.h"
#include "export/export.h"
#include "viewer/file_list.h"
#include "files/file_system.h"

namespace zl::viewer {
namespace {

using testing::TempTree;
using testing::WriteArchive;

TEST(ExportFromArchives, ArchivesAndDamagedEntriesAreRefused) {
  TempTree tree;
  const std::string inner = WriteArchive({{"IN.NFO", "inner"}});
  // BAD.NFO's stored bytes changed after its CRC was taken.
  std::string pack = WriteArchive({{"GOOD.NFO", "good entry"}, {"BAD.NFO", "bytes whose check fails"}, {"INNER.ZIP", inner}},
                                  {"zip", "", "zip:compression=store"});
  pack[pack.find("whose")] = 'W';
  tree.File("PACK.ZIP", pack);
  tree.File("BOMB.TXZ", WriteArchive({{"Z.NFO", std::string(8 << 20, '\0')}}, {"ustar", "xz"}));
  tree.File("LOOKS.ANS", inner);  // named as art: drawn as art, whatever its bytes
  const std::string cut = WriteArchive({{"A.NFO", "a"}, {"B.NFO", std::string(4096, 'b')}, {"C.NFO", "c"}},
                                       {"zip", "", "zip:compression=store"});
  tree.File("CUT.ZIP", cut.substr(0, cut.find("C.NFO") - 8));
  struct {
    const char* input;
    int code;
    const char* message;  // what the message holds after "cannot read INPUT: "
  } cases[] = {
      {"PACK.ZIP/GOOD.NFO", 0, ""},
      {"LOOKS.ANS", 0, ""},
      {"PACK.ZIP/BAD.NFO", 1, "damaged: ZIP bad CRC"},
      {"PACK.ZIP", 1, "a ZIP archive, not art: export its entries by their paths"},
      {"PACK.ZIP/INNER.ZIP", 1, "a ZIP archive, not art"},
      {"BOMB.TXZ", 1, "a TAR archive, not art: refused: unpacks to more than 1000 times its size"},
      {"CUT.ZIP/C.NFO", 1, "not in the part of the archive that could be read (damaged at entry 3"},
  };
  auto fs = std::make_unique<PosixFileSystem>(std::vector<std::string>{tree.root().string()}, tree.root().string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string out = tree.Path("out.png");
    std::filesystem::remove(out);
    std::ostringstream err;
    EXPECT_EQ(ExportFile(*fs, tree.Path(c.input), out, ExportFormat::kPng, {}, err), c.code) << err.str();
    EXPECT_EQ(std::filesystem::exists(out), c.code == 0);
    if (c.code != 0) {
      const std::string said = "viewer: cannot read " + tree.Path(c.input) + ": " + c.message;
      EXPECT_EQ(err.str().substr(0, said.size()), said);
    }
  }
}

// A ZIP name without the UTF-8 mark is code page 437 bytes: 82 is an e with
// an acute accent, in the list, in the name the viewer opens and in the
// name a batch writes.
TEST(ExportFromArchives, DosNamesAreCodePage437EndToEnd) {
  TempTree tree;
  tree.File("DOS.ZIP", WriteArchive({{"CAF\x82.ASC", "coffee"}}));
  PosixFileSystem fs({tree.root().string()}, tree.root().string());
  ASSERT_TRUE(fs.EnterDirectory("DOS.ZIP"));
  FileList list;
  ListState state;
  list.Build(fs, state);
  ASSERT_GE(list.entries().size(), 2u);
  EXPECT_EQ(list.entries()[1].name, "CAF\xc3\xa9.ASC");
  EXPECT_EQ(list.entries()[1].shown, "CAF\x82.ASC");
  BatchSettings settings;
  settings.format = ExportFormat::kTxt;
  settings.makeFileSystem = [] { return std::unique_ptr<FileSystem>(PosixFileSystem::FromHost()); };
  std::ostringstream err;
  EXPECT_EQ(RunBatch({tree.Path("DOS.ZIP")}, tree.Path("out"), settings, err), 0) << err.str();
  EXPECT_EQ(testing::ReadHostFile(tree.Path("out/CAF\xc3\xa9.txt")), "coffee\n");
}

}  // namespace
}  // namespace zl::viewer
