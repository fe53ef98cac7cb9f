#include "frontends/common/options.h"

#include <algorithm>

namespace zl {
namespace {

const OptionSpec* FindShort(std::span<const OptionSpec> specs, char c) {
  for (const auto& s : specs)
    if (s.shortName != 0 && s.shortName == c) return &s;
  return nullptr;
}

// What ends the arguments of an option that takes one or more: another
// option ("-" alone is an argument, standard input).
bool LooksLikeOption(const std::string& a) { return a.size() >= 2 && a[0] == '-'; }

}  // namespace

std::optional<std::string> ParsedOptions::Value(const std::string& name) const {
  const auto it = values.find(name);
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

const std::vector<std::string>& ParsedOptions::Arguments(const std::string& name) const {
  static const std::vector<std::string> none;
  const auto it = values.find(name);
  return it == values.end() ? none : it->second;
}

ParsedOptions ParseOptions(std::span<const std::string> args, std::span<const OptionSpec> specs, int maxPositional) {
  ParsedOptions out;
  bool optionsEnd = false;
  // An option that takes one or more arguments takes every argument after
  // it that is not an option or an option's value.
  const OptionSpec* collecting = nullptr;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnd || !LooksLikeOption(a)) {
      if (collecting) out.values[collecting->name].push_back(a);
      else out.positional.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnd = true;
      continue;
    }
    std::string name;
    std::optional<std::string> inlineValue;
    const OptionSpec* known = nullptr;
    if (a[1] != '-') {
      // A short name, its value either attached (-j8) or next.
      known = FindShort(specs, a[1]);
      if (!known) throw UsageError("unknown option '" + a + "'");
      name = known->name;
      if (a.size() > 2) {
        if (known->arguments != 1) throw UsageError("unknown option '" + a + "'");
        inlineValue = a.substr(2);
      }
    } else {
      name = a.substr(2);
      if (const size_t eq = name.find('='); eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name.resize(eq);
      }
      const auto found =
          std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.name == name; });
      if (found == specs.end()) throw UsageError("unknown option '--" + name + "'");
      known = &*found;
    }
    std::vector<std::string> values;
    auto missing = [&] {
      return UsageError("option '--" + name + "' needs " + (known->arguments == 1 ? "an argument" : "arguments") +
                        " (" + known->argNames + ")");
    };
    if (inlineValue) {
      if (known->arguments != 1) throw UsageError("option '--" + name + "' takes no '=' value");
      values.push_back(*inlineValue);
    } else if (known->arguments == kOneOrMoreArguments || known->arguments == kAnyArguments) {
      collecting = known;
    } else {
      for (int k = 0; k < known->arguments; ++k) {
        if (i + 1 >= args.size()) throw missing();
        values.push_back(args[++i]);
      }
    }
    out.values[name] = std::move(values);
  }
  if (collecting && collecting->arguments == kOneOrMoreArguments && out.values[collecting->name].empty())
    throw UsageError("option '--" + collecting->name + "' needs arguments (" + collecting->argNames + ")");
  if (int(out.positional.size()) > maxPositional) {
    throw UsageError(maxPositional == 0 ? "unexpected argument '" + out.positional.front() + "'"
                                        : "too many arguments ('" + out.positional[size_t(maxPositional)] + "')");
  }
  return out;
}

int WholeNumberOption(const ParsedOptions& options, const std::string& name, int low, int high) {
  const std::string text = options.Value(name).value_or("");
  // Digits only: no sign, no blanks, nothing after the number.
  int n = 0;
  bool digits = !text.empty() && text.size() <= 9;
  for (char c : text) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) n = n * 10 + (c - '0');
  }
  if (!digits || n < low || n > high)
    throw UsageError("--" + name + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high));
  return n;
}

std::vector<OptionSpec> CommonOptions() {
  return {
      {"frontend", 1, "window|terminal|headless", "a window, the terminal, or headless"},
      {"keys", 1, "FILE|-", "type the keys of a script (- for stdin)"},
      {"mute", 0, "", "no sound output (the music still runs)"},
      {"scale", 1, "N", "the window's zoom (lowered to fit)"},
      {"aspect", 0, "", "the window's picture stretched to 4:3"},
      {"help", 0, "", "show this help and exit"},
      {"version", 0, "", "show the version and exit"},
  };
}

std::string OptionHelp(std::span<const OptionSpec> specs) {
  std::vector<std::string> heads;
  size_t width = 0;
  for (const auto& s : specs) {
    std::string h = s.shortName ? std::string("  -") + s.shortName + ", --" + s.name : "  --" + s.name;
    if (s.arguments == 1 && s.name == "frontend") h += "=" + s.argNames;
    else if (s.arguments != 0) h += " " + s.argNames;
    width = std::max(width, h.size());
    heads.push_back(std::move(h));
  }
  std::string out;
  for (size_t i = 0; i < specs.size(); ++i) {
    out += heads[i];
    out += std::string(width + 2 - heads[i].size(), ' ');
    out += specs[i].help;
    out += '\n';
  }
  return out;
}

}  // namespace zl
