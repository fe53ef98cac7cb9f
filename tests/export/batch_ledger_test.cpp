// The batch's compact memory of its inputs and outputs, and the runs that
// lean on it: more files than the queue holds, a list of none, and an input
// met late in a walk that an early output would replace.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "export/batch.h"
#include "export/batch_ledger.h"
#include "tests/viewer/fakes.h"

namespace zl::viewer {
namespace {

namespace fs = std::filesystem;
using output::FileId;
using testing::ReadHostFile;
using testing::TempTree;

BatchSettings Settings(int jobs) {
  BatchSettings s;
  s.format = ExportFormat::kTxt;
  s.jobs = jobs;
  s.makeFileSystem = [] { return std::unique_ptr<FileSystem>(PosixFileSystem::FromHost()); };
  return s;
}

// Digests that keep only their low 8 bits: every entry shares its tag, and
// 256 home slots serve thousands, so each answer rests on the records.
uint64_t Crowded(uint64_t digest) { return digest & 0xFF; }

TEST(BatchLedger, KeysThatShareDigestsAreStillToldApart) {
  for (auto mix : {static_cast<uint64_t (*)(uint64_t)>(nullptr), &Crowded}) {
    SCOPED_TRACE(mix ? "crowded digests" : "real digests");
    BatchLedger ledger(AT_FDCWD, mix);
    constexpr int kKeys = 3000;  // into the third table
    std::vector<uint64_t> claims(kKeys);
    for (int i = 0; i < kKeys; ++i) {
      const std::string n = std::to_string(i);
      ASSERT_EQ(ledger.Claim("out/" + n + ".png", "in/" + n + ".ans", claims[size_t(i)]), std::nullopt) << i;
      ledger.AddInput({dev_t(1), ino_t(2 * i)});
      ledger.Wrote({dev_t(2), ino_t(i)}, claims[size_t(i)]);
    }
    for (int i : {0, 1, 895, 896, 2687, 2688, 2999}) {
      const std::string n = std::to_string(i);
      uint64_t again = 0;
      EXPECT_EQ(ledger.Claim("out/" + n + ".png", "other", again), "in/" + n + ".ans");
      EXPECT_TRUE(ledger.IsInput({dev_t(1), ino_t(2 * i)}));
      EXPECT_FALSE(ledger.IsInput({dev_t(1), ino_t(2 * i + 1)}));
      EXPECT_FALSE(ledger.IsInput({dev_t(2), ino_t(2 * i)}));
      EXPECT_EQ(ledger.WriterOf({dev_t(2), ino_t(i)}), "in/" + n + ".ans");
      EXPECT_EQ(ledger.WriterOf({dev_t(1), ino_t(i)}), std::nullopt);
    }
    // A name that only differs in its last byte, or is a prefix, is another output.
    uint64_t claim = 0;
    EXPECT_EQ(ledger.Claim("out/1.pnh", "x", claim), std::nullopt);
    EXPECT_EQ(ledger.Claim("out/1.pn", "y", claim), std::nullopt);
  }
}

TEST(BatchLedger, ScratchFileGivesBackWhatWasAppendedWhereverItLies) {
  TempTree tree;
  const int dir = ::open(tree.Path("").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  // Past several flushes: early records are on disk, the last in memory.
  ScratchFile scratch(dir);
  std::vector<std::pair<uint64_t, std::string>> records;
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    std::string bytes(size_t(random() % 300), char('a' + i % 26));
    bytes += std::to_string(i);
    records.emplace_back(scratch.Append(bytes), bytes);
  }
  EXPECT_TRUE(fs::is_empty(tree.Path("")));  // the file has no name
  std::shuffle(records.begin(), records.end(), random);
  std::string read;
  for (const auto& [at, bytes] : records) {
    ASSERT_TRUE(scratch.Read(at, bytes.size(), read));
    ASSERT_EQ(read, bytes) << at;
  }
  EXPECT_FALSE(scratch.Read(scratch.size() - 1, 2, read));
  scratch.Clear();
  EXPECT_EQ(scratch.size(), 0u);
  EXPECT_EQ(scratch.Append("again"), 0u);
  ASSERT_TRUE(scratch.Read(0, 5, read));
  EXPECT_EQ(read, "again");
  ::close(dir);
}

// Many more files than workers, from a folder and from a list: the outputs
// that collide are still found when the first of them is long done.
TEST(BatchLedger, ACollisionAtTheEndOfALongRun) {
  TempTree tree;
  // In the walk's order A.ANS comes first and A.NFO last, both giving A.txt.
  tree.File("pack/A.ANS", "first");
  std::string list = tree.Path("pack/A.ANS") + "\n";
  for (int i = 0; i < 1500; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "pack/A.B%04d.ANS", i);
    tree.File(name, "p");
    list += tree.Path(name) + "\n";
  }
  tree.File("pack/A.NFO", "late");
  list += tree.Path("pack/A.NFO") + "\n";

  std::ostringstream err;
  EXPECT_EQ(RunBatch({tree.Path("pack")}, tree.Path("walked"), Settings(2), err), 1);
  EXPECT_EQ(ReadHostFile(tree.Path("walked/A.txt")), "first\n");
  EXPECT_EQ(ReadHostFile(tree.Path("walked/A.B1499.txt")), "p\n");
  EXPECT_EQ(err.str(), "viewer: " + tree.Path("pack/A.NFO") + ": its output " + tree.Path("walked/A.txt") +
                           " is already the output of " + tree.Path("pack/A.ANS") + "\n");

  std::istringstream listed(list);
  BatchSettings fromList = Settings(2);
  fromList.moreInputs = [&listed] { return NextListedPath(listed, false); };
  std::ostringstream manifest, listedErr;
  fromList.manifest = &manifest;
  EXPECT_EQ(RunBatch({}, tree.Path("listed"), fromList, listedErr), 1);
  EXPECT_EQ(listedErr.str(), "viewer: " + tree.Path("pack/A.NFO") + ": its output " + tree.Path("listed") +
                                 tree.Path("pack/A.txt") + " is already the output of " + tree.Path("pack/A.ANS") + "\n");
  EXPECT_EQ(ReadHostFile(tree.Path("listed") + tree.Path("pack/A.txt")), "first\n");
  // A line for every file exported; the refused one is only a message.
  const std::string lines = manifest.str();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1501);
}

TEST(BatchLedger, AListOfNoPaths) {
  TempTree tree;
  const std::pair<std::string, bool> lists[] = {{"", false}, {"\n\r\n\n", false}, {std::string(3, '\0'), true}};
  for (const auto& [text, nul] : lists) {
    std::istringstream listed(text);
    BatchSettings s = Settings(3);
    s.moreInputs = [&listed, nul = nul] { return NextListedPath(listed, nul); };
    std::ostringstream manifest, err;
    s.manifest = &manifest;
    EXPECT_EQ(RunBatch({}, tree.Path("out"), s, err), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(manifest.str(), "");
    EXPECT_TRUE(fs::is_empty(tree.Path("out")));
  }
}

// The output of an input early in a walk is a hard link of one met late: the
// late one counts as an input from the start, so the early output is refused.
TEST(BatchLedger, AnOutputThatIsAnInputMetLater) {
  TempTree tree;
  tree.File("in/A.ANS", "a");
  tree.File("in/Z.ANS", "z");
  tree.Dir("out");
  ASSERT_EQ(::link(tree.Path("in/Z.ANS").c_str(), tree.Path("out/A.ans").c_str()), 0);
  BatchSettings s = Settings(1);
  s.format = ExportFormat::kAns;
  std::ostringstream err;
  EXPECT_EQ(RunBatch({tree.Path("in")}, tree.Path("out"), s, err), 1);
  EXPECT_EQ(ReadHostFile(tree.Path("out/A.ans")), "z");
  EXPECT_EQ(ReadHostFile(tree.Path("out/Z.ans")), "z\r\n");
  EXPECT_NE(err.str().find("out/A.ans is an input of this run, left alone"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace zl::viewer
