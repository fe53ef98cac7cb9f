#include "frontends/common/keyscript.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "machine/cp437.h"

namespace zl {

namespace {

struct Named {
  const char* name;
  uint16_t word;
};

// BIOS key words of the special keys: scan code high, character low.
constexpr Named kNamedKeys[] = {
    {"enter", 0x1C0D}, {"esc", 0x011B},  {"backspace", 0x0E08}, {"tab", 0x0F09},  {"space", 0x3920},
    {"up", 0x4800},    {"down", 0x5000}, {"left", 0x4B00},      {"right", 0x4D00}, {"pgup", 0x4900},
    {"pgdn", 0x5100},  {"home", 0x4700}, {"end", 0x4F00},       {"ins", 0x5200},  {"del", 0x5300},
    {"f1", 0x3B00},    {"f2", 0x3C00},   {"f3", 0x3D00},        {"f4", 0x3E00},   {"f5", 0x3F00},
    {"f6", 0x4000},    {"f7", 0x4100},   {"f8", 0x4200},        {"f9", 0x4300},   {"f10", 0x4400},
};

// Scan codes of a US keyboard for ASCII 32 to 126 (shifted characters share
// the scan code of their key).
constexpr std::array<uint8_t, 95> kAsciiScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-9 :;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @A-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-Z [\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `a-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // p-z {|}~
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A whole-word number: decimal, or hexadecimal after 0x.
std::optional<uint64_t> Number(std::string_view s, bool hexOnly = false) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  } else if (hexOnly) {
    return std::nullopt;
  }
  if (s.empty() || s.size() > 12) return std::nullopt;
  uint64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  KeyScript Parse() {
    KeyScript script;
    while (i_ < text_.size()) {
      const ScriptPosition at = pos_;
      const char c = text_[i_];
      if (c == '\n') {
        ++i_;
        pos_.line++;
        pos_.column = 1;
      } else if (c == '\r' || c == '\t') {
        Advance(1);
      } else if (c == '{') {
        if (i_ + 1 < text_.size() && text_[i_ + 1] == '{') {
          Advance(2);
          script.items.push_back(Key(*AsciiKey('{'), at));
        } else {
          script.items.push_back(Token(at));
        }
      } else if (static_cast<unsigned char>(c) < 0x80) {
        const auto key = AsciiKey(c);
        if (!key) throw KeyScriptError(at, "control character " + Hex(uint8_t(c)) + " is not a key");
        Advance(1);
        script.items.push_back(Key(*key, at));
      } else {
        size_t length = 1;
        const auto u = DecodeUtf8(text_.substr(i_), length);
        if (!u) throw KeyScriptError(at, "malformed UTF-8");
        const auto b = UnicodeToCp437(*u);
        if (!b) throw KeyScriptError(at, "character " + CodePoint(*u) + " has no code page 437 byte");
        i_ += length;
        pos_.column++;
        script.items.push_back(Key(KeyWord{*b, 0}, at));
      }
    }
    return script;
  }

 private:
  static std::string Hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X", v);
    return buf;
  }
  static std::string CodePoint(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
    return buf;
  }
  static ScriptItem Key(KeyWord k, ScriptPosition at) {
    ScriptItem item;
    item.kind = ScriptItem::Kind::kKey;
    item.key = k;
    item.at = at;
    return item;
  }
  // Moves on over `n` single-byte characters of one line.
  void Advance(size_t n) {
    i_ += n;
    pos_.column += int(n);
  }

  ScriptItem Token(ScriptPosition at) {
    // The newline is looked for between the braces only: a search to the end
    // of the line for every token would make a long line quadratic.
    const size_t close = text_.find('}', i_ + 1);
    if (close == std::string_view::npos || text_.substr(i_ + 1, close - i_ - 1).find('\n') != std::string_view::npos)
      throw KeyScriptError(at, "'{' without a closing '}' (write {{ for a literal '{')");
    const std::string_view body = Trim(text_.substr(i_ + 1, close - i_ - 1));
    const std::string shown = "{" + std::string(text_.substr(i_ + 1, close - i_ - 1)) + "}";
    // Columns count characters: step over the token's UTF-8 properly.
    for (size_t j = i_; j <= close;) {
      size_t length = 1;
      DecodeUtf8(text_.substr(j), length);
      j += length;
      pos_.column++;
    }
    i_ = close + 1;

    ScriptItem item;
    item.at = at;
    const auto words = Words(body);
    const std::string verb = words.empty() ? std::string() : Lower(words[0]);
    auto fail = [&](const std::string& why) -> ScriptItem { throw KeyScriptError(at, why); };
    auto unknown = [&]() -> ScriptItem { return fail("unknown token " + shown); };

    if (words.size() == 1) {
      if (verb == "ctrl-break") {
        item.kind = ScriptItem::Kind::kBreak;
        return item;
      }
      if (const auto k = NamedKey(verb)) {
        item.kind = ScriptItem::Kind::kKey;
        item.key = *k;
        return item;
      }
      if (verb == "wait" || verb == "hold" || verb == "snap" || verb == "shot" || verb == "byte" || verb == "key")
        return fail(shown + " needs an argument");
      return unknown();
    }
    if (verb == "wait") {
      const auto ms = words.size() == 2 ? Number(words[1]) : std::nullopt;
      if (!ms || *ms > 0xFFFFFFFFu) return fail(shown + ": MS must be a number of milliseconds");
      item.kind = ScriptItem::Kind::kWait;
      item.ms = uint32_t(*ms);
      return item;
    }
    if (verb == "hold") {
      if (words.size() != 3) return fail(shown + ": write {hold NAME MS}");
      std::optional<KeyWord> k = NamedKey(words[1]);
      if (!k && words[1].size() == 1) k = AsciiKey(words[1][0]);
      if (!k) return fail(shown + ": unknown key " + std::string(words[1]));
      const auto ms = Number(words[2]);
      if (!ms || *ms > 0xFFFFFFFFu) return fail(shown + ": MS must be a number of milliseconds");
      item.kind = ScriptItem::Kind::kHold;
      item.key = *k;
      item.ms = uint32_t(*ms);
      return item;
    }
    if (verb == "snap" || verb == "shot") {
      item.kind = verb == "snap" ? ScriptItem::Kind::kSnap : ScriptItem::Kind::kShot;
      item.path = std::string(Trim(body.substr(words[0].size())));
      return item;
    }
    if (verb == "byte") {
      const auto n = words.size() == 2 ? Number(words[1]) : std::nullopt;
      if (!n || *n > 255) return fail(shown + ": N must be 0 to 255");
      item.kind = ScriptItem::Kind::kKey;
      item.key = KeyWord{uint8_t(*n), 0};
      return item;
    }
    if (verb == "key") {
      const auto w = words.size() == 2 ? Number(words[1], true) : std::nullopt;
      if (!w || *w > 0xFFFF) return fail(shown + ": write {key 0xHHHH}");
      item.kind = ScriptItem::Kind::kKey;
      item.key = KeyWord::FromWord(uint16_t(*w));
      return item;
    }
    return unknown();
  }

  std::string_view text_;
  size_t i_ = 0;
  ScriptPosition pos_;
};

}  // namespace

std::optional<KeyWord> NamedKey(std::string_view name) {
  const std::string n = Lower(name);
  for (const auto& k : kNamedKeys)
    if (n == k.name) return KeyWord::FromWord(k.word);
  return std::nullopt;
}

std::optional<KeyWord> AsciiKey(char c) {
  if (c < 0x20 || c > 0x7E) return std::nullopt;
  return KeyWord{uint8_t(c), kAsciiScan[size_t(c - 0x20)]};
}

KeyScript ParseKeyScript(std::string_view text) { return Parser(text).Parse(); }

KeyScript LoadKeyScript(const std::string& file) {
  std::string text;
  if (file == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (std::cin.bad()) throw std::runtime_error("standard input: cannot read the key script");
  } else {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) throw std::runtime_error(file + ": is a directory");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file + ": " + std::strerror(errno));
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) throw std::runtime_error(file + ": " + std::strerror(errno));
    text = std::move(buf).str();
  }
  try {
    return ParseKeyScript(text);
  } catch (const KeyScriptError& e) {
    throw std::runtime_error((file == "-" ? std::string("standard input") : file) + ":" + e.what());
  }
}

}  // namespace zl
