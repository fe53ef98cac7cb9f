#include "frontends/launcher/launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/console.h"

namespace zl {
namespace {

namespace fs = std::filesystem;

// A viewer-like program: one optional argument, --export FILE OUT and
// --cell-width 8|9; its main types back the keys it reads.
struct LauncherFixture : ::testing::Test {
  ProgramDefinition def;
  int runs = 0;
  int cellWidth = 0;
  std::string argument;
  std::vector<std::string> exported;
  std::ostringstream out, err;
  fs::path dir;

  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("zl_launcher_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    def.name = "viewer";
    def.summary = "the pack viewer";
    def.usage = "[FILE]";
    def.maxPositional = 1;
    def.options = {{"export", 2, "FILE OUT", "draw FILE into OUT"}, {"cell-width", 1, "8|9", "pixels per column"}};
    def.runWithoutFrontend = [this](const ParsedOptions& o) -> std::optional<int> {
      if (!o.Has("export")) return std::nullopt;
      exported = o.Arguments("export");
      return 0;
    };
    def.prepare = [this](const ParsedOptions& o, FrontendConfig& config) {
      if (const auto w = o.Value("cell-width")) {
        if (*w != "8" && *w != "9") throw UsageError("--cell-width must be 8 or 9");
        config.cellWidth = std::stoi(*w);
      }
      cellWidth = config.cellWidth;
      argument = o.positional.empty() ? "" : o.positional[0];
      return ProgramMain([this](Machine& m) {
        ++runs;
        m.exitHook = [this] { err << "[hook]"; };
        Console con(m);
        con.StartConsole();
        for (;;) {
          const uint8_t k = con.GetKey();
          if (k == 'q') return 0;
          con.PutChar(k);
        }
      });
    };
  }
  int Launch(std::vector<std::string> args) { return RunLauncher(def, args, out, err); }
  fs::path Script(const std::string& text) {
    const fs::path p = dir / "keys.txt";
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  static int Lines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }
};

TEST_F(LauncherFixture, UsageProblemsAreOneLineWithAHintAndExit2) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--keys"}, "'--keys' needs an argument"},
      {{"--export", "a"}, "'--export' needs arguments"},
      {{"--frontend=tty"}, "unknown front end 'tty'"},
      {{"--scale", "0", "--frontend=headless"}, "--scale"},
      {{"--scale=two"}, "--scale"},
      {{"--mute=yes"}, "takes no '=' value"},
      {{"a", "b"}, "too many arguments ('b')"},
      {{"--frontend=headless", "--cell-width", "7"}, "--cell-width must be 8 or 9"},
  };
  for (const auto& c : cases) {
    out.str("");
    err.str("");
    EXPECT_EQ(Launch(c.args), 2) << c.says;
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("--help"), std::string::npos) << err.str();
    EXPECT_EQ(Lines(err.str()), 1) << err.str();
    EXPECT_TRUE(out.str().empty());
  }
  EXPECT_EQ(runs, 0);
}

TEST_F(LauncherFixture, HelpAndVersion) {
  EXPECT_EQ(Launch({"--help"}), 0);
  for (const char* word : {"Usage: viewer", "--frontend=window|terminal|headless", "--keys FILE|-", "--mute",
                           "--scale N", "--version", "--export FILE OUT", "--cell-width 8|9", "[FILE]"})
    EXPECT_NE(out.str().find(word), std::string::npos) << word;
  out.str("");
  EXPECT_EQ(Launch({"--version"}), 0);
  EXPECT_EQ(out.str().rfind("viewer ", 0), 0u);
  EXPECT_TRUE(err.str().empty());
  EXPECT_EQ(runs, 0);
}

TEST_F(LauncherFixture, RunsHeadlessFromAKeyScript) {
  const fs::path keys = Script("hi{Enter}\n{wait 10}{snap s.bin}q");
  EXPECT_EQ(Launch({"--frontend=headless", "--keys", keys.string(), "--cell-width=8", "pack.ans"}), 0) << err.str();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(cellWidth, 8);
  EXPECT_EQ(argument, "pack.ans");
  EXPECT_EQ(err.str(), "[hook]");
  // Snap paths are relative to the directory the program started in.
  EXPECT_TRUE(fs::exists(fs::current_path() / "s.bin"));
  fs::remove(fs::current_path() / "s.bin");
}

TEST_F(LauncherFixture, ScriptEndedAndBreakCodes) {
  EXPECT_EQ(Launch({"--frontend", "headless", "--keys", Script("abc").string()}), 3);
  EXPECT_EQ(err.str(), "[hook]key script ended\n");
  err.str("");
  EXPECT_EQ(Launch({"--frontend=headless", "--keys", Script("a{Ctrl-Break}").string()}), 255);
  EXPECT_EQ(err.str(), "[hook]");  // no message, the exit hooks ran
  err.str("");
  // No script: refused before the program starts.
  EXPECT_EQ(Launch({"--frontend=headless"}), 2);
  EXPECT_NE(err.str().find("the headless front end needs a key script (--keys FILE"), std::string::npos) << err.str();
  EXPECT_EQ(Lines(err.str()), 1) << err.str();
  EXPECT_EQ(runs, 2);  // the two runs above only
}

TEST_F(LauncherFixture, BadKeyScriptFailsBeforeTheProgramStarts) {
  struct Case {
    std::string text;
    const char* says;
  } cases[] = {
      {"ab\n {Entr}", ":2:2: unknown token {Entr}"},
      {"ok\xE2\x82\xAC", ":1:3: character U+20AC has no code page 437 byte"},
  };
  for (const auto& c : cases) {
    err.str("");
    const fs::path keys = Script(c.text);
    EXPECT_EQ(Launch({"--frontend=headless", "--keys", keys.string()}), 2);
    EXPECT_NE(err.str().find(keys.string() + c.says), std::string::npos) << err.str();
  }
  err.str("");
  EXPECT_EQ(Launch({"--frontend=headless", "--keys", (dir / "missing.txt").string()}), 2);
  EXPECT_NE(err.str().find("missing.txt: No such file or directory"), std::string::npos) << err.str();
  EXPECT_EQ(runs, 0);
}

TEST_F(LauncherFixture, ProgramOwnRunWithoutFrontend) {
  EXPECT_EQ(Launch({"--export", "in.ans", "out.png"}), 0);
  EXPECT_EQ(exported, (std::vector<std::string>{"in.ans", "out.png"}));
  EXPECT_EQ(runs, 0);
}

TEST_F(LauncherFixture, WithoutDisplayOrTerminalAsksToPickAFrontEnd) {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) GTEST_SKIP() << "running in a terminal";
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string savedDisplay = display ? display : "", savedWayland = wayland ? wayland : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const int code = Launch({});
  if (display) setenv("DISPLAY", savedDisplay.c_str(), 1);
  if (wayland) setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
  EXPECT_EQ(code, 2);
  EXPECT_NE(err.str().find("--frontend=window|terminal|headless"), std::string::npos) << err.str();
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace zl
