#include "frontends/common/settings.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace zl {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A key or value as it may be quoted in a warning: control bytes and bytes
// past ASCII become '?', and it is cut at 40 characters.
std::string Shown(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 40)) out += (uint8_t(c) < 32 || uint8_t(c) >= 127) ? '?' : c;
  if (s.size() > 40) out += "...";
  return out;
}

std::optional<bool> SwitchValue(std::string_view v) {
  std::string lower(v);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(uint8_t(c))); });
  if (lower == "yes" || lower == "on" || lower == "true" || lower == "1") return true;
  if (lower == "no" || lower == "off" || lower == "false" || lower == "0") return false;
  return std::nullopt;
}

std::optional<int> NumberValue(std::string_view v, int low, int high) {
  if (v.empty() || v.size() > 9 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const int n = std::stoi(std::string(v));
  if (n < low || n > high) return std::nullopt;
  return n;
}

}  // namespace

Settings ParseSettings(std::string_view text, std::span<const SettingSpec> specs, std::string_view fileName) {
  Settings out;
  auto warn = [&](int line, const std::string& what) {
    out.warnings.push_back(std::string(fileName) + ":" + std::to_string(line) + ": " + what);
  };
  if (text.size() > kMaxSettingsBytes) {
    warn(0, "longer than " + std::to_string(kMaxSettingsBytes / 1024) + " KiB; the rest is not read");
    text = text.substr(0, kMaxSettingsBytes);
  }
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      warn(number, "not a 'key = value' line: '" + Shown(line) + "'");
      continue;
    }
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    const auto setting = std::find_if(specs.begin(), specs.end(), [&](const SettingSpec& s) { return s.key == key; });
    if (setting == specs.end()) {
      warn(number, "unknown setting '" + Shown(key) + "'");
      continue;
    }
    const std::string bad = "'" + Shown(value) + "' is not a value for " + setting->key;
    switch (setting->kind) {
      case SettingSpec::Kind::kSwitch: {
        const auto on = SwitchValue(value);
        if (!on) {
          warn(number, bad + " (yes or no)");
        } else if (*on) {
          out.options.values[setting->key] = {};
        } else {
          out.options.values.erase(setting->key);
        }
        break;
      }
      case SettingSpec::Kind::kChoice: {
        if (std::find(setting->choices.begin(), setting->choices.end(), value) == setting->choices.end()) {
          std::string list;
          for (const auto& c : setting->choices) list += (list.empty() ? "" : ", ") + c;
          warn(number, bad + " (" + list + ")");
        } else {
          out.options.values[setting->key] = {std::string(value)};
        }
        break;
      }
      case SettingSpec::Kind::kNumber: {
        if (const auto n = NumberValue(value, setting->low, setting->high)) {
          out.options.values[setting->key] = {std::to_string(*n)};
        } else {
          warn(number, bad + " (" + std::to_string(setting->low) + " to " + std::to_string(setting->high) + ")");
        }
        break;
      }
    }
  }
  return out;
}

std::optional<std::filesystem::path> SettingsPath(std::string_view name) {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
    return std::filesystem::path(config) / "zlpack" / name;
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return std::filesystem::path(home) / ".config" / "zlpack" / name;
  return std::nullopt;
}

Settings LoadSettings(const std::filesystem::path& path, std::span<const SettingSpec> specs) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {};
  Settings failed;
  if (!std::filesystem::is_regular_file(path, ec)) {
    failed.warnings.push_back(path.string() + ": not a regular file; no settings read");
    return failed;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text(kMaxSettingsBytes + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  if (in.bad() || (!in && !in.eof())) {
    failed.warnings.push_back(path.string() + ": cannot be read; no settings read");
    return failed;
  }
  text.resize(size_t(in.gcount()));
  return ParseSettings(text, specs, path.string());
}

void ApplySettings(const Settings& settings, ParsedOptions& options) {
  for (const auto& [name, args] : settings.options.values)
    if (!options.Has(name)) options.values[name] = args;
}

}  // namespace zl
