/*
 * Checks how a DOS-style view of drives and directories is laid over host directories. The first
 * test feeds mount table text to a parser, and the rest drive a PosixFileSystem over a temporary
 * tree with two drives, C and D. Each test builds its own tree, so changes made on disk or to the
 * current directory do not leak between tests. Within a test the order of calls matters, because
 * every drive remembers its directory and relative paths start from there.
 */
#include "files/file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/viewer/fakes.h"

namespace zl::viewer {
namespace {

using testing::TempTree;

TEST(Mounts, RealFileSystemsOnlySortedWithoutRepeats) {
  // The device column does not decide: squashfs on /dev/loop0 is dropped while nfs4 from a server
  // is kept. The root mount is left out too, \040 is the octal escape for a space, /home is
  // mounted twice but listed once, and the malformed last line is skipped.
  const std::string info =
      "26 32 0:24 / /proc rw,relatime - proc proc rw\n"
      "28 32 0:9 / /dev rw,relatime - devtmpfs devtmpfs rw\n"
      "30 28 0:27 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
      "32 2 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "40 32 8:17 / /media/usb\\040stick rw,relatime shared:5 - vfat /dev/sdb1 rw\n"
      "41 32 0:50 / /net/share rw,relatime - nfs4 server:/x rw\n"
      "42 32 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
      "43 32 0:60 / /home rw master:1 - btrfs /dev/sda2 rw\n"
      "44 32 0:60 / /home rw - btrfs /dev/sda2 rw\n"
      "45 32 0:61 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
      "46 32 0:62 / /var/lib/docker/overlay rw - overlay overlay rw\n"
      "broken line\n";
  EXPECT_EQ(RealMountPoints(info), (std::vector<std::string>{"/home", "/media/usb stick", "/net/share"}));
}

// Letters follow the order of the root list, starting at C. The start directory c/art lies under
// the first root, so C begins in art and D at its root.
struct Drives {
  TempTree tree;
  std::unique_ptr<PosixFileSystem> fs;
  Drives() {
    tree.Dir("c/art/old");
    tree.Dir("d/music");
    tree.File("c/art/one.ans", "1");
    tree.File("d/music/two.rad", "2");
    fs = std::make_unique<PosixFileSystem>(std::vector<std::string>{tree.Path("c"), tree.Path("d")},
                                           tree.Path("c/art"));
  }
};

TEST(FileSystem, StartsWhereItWasStartedOnTheRightDrive) {
  Drives d;
  EXPECT_EQ(d.fs->Current(), (Location{'C', {"art"}}));
  EXPECT_EQ(d.fs->LocationOfHostPath(d.tree.Path("d/music")), (Location{'D', {"music"}}));
  EXPECT_TRUE(d.fs->DriveExists('c'));
  EXPECT_TRUE(d.fs->DriveExists('D'));
  EXPECT_FALSE(d.fs->DriveExists('A'));
  EXPECT_FALSE(d.fs->DriveExists('B'));
  EXPECT_FALSE(d.fs->DriveExists('E'));
}

TEST(FileSystem, EachDriveKeepsItsDirectory) {
  Drives d;
  ASSERT_TRUE(d.fs->ChangeDirectory("D:music"));
  EXPECT_EQ(d.fs->Current(), (Location{'D', {"music"}}));
  ASSERT_TRUE(d.fs->ChangeDirectory("C:"));
  EXPECT_EQ(d.fs->Current(), (Location{'C', {"art"}}));
  ASSERT_TRUE(d.fs->ChangeDirectory("d:"));
  EXPECT_EQ(d.fs->Current(), (Location{'D', {"music"}}));
  EXPECT_NE(d.fs->Open("two.rad"), nullptr);
}

TEST(FileSystem, ChangesAndTheirFailures) {
  Drives d;
  // The cases share one file system, so each starts where the one before ended: "../.." climbs
  // from art\old to the root, and the next ".." fails there. Reordering them changes the expected
  // results.
  struct {
    const char* text;
    bool ok;
    Location after;
  } cases[] = {
      {"", true, {'C', {"art"}}},
      {"old", true, {'C', {"art", "old"}}},
      {"..", true, {'C', {"art"}}},
      {"old\\", true, {'C', {"art", "old"}}},
      {"../..", true, {'C', {}}},
      {"..", false, {'C', {}}},
      {"nowhere", false, {'C', {}}},
      {"A:", false, {'C', {}}},
      {"art/one.ans", false, {'C', {}}},
      {"D:\\music", true, {'D', {"music"}}},
      // The drive change stands when the path after it fails.
      {"C:nowhere", false, {'C', {}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(d.fs->ChangeDirectory(c.text), c.ok) << c.text;
    EXPECT_EQ(d.fs->Current(), c.after) << c.text;
  }
}

TEST(FileSystem, DriveWhoseDirectoryWentAwayIsNotEntered) {
  Drives d;
  ASSERT_TRUE(d.fs->ChangeDirectory("D:music"));
  ASSERT_TRUE(d.fs->ChangeDirectory("C:"));
  // D still remembers music, so a bare "D:" now leads to a missing directory and the current drive
  // stays C.
  std::filesystem::remove_all(d.tree.Path("d/music"));
  EXPECT_FALSE(d.fs->ChangeDirectory("D:"));
  EXPECT_EQ(d.fs->Current(), (Location{'C', {"art"}}));
}

TEST(FileSystem, EntriesAreEnteredByTheirRealName) {
  Drives d;
  // A backslash is legal in a POSIX file name, so EnterDirectory must take it as part of one name,
  // where ChangeDirectory reads it as a separator.
  d.tree.Dir("c/art/odd\\name");
  ASSERT_TRUE(d.fs->EnterDirectory("odd\\name"));
  EXPECT_EQ(d.fs->Current(), (Location{'C', {"art", "odd\\name"}}));
  EXPECT_TRUE(d.fs->EnterDirectory(".."));
  EXPECT_FALSE(d.fs->EnterDirectory("one.ans"));
  EXPECT_FALSE(d.fs->EnterDirectory("a/b"));
  ASSERT_TRUE(d.fs->ChangeTo(Location{'C', {}}));
  EXPECT_TRUE(d.fs->AtRoot());
  EXPECT_FALSE(d.fs->EnterDirectory(".."));
}

TEST(FileSystem, ListingGivesParentFirstExceptAtTheRoot) {
  Drives d;
  auto here = d.fs->List("");
  ASSERT_TRUE(here);
  ASSERT_FALSE(here->empty());
  EXPECT_EQ((*here)[0].name, "..");
  EXPECT_TRUE((*here)[0].directory);
  d.fs->ChangeDirectory("D:");
  auto root = d.fs->List("");
  ASSERT_TRUE(root);
  ASSERT_EQ(root->size(), 1u);
  EXPECT_EQ((*root)[0].name, "music");
  EXPECT_FALSE(d.fs->List("nowhere"));
  // D is current here, so "C:old" resolves against the directory C remembers, giving art\old.
  EXPECT_TRUE(d.fs->List("C:old"));
}

TEST(FileSystem, OpensRegularFilesOnly) {
  Drives d;
  // A plain blocking open of a FIFO with no writer would hang the test, so the file type has to be
  // noticed without waiting.
  ASSERT_EQ(::mkfifo(d.tree.Path("c/art/fifo.ans").c_str(), 0644), 0);
  EXPECT_EQ(d.fs->Open("fifo.ans"), nullptr);
  EXPECT_EQ(d.fs->Open("old"), nullptr);
  EXPECT_EQ(d.fs->Open("missing.ans"), nullptr);
  auto f = d.fs->Open("one.ans");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Size(), 1);
  EXPECT_NE(d.fs->Open("D:music/two.rad"), nullptr);
  EXPECT_NE(d.fs->Open(d.tree.Path("d/music/two.rad")), nullptr);
  // x.rad is never created: HostPath translates a name without needing the file to exist.
  EXPECT_EQ(d.fs->HostPath("old/x.rad"), d.tree.Path("c/art/old/x.rad"));
}

}  // namespace
}  // namespace zl::viewer
