#include "viewer/file_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/viewer/fakes.h"

namespace zl::viewer {
namespace {

using testing::TempTree;

std::vector<std::string> Names(const FileList& list) {
  std::vector<std::string> out;
  for (const auto& e : list.entries()) out.push_back(e.name);
  return out;
}

// A file system whose C: is a temporary tree, started in `start` below it.
struct Tree {
  TempTree tree;
  std::unique_ptr<PosixFileSystem> fs;
  ListState state;
  FileList list;

  void Start(const std::string& start) {
    fs = std::make_unique<PosixFileSystem>(std::vector<std::string>{tree.root().string()}, tree.Path(start));
    state.startDir = fs->Current();
  }
  std::vector<std::string> Build() {
    list.Build(*fs, state);
    return Names(list);
  }
};

std::string Sauce(const std::string& title, const std::string& author) {
  std::string r = "SAUCE00";
  r += (title + std::string(35, ' ')).substr(0, 35);
  r += (author + std::string(20, ' ')).substr(0, 20);
  r += std::string(128 - r.size(), '\0');
  return r;
}

TEST(Pattern, MatchesLikeTheDosSearch) {
  struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},      {"*.*", "X.ANS", true},     {"*.*", "..", true},
      {"*", "..", true},            {"..", "..", true},         {"*.ANS", "..", false},
      {"*.ANS", "x.ans", true},     {"*.ANS", "X.AnS", true},   {"*.ANS", "X.ANSI", false},
      {"*.ANS", "a.b.ans", true},   {"*.ANS", "ANS", false},    {"A?C.*", "abc.nfo", true},
      {"A?C.*", "ac.nfo", false},   {"A*.*", "ART", true},      {"A*.*", "BART", false},
      {"*.RAD", "tune.rad", true},  {"?", "ab", false},         {"*a*b", "xxaxxb", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Pattern, SortsByUpperCaseThenBytes) {
  std::vector<std::string> names = {"b.ans", "a.ans", "A.ANS", "AB.ANS", "A.ANSX", "_x.ans", "Z.ANS"};
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return NameLess(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"A.ANS", "a.ans", "A.ANSX", "AB.ANS", "b.ans", "Z.ANS", "_x.ans"}));
  EXPECT_EQ(UpperExtension("tune.rad"), "RAD");
  EXPECT_EQ(UpperExtension("a.b.Nfo"), "NFO");
  EXPECT_EQ(UpperExtension("noext"), "");
}

TEST(FileList, DirectoriesThenFilesThenDrives) {
  Tree t;
  t.tree.File("sub/X.ANS");
  t.tree.File("sub/B.RAD");
  t.tree.File("sub/A.NFO");
  t.tree.Dir("sub/Z");
  t.tree.File("sub/readme.txt");
  t.Start("sub");
  EXPECT_EQ(t.Build(), (std::vector<std::string>{"..", "Z", "A.NFO", "B.RAD", "X.ANS", "A:", "B:", "C:"}));
  EXPECT_EQ(t.list.entries()[0].kind, EntryKind::kDirectory);
  EXPECT_EQ(t.list.entries()[2].kind, EntryKind::kPlainFile);
  EXPECT_EQ(t.list.entries()[5].kind, EntryKind::kDrive);
  EXPECT_EQ(t.state.searchPattern, "*.*");
}

TEST(FileList, RootHasNoParentAndEmptyDirectoryOnlyParent) {
  Tree t;
  t.tree.Dir("empty");
  t.Start("");
  EXPECT_EQ(t.Build(), (std::vector<std::string>{"empty", "A:", "B:", "C:"}));
  t.fs->EnterDirectory("empty");
  EXPECT_EQ(t.Build(), (std::vector<std::string>{"..", "A:", "B:", "C:"}));
}

TEST(FileList, CaseHiddenLinksAndSpecialFiles) {
  Tree t;
  t.tree.File("d/b.ans");
  t.tree.File("d/A.ANS");
  t.tree.File("d/a.ans");
  t.tree.File("d/Mixed.Nfo");
  t.tree.File("d/.hidden.ans");
  t.tree.Dir("d/.hiddendir");
  t.tree.Dir("d/real");
  t.tree.File("d/target.asc");
  ASSERT_EQ(::symlink("real", t.tree.Path("d/linkdir").c_str()), 0);
  ASSERT_EQ(::symlink("target.asc", t.tree.Path("d/link.ans").c_str()), 0);
  ASSERT_EQ(::symlink("missing", t.tree.Path("d/broken.ans").c_str()), 0);
  ASSERT_EQ(::mkfifo(t.tree.Path("d/pipe.ans").c_str(), 0644), 0);
  t.tree.Dir("d/dir.ans");
  t.Start("d");
  EXPECT_EQ(t.Build(), (std::vector<std::string>{"..", "dir.ans", "linkdir", "real", "A.ANS", "a.ans", "b.ans",
                                                 "link.ans", "Mixed.Nfo", "target.asc", "A:", "B:", "C:"}));
}

TEST(FileList, LimitOf225CountsDirectoriesFirst) {
  Tree t;
  for (int i = 0; i < 10; ++i) t.tree.Dir("big/dir" + std::to_string(i));
  for (int i = 0; i < 300; ++i) t.tree.File("big/f" + std::to_string(1000 + i) + ".ans");
  t.Start("big");
  const auto names = t.Build();
  ASSERT_EQ(names.size(), 225u + 3u);
  EXPECT_EQ(names[0], "..");
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(t.list.entries()[size_t(i)].kind, EntryKind::kDirectory);
  for (size_t i = 11; i < 225; ++i) {
    EXPECT_EQ(t.list.entries()[i].kind, EntryKind::kPlainFile);
    EXPECT_TRUE(NameLess(names[i - 1], names[i]) || i == 11);
  }
  EXPECT_EQ(names[225], "A:");
}

TEST(FileList, LimitOf225WithOnlyDirectories) {
  Tree t;
  for (int i = 0; i < 230; ++i) t.tree.Dir("many/d" + std::to_string(100 + i));
  t.tree.File("many/late.ans");
  t.Start("many");
  const auto names = t.Build();
  ASSERT_EQ(names.size(), 225u + 3u);
  EXPECT_EQ(t.list.entries()[224].kind, EntryKind::kDirectory);
}

TEST(FileList, FailedChangeListsStartWithDirectoryPattern) {
  Tree t;
  t.tree.Dir("start/art.ans");
  t.tree.Dir("start/other");
  t.tree.File("start/one.nfo");
  t.Start("start");
  t.fs->ChangeDirectory("/");  // somewhere else
  t.state.changeFailed = true;
  t.state.searchPattern = "*.ANS";
  EXPECT_EQ(t.Build(), (std::vector<std::string>{"art.ans", "one.nfo", "A:", "B:", "C:"}));
  EXPECT_FALSE(t.state.changeFailed);
  EXPECT_EQ(t.state.searchPattern, "*.*");
  EXPECT_EQ(t.fs->Current(), t.state.startDir);
}

TEST(FileList, NamesShownInCp437AndShortenedTo12KeepingTheExtension) {
  Tree t;
  t.tree.File("n/caf\xc3\xa9.ans");
  t.tree.File("n/bad\xff.ans");
  t.tree.File("n/\xe2\x82\xac.ans");  // the euro sign has no CP437 form
  t.tree.File("n/a very long name indeed.ans");
  t.Start("n");
  t.Build();
  const auto& e = t.list.entries();
  ASSERT_EQ(e.size(), 1u + 4u + 3u);
  EXPECT_EQ(e[1].name, "a very long name indeed.ans");
  EXPECT_EQ(e[1].shown, "a very ~.ans");
  EXPECT_EQ(e[2].shown, "bad?.ans");
  EXPECT_EQ(e[3].shown, "caf\x82.ans");
  EXPECT_EQ(e[4].shown, "?.ans");
  // The list line shows the shortened name; the full name opens.
  EXPECT_EQ(t.list.Line(1).substr(0, 14), " a very ~.ans ");
  EXPECT_NE(t.fs->Open(e[1].name), nullptr);
}

TEST(FileList, ShortNames) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"a_very_long_name_1.ans", "a_very_~.ans"},
      {"a_very_long_name_2.rad", "a_very_~.rad"},
      {"TWELVE__.ANS", "TWELVE__.ANS"},       // 12: as it is
      {"THIRTEEN_.ANS", "THIRTEE~.ANS"},
      {"no_extension_at_all", "no_extensio~"},
      {"long.extension_here", "long.extens~"},  // not an extension the list knows
      {".hidden_and_long", ".hidden_and~"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortName(c.name), c.shown) << c.name;
}

TEST(FileList, SauceProbe) {
  Tree t;
  const std::string record = Sauce("Ember Dawn", "quill");
  t.tree.File("s/titled.ans", "art\x1a" + record);
  t.tree.File("s/exact.ans", record);  // exactly 128 bytes: not probed
  t.tree.File("s/plain.ans", std::string(300, 'x'));
  t.tree.File("s/readonly.ans", "ro\x1a" + record);
  ::chmod(t.tree.Path("s/readonly.ans").c_str(), 0444);
  t.Start("s");
  t.Build();
  // .., exact, plain, readonly, titled
  for (size_t i = 1; i <= 4; ++i) t.list.Probe(i, *t.fs);
  const auto& e = t.list.entries();
  EXPECT_EQ(e[1].kind, EntryKind::kPlainFile);
  EXPECT_EQ(e[2].kind, EntryKind::kPlainFile);
  EXPECT_EQ(e[3].kind, EntryKind::kSauceFile);
  EXPECT_EQ(e[4].kind, EntryKind::kSauceFile);
  const std::string line = t.list.Line(4);
  ASSERT_EQ(line.size(), 76u);
  // Position p of the line is screen column p + 2: title from column 19,
  // author from column 58.
  EXPECT_EQ(line.substr(1, 12), "titled.ans  ");
  EXPECT_EQ(line.substr(16, 35), (std::string("Ember Dawn") + std::string(25, ' ')));
  EXPECT_EQ(line.substr(55, 20), (std::string("quill") + std::string(15, ' ')));
  EXPECT_EQ(line.substr(51, 4), "    ");
  EXPECT_EQ(line.back(), ' ');
  EXPECT_EQ(t.list.Line(0).substr(16, 3), "DIR");
  EXPECT_EQ(t.list.Line(5).substr(16, 5), "Drive");
}

// In the whole-file mode a file without a record shows how its text is read
// where a title would be; the list of the page mode stays as it was.
TEST(FileList, WholeFileModeShowsTheDialect) {
  for (const bool whole : {true, false}) {
    Tree t;
    t.tree.File("d/a.ans", "\xe2\x96\x88 utf-8");
    t.tree.File("d/b.pcb", "@X1Fhi");
    t.tree.File("d/c.pcb", "@X1F\xe2\x96\x88");
    t.tree.File("d/d.ans", "plain \xdb");
    t.tree.File("d/e.ans", "\xe2\x96\x88\x1a" + Sauce("Titled", "quill"));
    t.state.textFiles = whole;
    t.Start("d");
    const auto names = t.Build();
    std::vector<std::string> shown;
    for (size_t i = 1; i < names.size() && t.list.entries()[i].kind != EntryKind::kDrive; ++i) {
      t.list.Probe(i, *t.fs);
      std::string title = t.list.Line(i).substr(16, 14);
      shown.push_back(title.substr(0, title.find_last_not_of(' ') + 1));
    }
    if (whole) {
      EXPECT_EQ(shown, (std::vector<std::string>{"UTF-8", "PCBoard", "PCBoard UTF-8", "", "Titled"}));
    } else {
      EXPECT_EQ(shown, (std::vector<std::string>{"", "", "Titled"}));
    }
  }
}

TEST(FileList, ProbeNeverOpensAFifo) {
  Tree t;
  t.tree.File("f/X.ANS", std::string(200, 'x'));
  t.Start("f");
  t.Build();
  // The file turns into a FIFO between the listing and the probe.
  std::filesystem::remove(t.tree.Path("f/X.ANS"));
  ASSERT_EQ(::mkfifo(t.tree.Path("f/X.ANS").c_str(), 0644), 0);
  t.list.Probe(1, *t.fs);
  EXPECT_EQ(t.list.entries()[1].kind, EntryKind::kPlainFile);
  EXPECT_TRUE(t.list.entries()[1].probed);
  EXPECT_EQ(t.fs->Open("X.ANS"), nullptr);
}

}  // namespace
}  // namespace zl::viewer
