// Archives as folders of the viewer's file system: archives written here
// with libarchive's writer into a temporary tree, then listed, entered and
// read through the file system and the file list.
#include "files/archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/viewer/archive_writer.h"
#include "tests/viewer/fakes.h"
#include "viewer/file_list.h"
#include "files/file_system.h"

namespace zl::viewer {
namespace {

using testing::ArchiveEntry;
using testing::ArchiveFormatOptions;
using testing::TempTree;
using testing::WriteArchive;

std::string Sauced(const std::string& text, const std::string& title, const std::string& author) {
  std::string sauce = "SAUCE00" + title + std::string(35 - title.size(), ' ') + author +
                      std::string(20 - author.size(), ' ');
  sauce += std::string(128 - sauce.size(), '\0');
  return text + "\x1a" + sauce;
}

std::string ReadAll(ReadFile& f) {
  std::string out;
  uint8_t block[4096];
  for (int64_t n; (n = f.Read(block, sizeof block)) > 0;) out.append(reinterpret_cast<char*>(block), size_t(n));
  return out;
}

// A pack as it is handed out: art in a subfolder, an NFO, a tune, an empty
// folder.
std::vector<ArchiveEntry> Pack() {
  return {{"ART/", "", true},
          {"ART/LOGO.ANS", Sauced("logo", "Red Logo", "vexel")},
          {"ZL-PACK.NFO", "the pack"},
          {"TUNE.RAD", "not really a tune"},
          {"EMPTY/", "", true}};
}

struct Tree {
  TempTree tree;
  std::unique_ptr<PosixFileSystem> fs;
  ListState state;
  FileList list;
  void Start(const std::string& start = "") {
    tree.Dir(start);
    fs = std::make_unique<PosixFileSystem>(std::vector<std::string>{tree.root().string()}, tree.Path(start));
  }
  std::vector<std::string> Lines() {
    list.Build(*fs, state);
    std::vector<std::string> out;
    for (size_t i = 0; i < list.entries().size(); ++i) {
      if (list.entries()[i].kind == EntryKind::kDrive) continue;
      list.Probe(i, *fs);
      std::string line = list.Line(i);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out.push_back(line);
    }
    return out;
  }
  std::string Read(const std::string& name, std::string* notice = nullptr) {
    auto f = fs->Open(name, notice);
    return f ? ReadAll(*f) : "<none>";
  }
};

TEST(Archives, BrowsedAsFoldersInEachFormat) {
  struct {
    ArchiveFormatOptions options;
    const char* file;
    const char* label;
  } cases[] = {
      {{"zip"}, "PACK.ZIP", "ZIP"},
      {{"7zip"}, "PACK.7Z", "7Z"},
      {{"pax", "gzip"}, "PACK.TGZ", "TAR"},
      {{"ustar", "xz"}, "PACK.TXZ", "TAR"},
      {{"iso9660"}, "PACK.ISO", "ISO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Tree t;
    t.Start("start");
    t.tree.File(std::string("start/") + c.file, WriteArchive(Pack(), c.options));
    t.tree.Dir("start/ZDIR");
    // Among the directories, by name, with its format where DIR would be.
    EXPECT_EQ(t.Lines(), (std::vector<std::string>{" ..             DIR",
                                                   std::string(" ") + c.file + std::string(15 - strlen(c.file), ' ') +
                                                       c.label,
                                                   " ZDIR           DIR"}));
    ASSERT_TRUE(t.fs->EnterDirectory(c.file));
    EXPECT_EQ(t.fs->Current(), (Location{'C', {"start", c.file}}));
    EXPECT_TRUE(t.fs->HostPath("ZL-PACK.NFO").empty());
    EXPECT_EQ(t.Lines(), (std::vector<std::string>{" ..             DIR", " ART            DIR",
                                                   " EMPTY          DIR", " TUNE.RAD", " ZL-PACK.NFO"}));
    EXPECT_EQ(t.Read("ZL-PACK.NFO"), "the pack");
    ASSERT_TRUE(t.fs->EnterDirectory("ART"));
    // The SAUCE probe reads the entry's last 128 bytes as for a file on disk.
    EXPECT_EQ(t.Lines(), (std::vector<std::string>{
                             " ..             DIR",
                             " LOGO.ANS       Red Logo                               vexel"}));
    ASSERT_TRUE(t.fs->EnterDirectory(".."));
    ASSERT_TRUE(t.fs->EnterDirectory(".."));
    EXPECT_EQ(t.fs->Current(), (Location{'C', {"start"}}));
    // Paths go through the archive as through a folder.
    EXPECT_EQ(t.Read(std::string(c.file) + "/ART/LOGO.ANS").substr(0, 4), "logo");
    EXPECT_TRUE(t.fs->ChangeDirectory(std::string(c.file) + "/ART"));
    EXPECT_EQ(t.fs->Current(), (Location{'C', {"start", c.file, "ART"}}));
  }
}

// An LHA archive as DOS packers wrote it: level-0 headers, stored entries,
// names as code page 437 bytes with backslashes. libarchive writes no LHA,
// so the bytes are put together here.
std::string Lha(const std::vector<std::pair<std::string, std::string>>& files) {
  auto le = [](uint32_t v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
    return out;
  };
  auto crc16 = [](const std::string& data) {  // CRC-16/ARC, as LHA uses
    uint16_t crc = 0;
    for (const unsigned char b : data) {
      crc ^= b;
      for (int k = 0; k < 8; ++k) crc = uint16_t((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
  };
  std::string out;
  for (const auto& [name, data] : files) {
    std::string header = "-lh0-" + le(uint32_t(data.size()), 4) + le(uint32_t(data.size()), 4) +
                         le(0x22A4A000, 4) + "\x20" + std::string(1, '\0') + std::string(1, char(name.size())) +
                         name + le(crc16(data), 2);
    uint8_t sum = 0;
    for (const unsigned char b : header) sum = uint8_t(sum + b);
    out += std::string(1, char(header.size())) + std::string(1, char(sum)) + header + data;
  }
  return out + std::string(1, '\0');
}

TEST(Archives, LhaFromDosWithCp437Names) {
  Tree t;
  t.Start();
  t.tree.File("OLD.LZH", Lha({{"ART\\\x8eLTE.ANS", Sauced("alt", "Old Times", "dosman")}, {"README.NFO", "lha"}}));
  EXPECT_EQ(t.fs->ArchiveFormat("OLD.LZH"), std::optional<std::string>("LHA"));
  ASSERT_TRUE(t.fs->EnterDirectory("OLD.LZH"));
  EXPECT_EQ(t.Read("README.NFO"), "lha");
  ASSERT_TRUE(t.fs->EnterDirectory("ART"));
  // The name's byte 8E (an A with two dots) is shown as it was stored.
  EXPECT_EQ(t.Lines(), (std::vector<std::string>{" ..             DIR",
                                                 " \x8eLTE.ANS       Old Times                              dosman"}));
}

TEST(Archives, NestedArchivesOpenTheSameWay) {
  Tree t;
  t.Start();
  const std::string inner = WriteArchive(Pack());
  const std::string middle = WriteArchive({{"INNER.ZIP", inner}, {"NOTE.ASC", "x"}}, {"7zip"});
  t.tree.File("OUTER.TGZ", WriteArchive({{"deep/MIDDLE.7Z", middle}}, {"pax", "gzip"}));
  ASSERT_TRUE(t.fs->ChangeDirectory("OUTER.TGZ/deep"));
  EXPECT_EQ(t.Lines(), (std::vector<std::string>{" ..             DIR", " MIDDLE.7Z      7Z"}));
  ASSERT_TRUE(t.fs->EnterDirectory("MIDDLE.7Z"));
  EXPECT_EQ(t.Lines(), (std::vector<std::string>{" ..             DIR", " INNER.ZIP      ZIP", " NOTE.ASC"}));
  EXPECT_EQ(t.Read("INNER.ZIP/ART/LOGO.ANS").substr(0, 4), "logo");
  ASSERT_TRUE(t.fs->EnterDirectory("INNER.ZIP"));
  ASSERT_TRUE(t.fs->EnterDirectory(".."));
  EXPECT_EQ(t.fs->Current(), (Location{'C', {"OUTER.TGZ", "deep", "MIDDLE.7Z"}}));
}

TEST(Archives, ARealFileOrFolderOfTheNameWins) {
  Tree t;
  t.Start();
  t.tree.File("PACK.ZIP/ART/LOGO.ANS", "real");  // a real folder named like an archive
  t.tree.File("X.ZIP", WriteArchive({{"A.NFO", "inside"}}));
  EXPECT_EQ(t.Read("PACK.ZIP/ART/LOGO.ANS"), "real");
  EXPECT_EQ(t.fs->ArchiveFormat("PACK.ZIP"), std::nullopt);
  // The archive itself is a real file too, and opens as one.
  EXPECT_EQ(t.Read("X.ZIP").substr(0, 2), "PK");
  EXPECT_EQ(t.Read("X.ZIP/A.NFO"), "inside");
}

TEST(Archives, ArtAndPlainFilesAreNeverArchives) {
  Tree t;
  t.Start();
  const std::string zip = WriteArchive(Pack());
  t.tree.File("LOOKS.ANS", zip);  // an archive by its bytes, named as art
  t.tree.File("ZEROS.BIN", std::string(100, '\0'));
  t.tree.File("TEXT.TXT", "begin 644 x\nM86)C\n`\nend\n");  // uuencoded text
  t.tree.File("PLAIN.GZ", WriteArchive({{"x", "y"}}, {"raw", "gzip"}));
  for (const char* name : {"LOOKS.ANS", "ZEROS.BIN", "TEXT.TXT", "PLAIN.GZ"}) {
    EXPECT_EQ(t.fs->ArchiveFormat(name), std::nullopt) << name;
  }
  EXPECT_EQ(t.Lines(), (std::vector<std::string>{" LOOKS.ANS"}));
}

TEST(Archives, NamesCp437Utf8AndCleaned) {
  Tree t;
  t.Start();
  // Unmarked names are code page 437 bytes, even when they happen to be
  // valid UTF-8; marked ones are UTF-8.
  t.tree.File("DOS.ZIP", WriteArchive({{"\x82T\xc3\xa9.ANS", "a"}}));
  t.tree.File("NEW.ZIP", WriteArchive({{"\xce\xa9mega.ANS", "b"}}, {"zip", "", "", "", true}));
  ASSERT_TRUE(t.fs->EnterDirectory("DOS.ZIP"));
  t.list.Build(*t.fs, t.state);
  EXPECT_EQ(t.list.entries()[1].shown, "\x82T\xc3\xa9.ANS");
  EXPECT_EQ(t.Read(t.list.entries()[1].name), "a");
  ASSERT_TRUE(t.fs->ChangeDirectory("../NEW.ZIP"));
  t.list.Build(*t.fs, t.state);
  EXPECT_EQ(t.list.entries()[1].shown, "\xeamega.ANS");
  EXPECT_EQ(t.Read(t.list.entries()[1].name), "b");

  // Names that would leave the archive's tree stay inside it; nothing is
  // written anywhere; a name given twice keeps its last entry.
  t.tree.File("EVIL.TAR", WriteArchive({{"../../ESCAPE.ANS", "1"},
                                         {"/etc/ABS.ANS", "2"},
                                         {"C:\\DOS\\DRIVE.ANS", "3"},
                                         {"a/../../b/./UP.ANS", "4"},
                                         {"..", ""},
                                         {"DUP.ANS", "first"},
                                         {"DUP.ANS", "last"}},
                                        {"ustar"}));
  ASSERT_TRUE(t.fs->ChangeDirectory("../EVIL.TAR"));
  auto names = [&](const std::string& dir) {
    std::vector<std::string> out;
    const auto listing = t.fs->List(dir);
    for (const auto& e : listing.value_or(std::vector<DirEntry>{})) out.push_back(e.name);
    return out;
  };
  EXPECT_EQ(names(""), (std::vector<std::string>{"..", "DOS", "DUP.ANS", "ESCAPE.ANS", "a", "etc"}));
  EXPECT_EQ(names("a"), (std::vector<std::string>{"..", "b"}));
  EXPECT_EQ(t.Read("DOS/DRIVE.ANS"), "3");
  EXPECT_EQ(t.Read("etc/ABS.ANS"), "2");
  EXPECT_EQ(t.Read("a/b/UP.ANS"), "4");
  EXPECT_EQ(t.Read("DUP.ANS"), "last");
  EXPECT_FALSE(std::filesystem::exists(t.tree.root().parent_path() / "ESCAPE.ANS"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.tree.root()), {}), 3);
}

TEST(Archives, DamagedArchivesGiveWhatCanBeRead) {
  Tree t;
  t.Start();
  std::string big;
  for (int i = 0; i < 20000; ++i) big += std::to_string(i * 7919 % 10007) + " ";
  const std::string zip =
      WriteArchive({{"A.NFO", "first entry"}, {"B.NFO", big}, {"C.NFO", "third entry"}}, {"zip"});
  // Cut in the middle of B: the central directory is lost, the entries
  // before the cut are listed from their own headers.
  t.tree.File("CUT.ZIP", zip.substr(0, zip.size() / 2));
  ASSERT_TRUE(t.fs->EnterDirectory("CUT.ZIP"));
  // Its ".." says the rest is unreadable.
  EXPECT_EQ(t.Lines().at(0), " ..             DIR   the rest could not be read");
  const auto cut = *t.fs->List("");
  ASSERT_GE(cut.size(), 2u);
  EXPECT_EQ(cut[1].name, "A.NFO");
  EXPECT_EQ(t.Read("A.NFO"), "first entry");
  ASSERT_TRUE(t.fs->EnterDirectory(".."));

  // Damage inside B's compressed data: all three are listed; B shows what
  // was read before the damage, the others read whole.
  std::string broken = zip;
  const size_t at = broken.find("B.NFO") + 4000;
  for (size_t i = at; i < at + 64; ++i) broken[i] = char(broken[i] ^ 0x5A);
  t.tree.File("BAD.ZIP", broken);
  ASSERT_TRUE(t.fs->EnterDirectory("BAD.ZIP"));
  EXPECT_EQ(t.fs->List("")->size(), 4u);
  EXPECT_EQ(t.Lines().at(0), " ..             DIR");
  const std::string b = t.Read("B.NFO");
  EXPECT_LT(b.size(), big.size());
  EXPECT_EQ(b, big.substr(0, b.size()));
  EXPECT_EQ(t.Read("C.NFO"), "third entry");
  EXPECT_EQ(t.Read("A.NFO"), "first entry");
  ASSERT_TRUE(t.fs->EnterDirectory(".."));

  // Garbage after an archive's first bytes: an archive, nothing in it.
  t.tree.File("JUNK.ZIP", zip.substr(0, 4) + std::string(300, '\x7f'));
  ASSERT_TRUE(t.fs->EnterDirectory("JUNK.ZIP"));
  EXPECT_EQ(t.fs->List("")->size(), 1u);
}

TEST(Archives, EncryptedEntriesAreListedAndRefusedWithANotice) {
  Tree t;
  t.Start();
  t.tree.File("LOCKED.ZIP",
              WriteArchive({{"SECRET.ANS", Sauced("hidden", "Secret", "nobody")}, {"OPEN.NFO", "x"}},
                           {"zip", "", "zip:encryption=zipcrypt", "pw"}));
  ASSERT_TRUE(t.fs->EnterDirectory("LOCKED.ZIP"));
  // Listed, but the probe cannot read a title from it.
  EXPECT_EQ(t.Lines(), (std::vector<std::string>{" ..             DIR", " OPEN.NFO", " SECRET.ANS"}));
  std::string notice;
  EXPECT_EQ(t.Read("SECRET.ANS", &notice), "<none>");
  EXPECT_NE(notice.find("encrypted"), std::string::npos);
}

TEST(Archives, BombLimits) {
  const std::string zeros(1 << 20, '\0');
  const std::string bomb = WriteArchive({{"Z.NFO", zeros}, {"SMALL.NFO", "ok"}});
  struct {
    const char* name;
    ArchiveLimits limits;
    bool browsed;        // the archive opens as a folder
    bool zeroEntryRead;  // Z.NFO reads
  } cases[] = {
      {"within the limits", {.maxExpansion = 100000}, true, true},
      {"over the expansion", {.maxExpansion = 100}, false, false},
      {"entry over the size limit", {.maxEntryBytes = 1 << 19, .maxExpansion = 100000}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto archive = Archive::Open(std::make_shared<MemoryReadFile>(
                                     std::make_shared<std::vector<uint8_t>>(bomb.begin(), bomb.end())),
                                 c.limits);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->refusal().empty(), c.browsed);
    if (!c.browsed) {
      EXPECT_TRUE(archive->root().children.empty());
      continue;
    }
    std::string notice;
    auto z = archive->Read(*Archive::Child(archive->root(), "Z.NFO"), notice);
    EXPECT_EQ(z != nullptr, c.zeroEntryRead);
    if (z) {
      EXPECT_EQ(z->Size(), int64_t(zeros.size()));
    }
    EXPECT_EQ(notice.empty(), c.zeroEntryRead) << notice;
    EXPECT_NE(archive->Read(*Archive::Child(archive->root(), "SMALL.NFO"), notice), nullptr);
  }

  // An entry that says it is small but unpacks to more is cut off at the
  // limit as it is read: its sizes in the headers are patched to 10.
  std::string liar = bomb;
  for (const char* signature : {"PK\x03\x04", "PK\x01\x02"}) {
    const size_t at = liar.find(signature);
    const size_t field = at + (signature[2] == 3 ? 22 : 24);
    liar.replace(field, 4, std::string("\x0a\0\0\0", 4));
  }
  auto archive = Archive::Open(
      std::make_shared<MemoryReadFile>(std::make_shared<std::vector<uint8_t>>(liar.begin(), liar.end())),
      {.maxEntryBytes = 4096, .maxExpansion = 100000});
  ASSERT_NE(archive, nullptr);
  std::string notice;
  EXPECT_EQ(archive->Read(*Archive::Child(archive->root(), "Z.NFO"), notice), nullptr);
  EXPECT_NE(notice.find("refused"), std::string::npos);

  // With the viewer's own limits, through the file system: 8 MiB of zeros
  // in under 2 KiB is over 1000 times; entering it gives the notice.
  Tree t;
  t.Start();
  t.tree.File("BOMB.TXZ", WriteArchive({{"Z.NFO", std::string(8 << 20, '\0')}}, {"ustar", "xz"}));
  notice.clear();
  EXPECT_FALSE(t.fs->EnterDirectory("BOMB.TXZ", &notice));
  EXPECT_NE(notice.find("1000 times"), std::string::npos) << notice;
}

}  // namespace
}  // namespace zl::viewer
