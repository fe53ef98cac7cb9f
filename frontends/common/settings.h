// A program's settings file: defaults for some of its command-line options,
// kept in the user's configuration folder
// ($XDG_CONFIG_HOME/zlpack/NAME, or ~/.config/zlpack/NAME).
//
//   # a comment; blank lines are skipped
//   full = yes
//   font = small
//   scale = 2
//
// Each line is `key = value`, the key one of the program's settings (an
// option's long name). A switch takes yes/no, on/off, true/false or 1/0; a
// choice one of its words; a number a whole number in its range. A line
// that is not of that form, names an unknown key or gives a bad value is a
// warning naming the file and the line, and the rest is still read. An
// option given on the command line wins over its setting.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/common/options.h"

namespace zl {

struct SettingSpec {
  enum class Kind { kSwitch, kChoice, kNumber };
  std::string key;  // the option's long name: "full"
  Kind kind = Kind::kSwitch;
  std::vector<std::string> choices;  // kChoice
  int low = 0, high = 0;             // kNumber
};

struct Settings {
  // Option name -> value, in the option parser's form (a switch that is on
  // has no arguments; one that is off is left out).
  ParsedOptions options;
  // One line each: "FILE:LINE: what is wrong".
  std::vector<std::string> warnings;
};

// Settings files are read up to this size; a longer one is a warning and
// its first kMaxSettingsBytes are read.
inline constexpr size_t kMaxSettingsBytes = 64 * 1024;

Settings ParseSettings(std::string_view text, std::span<const SettingSpec> specs, std::string_view fileName);

// Where the settings file `name` is looked for; nullopt when neither
// XDG_CONFIG_HOME (an absolute path) nor HOME tells.
std::optional<std::filesystem::path> SettingsPath(std::string_view name);

// Reads the settings file at `path`: a missing file gives no settings and no
// warning; one that cannot be read gives a warning.
Settings LoadSettings(const std::filesystem::path& path, std::span<const SettingSpec> specs);

// The settings whose options were not given in `options` are added to it.
void ApplySettings(const Settings& settings, ParsedOptions& options);

}  // namespace zl
