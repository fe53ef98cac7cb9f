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

// The settings file gives defaults to a run on a front end; the command line
// wins; an export is not touched by it; bad lines are warned about and
// skipped.
TEST_F(LauncherFixture, SettingsFileDefaultsAndCommandLineWins) {
  const fs::path config = dir / "config";
  fs::create_directories(config / "zlpack");
  std::ofstream(config / "zlpack" / "viewer.conf", std::ios::binary)
      << "# defaults\ncell-width = 8\nfrontend = headless\nbogus = 1\nscale = 99\n";
  const char* before = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = before ? before : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  def.settingsFile = "viewer.conf";
  def.settings = {{"cell-width", SettingSpec::Kind::kChoice, {"8", "9"}},
                  {"frontend", SettingSpec::Kind::kChoice, {"window", "terminal", "headless"}},
                  {"scale", SettingSpec::Kind::kNumber, {}, 1, 16}};
  const fs::path keys = Script("q");

  EXPECT_EQ(Launch({"--keys", keys.string()}), 0) << err.str();
  EXPECT_EQ(runs, 1);  // headless, from the settings
  EXPECT_EQ(cellWidth, 8);
  const std::string file = (config / "zlpack" / "viewer.conf").string();
  EXPECT_NE(err.str().find("viewer: " + file + ":4: unknown setting 'bogus'"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find(file + ":5: '99' is not a value for scale (1 to 16)"), std::string::npos);

  err.str("");
  EXPECT_EQ(Launch({"--keys", keys.string(), "--cell-width", "9"}), 0) << err.str();
  EXPECT_EQ(cellWidth, 9);

  err.str("");
  EXPECT_EQ(Launch({"--export", "a.ans", "a.png"}), 0);
  EXPECT_EQ(err.str(), "");  // an export reads no settings

  if (before) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST(Settings, LinesValuesAndWarnings) {
  const std::vector<SettingSpec> specs = {{"full", SettingSpec::Kind::kSwitch},
                                          {"font", SettingSpec::Kind::kChoice, {"viewer", "small"}},
                                          {"scale", SettingSpec::Kind::kNumber, {}, 1, 4}};
  struct Case {
    std::string text;
    std::vector<std::string> full, font, scale;  // "-" : not set
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"full = yes\nfont=small\n  scale =\t3 \r\n", {}, {"small"}, {"3"}, {}},
      {"# all off\n\nfull = off\n", {"-"}, {"-"}, {"-"}, {}},
      {"full = yes\nfull = no\n", {"-"}, {"-"}, {"-"}, {}},  // the last line wins
      {"full = maybe\nfont = huge\nscale = +2\nscale = 5\nnoise\ncolour = red\n",
       {"-"}, {"-"}, {"-"},
       {"f:1: 'maybe' is not a value for full (yes or no)", "f:2: 'huge' is not a value for font (viewer, small)",
        "f:3: '+2' is not a value for scale (1 to 4)", "f:4: '5' is not a value for scale (1 to 4)",
        "f:5: not a 'key = value' line: 'noise'", "f:6: unknown setting 'colour'"}},
      {"font = \x1b[2J\nscale = 2", {"-"}, {"-"}, {"2"}, {"f:1: '?[2J' is not a value for font (viewer, small)"}},
  };
  for (const auto& c : cases) {
    const Settings s = ParseSettings(c.text, specs, "f");
    auto check = [&](const std::string& key, const std::vector<std::string>& want) {
      if (want == std::vector<std::string>{"-"}) {
        EXPECT_FALSE(s.options.Has(key)) << c.text << " " << key;
      } else {
        ASSERT_TRUE(s.options.Has(key)) << c.text << " " << key;
        EXPECT_EQ(s.options.Arguments(key), want) << c.text;
      }
    };
    check("full", c.full);
    check("font", c.font);
    check("scale", c.scale);
    EXPECT_EQ(s.warnings, c.warnings) << c.text;
  }
  // A file longer than the bound: a warning, and what comes first is read.
  const Settings big = ParseSettings("scale = 1\n" + std::string(kMaxSettingsBytes, '#'), specs, "f");
  EXPECT_EQ(big.warnings.size(), 1u);
  EXPECT_TRUE(big.options.Has("scale"));
}

}  // namespace
}  // namespace zl
