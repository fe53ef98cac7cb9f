// Batch export over an archive-sized run: inputs read from a list as the run
// goes, a run resumed after an interruption, and the manifest's lines.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/batch.h"
#include "export/export.h"
#include "tests/viewer/fakes.h"

namespace zl::viewer {
namespace {

namespace fs = std::filesystem;
using testing::ReadHostFile;
using testing::SauceFields;
using testing::TempTree;

BatchSettings Settings(ExportFormat format) {
  BatchSettings s;
  s.format = format;
  s.jobs = 3;
  s.makeFileSystem = [] { return std::unique_ptr<FileSystem>(PosixFileSystem::FromHost()); };
  return s;
}

// Every regular file below `dir`, by its path below it, with its bytes.
std::map<std::string, std::string> Tree(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = ReadHostFile(e.path().string());
  return out;
}

void SetChanged(const std::string& path, int64_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(ExportResume, AnInterruptedRunResumedGivesEveryOutputOnceAsAWholeRunDoes) {
  TempTree tree;
  for (int i = 0; i < 12; ++i) tree.File("pack/P" + std::to_string(i) + ".ANS", "\x1b[3" + std::to_string(i % 8) + "mpiece " + std::to_string(i));
  std::ostringstream err;
  ASSERT_EQ(RunBatch({tree.Path("pack")}, tree.Path("whole"), Settings(ExportFormat::kPng), err), 0) << err.str();

  // The interrupted run got half the files done (and left nothing under a
  // final name that is not whole: outputs only get their names whole).
  std::vector<std::string> half;
  for (int i = 0; i < 6; ++i) half.push_back(tree.Path("pack/P" + std::to_string(i) + ".ANS"));
  ASSERT_EQ(RunBatch(half, tree.Path("resumed"), Settings(ExportFormat::kPng), err), 0);
  // One output older than its input is done again.
  SetChanged(tree.Path("resumed/P0.png"), 1000);
  const auto before = fs::last_write_time(tree.Path("resumed/P1.png"));

  BatchSettings resume = Settings(ExportFormat::kPng);
  resume.resume = true;
  std::ostringstream again;
  ASSERT_EQ(RunBatch({tree.Path("pack")}, tree.Path("resumed"), resume, again), 0) << again.str();
  EXPECT_NE(again.str().find("5 files already done, not exported again"), std::string::npos) << again.str();
  EXPECT_EQ(fs::last_write_time(tree.Path("resumed/P1.png")), before);
  EXPECT_EQ(Tree(tree.Path("resumed")), Tree(tree.Path("whole")));
}

TEST(ExportResume, ListedInputsWithOddNamesAndTheManifest) {
  TempTree tree;
  SauceFields record;
  record.title = "Ember \"Dawn\"";
  record.author = "quill";
  record.group = "zl";
  record.date = "19960412";
  tree.File("a piece.ans", std::string("two\r\nrows") + "\x1a" + record.Bytes());
  tree.File("new\nline.ans", "nl");
  tree.File("caf\xe9.asc", "latin-1 name");
  tree.File("plain.nfo", "p");

  struct Case {
    bool nul;
    std::string list;
  };
  const std::vector<Case> cases = {
      {false, tree.Path("a piece.ans") + "\r\n\n" + tree.Path("plain.nfo") + "\n" + tree.Path("caf\xe9.asc") + "\n" +
                  tree.Path("missing.ans")},
      {true, tree.Path("a piece.ans") + '\0' + tree.Path("new\nline.ans") + '\0' + '\0' + tree.Path("plain.nfo")},
  };
  for (const auto& c : cases) {
    std::istringstream list(c.list);
    BatchSettings s = Settings(ExportFormat::kTxt);
    s.moreInputs = [&list, &c] { return NextListedPath(list, c.nul); };
    std::ostringstream manifest, err;
    s.manifest = &manifest;
    const std::string out = tree.Path(c.nul ? "nul" : "lines");
    EXPECT_EQ(RunBatch({}, out, s, err), c.nul ? 0 : 1) << err.str();
    // A listed file's output keeps its folders below OUTDIR.
    EXPECT_EQ(ReadHostFile(out + tree.Path("a piece.txt")), "two\nrows\n");
    EXPECT_EQ(ReadHostFile(out + tree.Path("plain.txt")), "p\n");
    if (c.nul) EXPECT_EQ(ReadHostFile(out + tree.Path("new_line.txt")), "nl\n");  // control bytes in names become _

    // A line per input, as JSON; the SAUCE fields of the one that has them.
    std::vector<std::string> lines;
    std::istringstream in(manifest.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines.size(), c.nul ? 3u : 4u) << manifest.str();
    std::string piece, missing, latin;
    for (const auto& l : lines) {
      if (l.find("a piece") != std::string::npos) piece = l;
      if (l.find("missing") != std::string::npos) missing = l;
      if (l.find("caf") != std::string::npos) latin = l;
      EXPECT_EQ(l.front(), '{');
      EXPECT_EQ(l.back(), '}');
    }
    EXPECT_NE(piece.find("\"output\":" + JsonString(out + tree.Path("a piece.txt"))), std::string::npos) << piece;
    EXPECT_NE(piece.find("\"format\":\"txt\",\"width\":80,\"rows\":2,"), std::string::npos) << piece;
    EXPECT_NE(piece.find("\"title\":\"Ember \\\"Dawn\\\"\",\"author\":\"quill\",\"group\":\"zl\",\"date\":\"19960412\""),
              std::string::npos)
        << piece;
    EXPECT_NE(piece.find("\"bytes\":9,"), std::string::npos) << piece;
    EXPECT_NE(piece.find("\"error\":null}"), std::string::npos) << piece;
    if (!c.nul) {
      EXPECT_NE(missing.find("\"error\":\"viewer: cannot read"), std::string::npos) << missing;
      // A name's byte that is not UTF-8 is kept as its escape.
      EXPECT_NE(latin.find("caf\\udce9.asc"), std::string::npos) << latin;
    }
  }
}

TEST(ExportResume, JsonStringsAndListedPaths) {
  EXPECT_EQ(JsonString("a\"b\\c\n\x01\x7f"), "\"a\\\"b\\\\c\\u000a\\u0001\\u007f\"");
  EXPECT_EQ(JsonString("\xc3\xa9\xff"), "\"\xc3\xa9\\udcff\"");
  std::istringstream lines("one\r\n\ntwo\nthree");
  EXPECT_EQ(NextListedPath(lines, false), std::optional<std::string>("one"));
  EXPECT_EQ(NextListedPath(lines, false), std::optional<std::string>("two"));
  EXPECT_EQ(NextListedPath(lines, false), std::optional<std::string>("three"));
  EXPECT_EQ(NextListedPath(lines, false), std::nullopt);
}

}  // namespace
}  // namespace zl::viewer
