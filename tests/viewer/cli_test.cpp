// The viewer binary's command line: --export and its options, as users and
// scripts call it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/viewer/archive_writer.h"
#include "tests/viewer/fakes.h"

namespace {

using Result = zl::viewer::testing::CommandResult;

// Appends args as it stands, so the caller writes the spaces between options and file names.
// ZL_BINARY_DIR has to be in the environment: getenv's result goes straight into a std::string,
// which must not be built from a null pointer.
Result Viewer(const std::string& args) {
  return zl::viewer::testing::RunCommand(std::string(std::getenv("ZL_BINARY_DIR")) + "/bin/viewer " + args);
}

// Needs ZL_SOURCE_DIR set, as Viewer needs its own variable. rel starts without a slash, because
// "/demo/" already ends in one.
std::string Demo(const std::string& rel) { return std::string(std::getenv("ZL_SOURCE_DIR")) + "/demo/" + rel; }

// Reads the width from a PNG's first chunk: 8 signature bytes, 4 of length and 4 of chunk type
// come before it, so it sits big-endian at bytes 16 to 19. For 640 those bytes are 0, 0, 2 and
// 128, and 2 * 256 + 128 = 640. The array starts zeroed, so a file that cannot be opened gives 0
// and fails the width checks.
uint32_t PngWidth(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  return uint32_t(header[16]) << 24 | uint32_t(header[17]) << 16 | uint32_t(header[18]) << 8 | header[19];
}

TEST(Cli, Export) {
  zl::viewer::testing::TempTree tree;
  const std::string out = tree.Path("o");
  // Exit codes follow one pattern here: 0 for success, 1 when a file cannot be read, 2 when the
  // command line itself is refused. Rows run in order, and the ones that succeed leave the files
  // measured after the loop.
  struct {
    std::string args;
    int code;
    std::string mentions;
  } cases[] = {
      {"--export " + Demo("SHORT.ANS") + " " + out + ".txt", 0, ""},
      {"--export " + Demo("SHORT.ANS") + " " + out + ".bin", 0, ""},
      {"--cell-width 8 --export " + Demo("SHORT.ANS") + " " + out + "8.png", 0, ""},
      {"--export " + Demo("SHORT.ANS") + " " + out + "9.png", 0, ""},
      {"--export " + tree.Path("missing.ans") + " " + out + ".txt", 1, "missing.ans"},
      {"--export " + Demo("SHORT.ANS"), 2, "--help"},
      {"--cell-width 7 --export " + Demo("SHORT.ANS") + " " + out + ".png", 2, "--cell-width"},
      {"--export " + Demo("SHORT.ANS") + " " + out + ".txt extra", 2, "--help"},
      {"--help", 0, "--export"},
  };
  for (const auto& c : cases) {
    const Result r = Viewer(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.args << "\n" << r.output;
  }
  // Opening with ate puts the read position at the end, so tellg gives the file's size; if the
  // export wrote no file it gives -1 and the check fails.
  std::ifstream bin(out + ".bin", std::ios::binary | std::ios::ate);
  EXPECT_EQ(bin.tellg(), 32768);
  // Both images are 80 cells across: 80 * 8 = 640 with --cell-width 8, and 80 * 9 = 720 for the
  // export that names no cell width.
  EXPECT_EQ(PngWidth(out + "8.png"), 640u);
  EXPECT_EQ(PngWidth(out + "9.png"), 720u);
  std::ifstream txt(out + ".txt");
  std::string first;
  std::getline(txt, first);
  EXPECT_FALSE(first.empty() && txt.eof());
}

TEST(Cli, AnimatedExport) {
  zl::viewer::testing::TempTree tree;
  const std::string out = tree.Path("o");
  const std::string art = Demo("SHORT.ANS");
  // The first three rows must write files: one per extension, in either letter case, and one batch
  // of two inputs into a folder. The rest must fail: 2 for options that clash or hold a bad value,
  // 1 for a path that cannot be written. --hold 61 is just past the limit of 60, and 1e3 shows
  // that exponent notation is refused.
  struct {
    std::string args;
    int code;
    std::string mentions;
  } cases[] = {
      {"--export " + art + " " + out + ".webp --baud 38400 --hold 0.5 --scale 2", 0, ""},
      {"--export " + art + " " + out + ".GIF", 0, ""},
      {"--export " + art + " " + Demo("SUNDOWN.ANS") + " -o " + out + "-dir --format gif", 0, ""},
      {"--export " + art + " " + out + ".webp --thumb 100", 2, "--thumb is for .png"},
      {"--export " + art + " " + out + ".gif --full --baud 2400", 2, "--full and --baud"},
      {"--export " + art + " " + out + ".png --baud 2400", 2, "for .webp and .gif"},
      {"--export " + art + " " + out + ".gif --hold 61", 2, "--hold needs seconds from 0 to 60"},
      {"--export " + art + " " + out + ".gif --hold 1e3", 2, "--hold needs seconds"},
      {"--export " + art + " " + out + ".gif --baud 200", 2, "--baud needs a whole number"},
      {"--export " + art + " " + tree.Path("nodir/o.webp"), 1, "cannot write " + tree.Path("nodir/o.webp")},
      {"--export " + art + " " + out + "2.gif --record " + out + ".webm", 2, "--record does not go with --export"},
  };
  for (const auto& c : cases) {
    const Result r = Viewer(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.args << "\n" << r.output;
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(out + ".webp"));
  EXPECT_TRUE(std::filesystem::is_regular_file(out + ".GIF"));
  // A batch names each output after its input with the extension replaced by the format, so
  // SUNDOWN.ANS becomes SUNDOWN.gif.
  EXPECT_TRUE(std::filesystem::is_regular_file(out + "-dir/SUNDOWN.gif"));
  // The row that wrote to nodir/o.webp had to fail without creating the parent folder on the way.
  EXPECT_FALSE(std::filesystem::exists(tree.Path("nodir")));
}

// --cat and --export FILE -: the same UTF-8 on standard output; the options
// that do not go with them refused.
TEST(Cli, CatWritesToStandardOutput) {
  zl::viewer::testing::TempTree tree;
  const std::string piece = Demo("SHORT.ANS");
  const Result cat = Viewer("--cat " + piece);
  ASSERT_EQ(cat.code, 0) << cat.output;
  // rfind with position 0 can match only at the very start, so this is a prefix test. The text
  // must open with an escape that resets the attributes and sets a 24-bit foreground colour.
  EXPECT_EQ(cat.output.rfind("\x1b[0;38;2;", 0), 0u) << cat.output.substr(0, 40);
  // Whole outputs are compared, so a single extra progress line or message in either command would
  // break the equality.
  EXPECT_EQ(Viewer("--export " + piece + " -").output, cat.output);
  EXPECT_EQ(Viewer("--export " + piece + " - --format utf8ansi").output, cat.output);
  const Result old = Viewer("--cat " + piece + " --colors 16");
  EXPECT_EQ(old.code, 0);
  // With 16 colours the 24-bit form must be gone from the entire output, not just from its first
  // escape.
  EXPECT_EQ(old.output.find("38;2;"), std::string::npos);
  struct {
    std::string args;
    int code;
    std::string mentions;
  } cases[] = {
      {"--cat " + tree.Path("missing.ans"), 1, "missing.ans"},
      {"--cat " + piece + " --colors 8", 2, "--colors must be 256 or 16"},
      {"--cat " + piece + " more", 2, "--cat takes one FILE"},
      {"--export " + piece + " - --format txt", 2, "utf8ansi only"},
      {"--export " + piece + " " + tree.Path("o.txt") + " --colors 16", 2, "--colors goes with"},
      {"--export " + piece + " -o " + tree.Path("out") + " --format utf8ansi", 2, "standard output"},
  };
  for (const auto& c : cases) {
    const Result r = Viewer(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.args << "\n" << r.output;
  }
}

// An output that cannot be written is named once, with the system's reason.
TEST(Cli, ExportWriteErrorsSayItOnce) {
  zl::viewer::testing::TempTree tree;
  for (const char* ext : {".png", ".txt"}) {
    // The folder nodir is never created, so opening the output fails with the system error whose
    // text is matched below. Two extensions are tried so that the image and text exports both have
    // to report it alike.
    const std::string out = tree.Path("nodir/o") + ext;
    const Result r = Viewer("--export " + Demo("SHORT.ANS") + " " + out);
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find("viewer: cannot write " + out + ": No such file or directory\n"), std::string::npos)
        << r.output;
    // The inner find locates the first message and the outer one searches from one character
    // later, so a hit means it was printed twice. If the message never appeared, npos + 1 wraps to
    // 0 and this check passes; the check above is the one that catches that.
    EXPECT_EQ(r.output.find("cannot write", r.output.find("cannot write") + 1), std::string::npos) << r.output;
  }
}

TEST(Cli, ExportReachesIntoArchives) {
  using zl::viewer::testing::WriteArchive;
  zl::viewer::testing::TempTree tree;
  // The archive is built in memory with the default zip format and holds one entry in a subfolder,
  // so the path given to --export has to run through the archive's own name.
  tree.File("PACK.ZIP", WriteArchive({{"ART/LOGO.ANS", "\x1b[1;31mlogo"}}));
  tree.File("REAL.ZIP/ART/LOGO.ANS", "real");  // a real folder of the name wins
  const std::string out = tree.Path("o.txt");
  struct {
    std::string file;
    int code;
    std::string result;  // the first line written, or what the message names
  } cases[] = {
      {tree.Path("PACK.ZIP/ART/LOGO.ANS"), 0, "logo"},
      {tree.Path("REAL.ZIP/ART/LOGO.ANS"), 0, "real"},
      {tree.Path("PACK.ZIP/ART/NONE.ANS"), 1, "PACK.ZIP/ART/NONE.ANS"},
  };
  for (const auto& c : cases) {
    // Each case writes to the same output, so the previous result is removed first; otherwise an
    // export that wrote nothing could be judged by the text of the case before it.
    std::filesystem::remove(out);
    const Result r = Viewer("--export " + c.file + " " + out);
    EXPECT_EQ(r.code, c.code) << c.file << "\n" << r.output;
    std::ifstream txt(out);
    std::string first;
    std::getline(txt, first);
    // On success the exported first line is searched, on failure the program's message. Searching
    // for a part rather than comparing allows for other text around it, such as the rest of the
    // error line.
    EXPECT_NE((c.code == 0 ? first : r.output).find(c.result), std::string::npos) << c.file << "\n" << r.output;
  }
}

TEST(Cli, FrontEndRunsTheirArgumentsAndOptions) {
  zl::viewer::testing::TempTree tree;
  tree.File("A.ANS", "first file");
  tree.File("B.ANS", "second file");
  // The snapshot is taken before Esc leaves the viewer, so s.bin holds the page while the file is
  // on show.
  tree.File("keys", "{snap " + tree.Path("s.bin") + "}{Esc}");
  // At a modem's speed the first key finishes the drawing, the second leaves.
  tree.File("twice", "{Esc}{Esc}");
  const std::string keys = " --frontend=headless --keys " + tree.Path("keys") + " ";
  // A glob that matched two files: the first is shown, the second ignored.
  Result r = Viewer(keys + tree.Path("A.ANS") + " " + tree.Path("B.ANS"));
  EXPECT_EQ(r.code, 0) << r.output;
  std::ifstream snap(tree.Path("s.bin"), std::ios::binary);
  std::string page((std::istreambuf_iterator<char>(snap)), std::istreambuf_iterator<char>());
  // An assertion that stops the test, because the loop below indexes the page up to byte 18.
  ASSERT_GE(page.size(), 20u);
  std::string row;
  // The page stores two bytes a cell with the character first, so the even offsets spell the text:
  // bytes 0, 2, 4 up to 18 give the ten letters of "first file".
  for (size_t i = 0; i < 10; ++i) row.push_back(page[2 * i]);
  EXPECT_EQ(row, "first file");
  struct {
    std::string args;
    int code;
    std::string says;
  } cases[] = {
      {"--frontend=headless " + tree.Path("A.ANS"), 2, "the headless front end needs a key script"},
      {keys + "--baud 299 " + tree.Path("A.ANS"), 2, "--baud needs a whole number from 300 to 115200"},
      {keys + "--baud 115201 " + tree.Path("A.ANS"), 2, "--baud"},
      {keys + "--baud fast " + tree.Path("A.ANS"), 2, "--baud"},
      {"--frontend=headless --keys " + tree.Path("twice") + " --baud 115200 " + tree.Path("A.ANS"), 0, ""},
      {"--help", 0, "--baud N"},
  };
  // The speeds 299 and 115201 lie one step outside the accepted range at either end, while 115200
  // itself must run and exit with 0.
  for (const auto& c : cases) {
    r = Viewer(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
  }
}

}  // namespace

// The list's text rows of a snapshot file (the text memory).
std::string SnapText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text;
  // Keeps the character of each two-byte cell and stops after 4000 bytes, which is 2000 cells or
  // 80 by 25. Rows are joined without line breaks. An unreadable file gives an empty string, so a
  // caller that checks for absent text should also check for some text that must be there.
  for (size_t i = 0; i + 1 < page.size() && i < 4000; i += 2) text.push_back(page[i]);
  return text;
}

TEST(Cli, RootIsTheWholeFileSystem) {
  zl::viewer::testing::TempTree tree;
  tree.File("pack/SUB/IN.ANS", "inside");
  tree.File("pack/TOP.ANS", "top");
  const std::string pack = tree.Path("pack");
  // At the top, into SUB, and back up by its "..": at the top again.
  tree.File("keys", "{snap " + tree.Path("top.bin") + "}{Home}{Enter}{snap " + tree.Path("sub.bin") +
                        "}{Home}{Enter}{snap " + tree.Path("back.bin") + "}");
  // The script runs dry in the list: exit 3.
  const std::string keys = "--frontend=headless --keys " + tree.Path("keys") + " ";
  // Each {Home}{Enter} opens the first row of the list: SUB at the top, then ".." inside SUB. The
  // three snapshots therefore show the top, the subfolder and the top again.
  Result r = Viewer(keys + "--root " + pack);
  EXPECT_EQ(r.code, 3) << r.output;
  const std::string sub = SnapText(tree.Path("sub.bin"));
  EXPECT_NE(sub.find("IN.ANS"), std::string::npos);
  EXPECT_NE(sub.find(".."), std::string::npos) << "below the top, \"..\" is there";
  for (const char* snap : {"top.bin", "back.bin"}) {
    const std::string top = SnapText(tree.Path(snap));
    // Finding TOP.ANS proves that the snapshot was written and shows the right folder; without it
    // the two absence checks below would pass on an empty page.
    EXPECT_NE(top.find("TOP.ANS"), std::string::npos) << snap;
    EXPECT_EQ(top.find(".."), std::string::npos) << snap;
    EXPECT_EQ(top.find("Drive"), std::string::npos) << snap;
  }
  // Without --root the same folder lists its ".." and the drives.
  r = Viewer(keys + pack + "/");
  EXPECT_EQ(r.code, 3) << r.output;
  const std::string host = SnapText(tree.Path("top.bin"));
  EXPECT_NE(host.find("Drive"), std::string::npos);
  EXPECT_NE(host.find(".."), std::string::npos);

  // One path does not exist and the other is a file; both must be refused as a root with the same
  // message and exit code 2.
  for (const std::string& bad : {tree.Path("missing"), tree.Path("pack/TOP.ANS")}) {
    r = Viewer(keys + "--root " + bad);
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_NE(r.output.find("--root needs a folder: " + bad), std::string::npos) << r.output;
  }
}

TEST(Cli, GalleryRefusals) {
  zl::viewer::testing::TempTree tree;
  tree.File("pack/A.ANS", "art");
  tree.File("web/viewer.html", "<!doctype html>");
  const std::string pack = tree.Path("pack"), out = tree.Path("out"), web = " --web " + tree.Path("web");
  // The refusals come first and the one valid command last, so the files looked for after the loop
  // come from that final row. A pack that is a plain file gives 1, not 2: the options are in order
  // but the input cannot serve.
  struct {
    std::string args;
    int code;
    std::string says;
  } cases[] = {
      {"--export " + pack + " --gallery" + web, 2, "--gallery and --web go with -o DIR"},
      {"--export " + pack + " " + pack + " -o " + out + " --gallery" + web, 2, "--gallery takes one PACK"},
      {"--export " + pack + " -o " + out + " --gallery --format txt" + web, 2, "no --format or -j"},
      {"--export " + pack + " -o " + out + " --gallery --web " + tree.Path("nowhere"), 2, "--web DIR"},
      {"--export " + tree.Path("pack/A.ANS") + " -o " + out + " --gallery" + web, 1, "not a folder or an archive"},
      {"--export " + pack + " -o " + out + " --gallery" + web, 0, ""},
  };
  for (const auto& c : cases) {
    const Result r = Viewer(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
  }
  EXPECT_TRUE(std::filesystem::exists(out + "/index.html"));
  // The pack holds a single piece, and thumbnails are numbered from 1.
  EXPECT_TRUE(std::filesystem::exists(out + "/thumbs/1.png"));
  EXPECT_TRUE(std::filesystem::exists(out + "/live/pack.js"));
}

TEST(Cli, GalleryLeavesLinksAlone) {
  zl::viewer::testing::TempTree tree;
  tree.File("pack/A.ANS", "art");
  tree.File("web/viewer.html", "<!doctype html>");
  tree.File("victim", "kept");
  tree.File("elsewhere/keep", "kept");
  const std::string out = tree.Path("out");
  // The links have to be in place before the run. Two stand where the gallery writes files and one
  // where it makes its live folder, so both kinds of output meet a link.
  std::filesystem::create_directories(out + "/thumbs");
  std::filesystem::create_symlink(tree.Path("victim"), out + "/index.html");
  std::filesystem::create_symlink(tree.Path("victim"), out + "/thumbs/1.png");
  std::filesystem::create_directory_symlink(tree.Path("elsewhere"), out + "/live");
  const Result r = Viewer("--export " + tree.Path("pack") + " -o " + out + " --gallery --web " + tree.Path("web"));
  EXPECT_EQ(r.code, 1) << r.output;
  // All three names must be reported, so the run may not stop at the first link it meets.
  for (const char* name : {"/index.html", "/thumbs/1.png", "/live"})
    EXPECT_NE(r.output.find(out + name + ": is a link, left alone"), std::string::npos) << name << "\n" << r.output;
  // Reads the link targets by their own paths; a write that followed a link would have changed
  // "kept".
  for (const char* kept : {"victim", "elsewhere/keep"}) {
    std::ifstream in(tree.Path(kept));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept") << kept;
  }
  const auto beside = std::filesystem::directory_iterator(tree.Path("elsewhere"));
  // The folder began with just the file keep, and directory_iterator skips "." and "..", so a
  // count of 1 means no file was added beside it.
  EXPECT_EQ(std::distance(beside, std::filesystem::directory_iterator()), 1) << "nothing written through the link";
}
