// The option parser: short names, attached values, and an option that takes
// one or more arguments from among the others.
#include "frontends/common/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zl {
namespace {

const std::vector<OptionSpec> kSpecs = {
    {"export", kOneOrMoreArguments, "FILE OUT", ""},
    {"full", 0, "", ""},
    {"cell-width", 1, "8|9", ""},
    {"output", 1, "DIR", "", 'o'},
    {"jobs", 1, "N", "", 'j'},
    {"quiet", 0, "", "", 'q'},
};

ParsedOptions Parse(std::vector<std::string> args) { return ParseOptions(args, kSpecs, 1); }

TEST(Options, ManyArgumentsAmongOtherOptions) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> exported;
  } cases[] = {
      {{"--export", "a", "b"}, {"a", "b"}},
      {{"--export", "--full", "a", "b", "--cell-width", "8"}, {"a", "b"}},
      {{"--export", "a", "--cell-width", "8", "b", "c", "-o", "out"}, {"a", "b", "c"}},
      {{"--export", "a", "--", "-b"}, {"a", "-b"}},
      {{"--export", "-", "x"}, {"-", "x"}},
  };
  for (const auto& c : cases) {
    const ParsedOptions o = Parse(c.args);
    EXPECT_EQ(o.Arguments("export"), c.exported) << c.args.size();
    EXPECT_TRUE(o.positional.empty());
  }
  const ParsedOptions o = Parse({"--export", "--full", "a", "b", "--cell-width", "8"});
  EXPECT_TRUE(o.Has("full"));
  EXPECT_EQ(o.Value("cell-width"), "8");
  EXPECT_THROW(Parse({"--export"}), UsageError);
  EXPECT_THROW(Parse({"--export", "--full"}), UsageError);
}

TEST(Options, ShortNames) {
  const ParsedOptions o = Parse({"-o", "out", "-j8", "-q", "x"});
  EXPECT_EQ(o.Value("output"), "out");
  EXPECT_EQ(o.Value("jobs"), "8");
  EXPECT_TRUE(o.Has("quiet"));
  EXPECT_EQ(o.positional, std::vector<std::string>{"x"});
  EXPECT_EQ(Parse({"-j", "3"}).Value("jobs"), "3");
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"-x"}, {"-qq"}, {"-o"}, {"-j"}}) {
    EXPECT_THROW(Parse(bad), UsageError) << bad[0];
  }
}

TEST(Options, HelpShowsShortNames) {
  const std::string help = OptionHelp(kSpecs);
  EXPECT_NE(help.find("  -o, --output DIR"), std::string::npos) << help;
  EXPECT_NE(help.find("  --export FILE OUT"), std::string::npos) << help;
}

}  // namespace
}  // namespace zl

namespace zl {
namespace {

TEST(Options, WholeNumbersAreDigitsOnly) {
  struct Case {
    const char* text;
    int value;  // 0: refused
  } cases[] = {{"4", 4}, {"1024", 1024}, {"007", 7}, {" 4", 0}, {"+4", 0}, {"4 ", 0}, {"-1", 0},
               {"", 0},  {"1025", 0},    {"0", 0},   {"4x", 0}, {"0x10", 0}, {"99999999999", 0}};
  for (const auto& c : cases) {
    const ParsedOptions o = Parse({"--jobs", c.text});
    if (c.value) {
      EXPECT_EQ(WholeNumberOption(o, "jobs", 1, 1024), c.value) << c.text;
    } else {
      EXPECT_THROW(WholeNumberOption(o, "jobs", 1, 1024), UsageError) << '"' << c.text << '"';
    }
  }
}

}  // namespace
}  // namespace zl
