// Archives as folders of the viewer's file system: archives written here
// with libarchive's writer into a temporary tree, then listed, entered and
// read through the file system and the file list.
#include "files/archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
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
      {{"xar"}, "PACK.XAR", "XAR"},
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

// Tracker modules and captures are music the viewer plays, whatever their
// bytes look like; the same bytes under another name are an archive.
TEST(Archives, TrackerModulesAndCapturesAreNeverArchives) {
  Tree t;
  t.Start();
  const std::string zip = WriteArchive(Pack());
  for (const char* name : {"TUNE.MOD", "SONG.XM", "LOOP.S3M", "GAME.DRO", "INTRO.IMF", "LEVEL.WLF", "CHIP.VGM",
                           "CHIP.VGZ", "PACK.DAT"}) {
    t.tree.File(name, zip);
  }
  for (const char* name : {"TUNE.MOD", "SONG.XM", "LOOP.S3M", "GAME.DRO", "INTRO.IMF", "LEVEL.WLF", "CHIP.VGM",
                           "CHIP.VGZ"}) {
    EXPECT_EQ(t.fs->ArchiveFormat(name), std::nullopt) << name;
  }
  EXPECT_NE(t.fs->ArchiveFormat("PACK.DAT"), std::nullopt);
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

std::shared_ptr<ReadFile> InMemory(const std::string& bytes) {
  return std::make_shared<MemoryReadFile>(std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end()));
}

// Little-endian fields patched into archive bytes.
void Put16(std::string& bytes, size_t at, uint16_t v) {
  bytes[at] = char(v & 0xFF);
  bytes[at + 1] = char(v >> 8);
}
void Put32(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// Text that deflates to some kilobytes, so that damage can land inside it.
std::string BigText() {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += std::to_string(i * 7919 % 10007) + " ";
  return big;
}

// Archives damaged in the ways found in the wild, each made here from a
// good archive of three entries (A.NFO, B.NFO, C.NFO) and cut or patched.
// An entry reads whole or not at all; a tree that ends early says why.
TEST(Archives, DamagedArchivesTable) {
  const std::string big = BigText();
  const std::vector<ArchiveEntry> three = {{"A.NFO", "first entry"}, {"B.NFO", big}, {"C.NFO", "third entry"}};
  const std::string zip = WriteArchive(three, {"zip"});
  const std::string stored = WriteArchive(three, {"zip", "", "zip:compression=store"});
  const std::string sevenZip = WriteArchive(three, {"7zip"});
  const std::string tarGz = WriteArchive(three, {"pax", "gzip"});
  const std::string tar = WriteArchive(three, {"ustar"});
  auto flipped = [](std::string bytes, size_t at, size_t count) {
    for (size_t i = at; i < at + count; ++i) bytes[i] = char(bytes[i] ^ 0x5A);
    return bytes;
  };
  // ZIP method 9 (Deflate64) in B's local and central headers.
  auto deflate64 = [&] {
    std::string bytes = zip;
    const size_t local = bytes.find(std::string("PK\x03\x04", 4), 1);
    Put16(bytes, local + 8, 9);
    const size_t central = bytes.find(std::string("PK\x01\x02", 4));
    Put16(bytes, bytes.find(std::string("PK\x01\x02", 4), central + 1) + 10, 9);
    return bytes;
  };
  // The end record's central directory offset past the end of the file.
  auto endPastEnd = [&] {
    std::string bytes = zip;
    Put32(bytes, bytes.rfind(std::string("PK\x05\x06", 4)) + 16, uint32_t(bytes.size() + 4096));
    return bytes;
  };
  struct {
    const char* name;
    std::string bytes;
    std::string damage;        // how damage() begins; "" for a whole tree
    std::vector<std::string> entries;
    std::vector<std::string> reads;  // per entry listed: its text's first bytes, or "!" and the notice's start
  } cases[] = {
      {"half a ZIP", zip.substr(0, zip.size() / 2), "damaged at entry 3: ", {"A.NFO", "B.NFO"},
       {"first entry", "!damaged: "}},
      {"bad CRC in stored data", flipped(stored, stored.find(big.substr(0, 40)) + 5000, 1), "",
       {"A.NFO", "B.NFO", "C.NFO"}, {"first entry", "!damaged: ZIP bad CRC", "third entry"}},
      {"bad deflated data", flipped(zip, zip.find("B.NFO") + 4000, 64), "",
       {"A.NFO", "B.NFO", "C.NFO"}, {"first entry", "!damaged: ", "third entry"}},
      {"Deflate64", deflate64(), "", {"A.NFO", "B.NFO", "C.NFO"}, {"first entry", "!damaged: ", "third entry"}},
      {"end record past the end", endPastEnd(), "", {"A.NFO", "B.NFO", "C.NFO"}, {"first entry", big.substr(0, 9), "third entry"}},
      {"first volume of a split 7z", sevenZip.substr(0, sevenZip.size() / 2), "damaged at entry 1: ", {}, {}},
      // libarchive steps over a bad header to the next good one.
      {"tar with a bad header", flipped(tar, 512 * 2 + 148, 1), "damaged at entry 2: ", {"A.NFO", "C.NFO"},
       {"first entry", "third entry"}},
      {"truncated tar.gz", tarGz.substr(0, tarGz.size() - 40), "damaged at entry 3: ", {"A.NFO", "B.NFO"},
       {"first entry", "!damaged: "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto archive = Archive::Open(InMemory(c.bytes));
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->damage().substr(0, c.damage.size()), c.damage) << archive->damage();
    EXPECT_EQ(archive->damage().empty(), c.damage.empty()) << archive->damage();
    std::vector<std::string> names;
    for (const auto& e : Archive::List(archive->root())) names.push_back(e.name);
    EXPECT_EQ(names, c.entries);
    for (size_t i = 0; i < c.reads.size() && i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      std::string notice;
      auto file = archive->Read(*Archive::Child(archive->root(), names[i]), notice);
      if (c.reads[i][0] == '!') {
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(notice.substr(0, c.reads[i].size() - 1), c.reads[i].substr(1)) << notice;
      } else {
        ASSERT_NE(file, nullptr) << notice;
        EXPECT_EQ(ReadAll(*file).substr(0, c.reads[i].size()), c.reads[i]);
      }
    }
  }
}

TEST(Archives, DamagedArchivesThroughTheFileSystem) {
  Tree t;
  t.Start();
  const std::string zip = WriteArchive({{"A.NFO", "first entry"}, {"B.NFO", BigText()}, {"C.NFO", "third entry"}});
  // Cut in the middle of B: the central directory is lost, the entries
  // before the cut are listed from their own headers.
  t.tree.File("CUT.ZIP", zip.substr(0, zip.size() / 2));
  ASSERT_TRUE(t.fs->EnterDirectory("CUT.ZIP"));
  // Its ".." says the rest is unreadable.
  EXPECT_EQ(t.Lines().at(0), " ..             DIR   the rest could not be read");
  EXPECT_EQ(t.Read("A.NFO"), "first entry");
  // What lies in the rest is not said to be missing from the archive.
  std::string notice;
  EXPECT_EQ(t.Read("C.NFO", &notice), "<none>");
  EXPECT_EQ(notice.substr(0, 55), "not in the part of the archive that could be read (dama") << notice;
  notice.clear();
  EXPECT_EQ(t.Read("/CUT.ZIP/SUB/C.NFO", &notice), "<none>");
  EXPECT_EQ(notice.substr(0, 20), "not in the part of t") << notice;
  // A whole archive says plainly that a name is not in it.
  t.tree.File("GOOD.ZIP", zip);
  notice.clear();
  EXPECT_EQ(t.Read("/GOOD.ZIP/D.NFO", &notice), "<none>");
  EXPECT_EQ(notice, "no such entry in the archive");
  // What a batch asks of a folder it walks.
  EXPECT_EQ(t.fs->ArchiveDamage("/CUT.ZIP").substr(0, 20), "damaged at entry 3: ");
  EXPECT_EQ(t.fs->ArchiveDamage("/GOOD.ZIP"), "");
  EXPECT_EQ(t.fs->WhyNotListed("/CUT.ZIP/SUB").substr(0, 20), "not in the part of t");
  EXPECT_EQ(t.fs->WhyNotListed("/GOOD.ZIP"), "");

  // Damage stepped over: the entries after it are there.
  const std::string tar = WriteArchive({{"A.NFO", "a"}, {"B.NFO", "b"}, {"C.NFO", "c"}}, {"ustar"});
  std::string badHeader = tar;
  badHeader[512 * 2 + 148] = 'x';
  t.tree.File("BAD.TAR", badHeader);
  ASSERT_TRUE(t.fs->ChangeDirectory("/BAD.TAR"));
  EXPECT_EQ(t.Lines(), (std::vector<std::string>{" ..             DIR   damaged: some entries are lost", " A.NFO",
                                                 " C.NFO"}));
  EXPECT_EQ(t.Read("C.NFO"), "c");
  notice.clear();
  EXPECT_EQ(t.Read("B.NFO", &notice), "<none>");
  EXPECT_EQ(notice.substr(0, 55), "not in the part of the archive that could be read (dama") << notice;

  // Garbage after an archive's first bytes: an archive, nothing in it.
  t.tree.File("JUNK.ZIP", zip.substr(0, 4) + std::string(300, '\x7f'));
  ASSERT_TRUE(t.fs->ChangeDirectory("/JUNK.ZIP"));
  EXPECT_EQ(t.fs->List("")->size(), 1u);
}

TEST(Archives, EntryLimitsEndTheTreeAndSaySo) {
  std::vector<ArchiveEntry> entries;
  for (int i = 0; i < 5; ++i) entries.push_back({"E" + std::to_string(i) + ".NFO", "x"});
  const std::string zip = WriteArchive(entries);
  struct {
    ArchiveLimits limits;
    const char* damage;
    size_t listed;
  } cases[] = {
      {{.maxEntries = 3}, "only the first 3 entries", 3},
      {{.maxEntries = 100000}, "", 5},
      {{.maxNameBytes = 12}, "only the entries whose names fit in 12 bytes", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    auto archive = Archive::Open(InMemory(zip), c.limits);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->damage(), c.damage);
    EXPECT_EQ(archive->overLimits(), *c.damage != 0);
    EXPECT_EQ(archive->root().children.size(), c.listed);
  }
}

// The list probes entries in name order, and the archive-format look reads
// the first bytes of the other files of a folder: whatever the order of the
// reads, each entry gives its own bytes.
TEST(Archives, EachEntryKeepsItsOwnSauceInEveryFormat) {
  for (const char* format : {"zip", "7zip", "xar", "pax"}) {
    SCOPED_TRACE(format);
    Tree t;
    t.Start();
    t.tree.File("P.ARC", WriteArchive({{"Z.ANS", Sauced("zz", "Zed", "zauthor")},
                                       {"README.TXT", "plain"},
                                       {"A.ANS", Sauced("aa", "Ay", "aauthor")},
                                       {"M.NFO", Sauced(std::string(300000, 'm'), "Em", "mauthor")}},
                                      {format}));
    ASSERT_TRUE(t.fs->EnterDirectory("P.ARC"));
    EXPECT_EQ(t.Lines(), (std::vector<std::string>{" ..             DIR",
                                                   " A.ANS          Ay                                     aauthor",
                                                   " M.NFO          Em                                     mauthor",
                                                   " Z.ANS          Zed                                    zauthor"}));
    EXPECT_EQ(t.Read("README.TXT"), "plain");
  }
}

// A file and a folder of the same name: the folder is kept, so a path into
// it reaches its entries whichever of the two the archive gives first.
TEST(Archives, AFolderWinsOverAFileOfItsName) {
  const std::vector<std::vector<ArchiveEntry>> orders = {
      {{"ART", "a file"}, {"ART/LOGO.ANS", "logo"}},
      {{"ART/LOGO.ANS", "logo"}, {"ART", "a file"}},
      {{"ART/", "", true}, {"ART", "a file"}, {"ART/LOGO.ANS", "logo"}},
  };
  for (size_t i = 0; i < orders.size(); ++i) {
    SCOPED_TRACE(i);
    Tree t;
    t.Start();
    t.tree.File("SAME.TAR", WriteArchive(orders[i], {"ustar"}));
    EXPECT_EQ(t.Read("SAME.TAR/ART/LOGO.ANS"), "logo");
    ASSERT_TRUE(t.fs->ChangeDirectory("SAME.TAR"));
    EXPECT_EQ(t.Lines(), (std::vector<std::string>{" ..             DIR", " ART            DIR"}));
  }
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
  EXPECT_EQ(t.fs->List("BOMB.TXZ"), std::nullopt);
  EXPECT_EQ(t.fs->WhyNotListed("BOMB.TXZ"), notice);
}

// Long work gives way as it goes (the web page runs its events there): the
// walk of a large archive's headers, the list looking at every file of its
// folder, a large entry read, an archive inside it entered. What is listed
// and read is the same as without.
TEST(Archives, LongWorkGivesWayAsItGoes) {
  std::vector<ArchiveEntry> entries;
  for (int i = 0; i < 2000; ++i) entries.push_back({"F" + std::to_string(i) + ".TXT", "x"});
  entries.push_back({"BIG.NFO", std::string(1 << 20, 'b')});
  entries.push_back({"INNER.ZIP", WriteArchive(Pack())});
  const std::string zip = WriteArchive(entries);
  Tree plain, giving;
  for (Tree* t : {&plain, &giving}) {
    t->Start();
    t->tree.File("MANY.ZIP", zip);
  }
  int calls = 0;
  giving.fs->SetGiveWay([&calls] { ++calls; });
  const auto lines = [](Tree& t) {
    std::string out;
    for (const auto& line : t.Lines()) out += line + "\n";
    return out;
  };
  struct {
    const char* work;
    std::function<std::string(Tree&)> run;
    int atLeast;  // one a header, a file looked at or a block read
  } steps[] = {
      {"the walk", [](Tree& t) { return std::to_string(t.fs->EnterDirectory("MANY.ZIP")); }, 2002},
      {"the list", lines, 2000},
      {"a large entry", [](Tree& t) { return t.Read("BIG.NFO"); }, 64},
      {"an archive inside", [](Tree& t) { return std::to_string(t.fs->EnterDirectory("INNER.ZIP")); }, 5},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.work);
    calls = 0;
    EXPECT_EQ(step.run(giving), step.run(plain));
    EXPECT_GE(calls, step.atLeast);
  }
}

}  // namespace
}  // namespace zl::viewer
