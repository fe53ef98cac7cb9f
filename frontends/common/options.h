// Command-line options of the programs: the options every front-end program
// shares, and a small parser for them and a program's own.
//
//   --name            a switch
//   --name VALUE      an option with one argument (also --name=VALUE)
//   --name A B        an option with two arguments
//   --name A B C ...  an option with one or more arguments: every argument
//                     after it that is not an option or an option's value
//                     (options may stand between them)
//   -x VALUE, -xVALUE the short name of an option (also -x for a switch)
//   --                the rest are positional arguments
//   -                 a positional argument (standard input)
#pragma once

#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace zl {

// `arguments` of an option that takes one or more, and of one that takes
// any number, none included (collected the same way).
inline constexpr int kOneOrMoreArguments = -1;
inline constexpr int kAnyArguments = -2;

struct OptionSpec {
  std::string name;       // without the dashes: "keys"
  int arguments = 0;      // 0, 1, 2 or kOneOrMoreArguments
  std::string argNames;   // for the help text: "FILE|-"
  std::string help;
  char shortName = 0;     // 'o' for -o; 0 for none
};

// A usage problem: the message names it; the launcher adds the --help hint.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ParsedOptions {
  // Option name -> its arguments, from its last occurrence.
  std::map<std::string, std::vector<std::string>> values;
  std::vector<std::string> positional;

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  // The first argument of an option, if it was given.
  std::optional<std::string> Value(const std::string& name) const;
  const std::vector<std::string>& Arguments(const std::string& name) const;
};

// Throws UsageError for an unknown option, a missing argument or more
// positional arguments than `maxPositional`.
ParsedOptions ParseOptions(std::span<const std::string> args, std::span<const OptionSpec> specs, int maxPositional);

// The value of option `name` as a whole number from `low` to `high`; throws
// UsageError ("--NAME needs a whole number from LOW to HIGH") for anything
// else. The option must have been given.
int WholeNumberOption(const ParsedOptions& options, const std::string& name, int low, int high);

// The options of every program with a front end.
std::vector<OptionSpec> CommonOptions();

// The option list of a --help text, one option a line.
std::string OptionHelp(std::span<const OptionSpec> specs);

}  // namespace zl
