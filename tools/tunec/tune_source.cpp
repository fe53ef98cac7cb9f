#include "tools/tunec/tune_source.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <system_error>
#include <filesystem>
#include <cstring>
#include <cerrno>

namespace zl::tune {
namespace {

constexpr size_t kMaxErrors = 50;
constexpr int kChannels = 9;

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal, or hexadecimal with a 0x prefix. nullopt when it is neither or is
// too long to be any field of a module.
std::optional<int> ParseNumber(std::string_view s) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    if (s.size() > 6) return std::nullopt;
    int v = 0;
    for (char c : s.substr(2)) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      v = v * 16 + d;
    }
    return v;
  }
  if (!IsDigits(s) || s.size() > 6) return std::nullopt;
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

bool IsName(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

bool IsPlaceholder(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c == '.' || c == '-'; });
}

std::vector<std::string> SplitWords(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    if (j > i) words.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return words;
}

// Semitone of a note letter above C, with '#' raising it by one.
std::optional<int> Semitone(char letter, char accidental) {
  static constexpr std::array<int, 7> kFromA = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  const char l = char(std::toupper(static_cast<unsigned char>(letter)));
  if (l < 'A' || l > 'G') return std::nullopt;
  int s = kFromA[size_t(l - 'A')];
  if (accidental == '#') {
    ++s;
  } else if (accidental != '-') {
    return std::nullopt;
  }
  return s;
}

struct PendingName {
  int pattern;
  size_t line;
  size_t entry;
  std::string name;
  int sourceLine;
};

class Parser {
 public:
  explicit Parser(std::vector<SourceError>& errors) : errors_(errors) {}

  std::optional<rad::Module> Run(std::string_view source) {
    int lineNo = 0;
    size_t start = 0;
    while (start <= source.size() && errors_.size() < kMaxErrors) {
      size_t end = source.find('\n', start);
      if (end == std::string_view::npos) end = source.size();
      std::string_view text = source.substr(start, end - start);
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      ++lineNo;
      line_ = lineNo;
      ParseLine(text);
      if (end == source.size()) break;
      start = end + 1;
    }
    if (errors_.size() >= kMaxErrors) {
      errors_.push_back({0, "too many errors; stopped"});
      return std::nullopt;
    }
    Finish();
    if (!errors_.empty()) return std::nullopt;
    return module_;
  }

 private:
  enum class Block { kNone, kInstrument, kPattern };

  struct InstrumentDef {
    int number = 0;
    std::string name;
    int sourceLine = 0;
    rad::InstrumentBytes bytes{};
  };

  void Error(const std::string& message) { errors_.push_back({line_, message}); }

  // Removes a ';' comment (outside a quoted string) and surrounding blanks.
  std::optional<std::string> StripComment(std::string_view text) {
    bool quoted = false;
    size_t cut = text.size();
    for (size_t i = 0; i < text.size(); ++i) {
      if (quoted && text[i] == '\\') {
        ++i;
        continue;
      }
      if (text[i] == '"') quoted = !quoted;
      if (!quoted && text[i] == ';') {
        cut = i;
        break;
      }
    }
    if (quoted) {
      Error("unterminated string: a closing \" is missing");
      return std::nullopt;
    }
    std::string s(text.substr(0, cut));
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t b = 0;
    while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    return s.substr(b);
  }

  void ParseLine(std::string_view raw) {
    const auto stripped = StripComment(raw);
    if (!stripped || stripped->empty()) return;
    const std::string& text = *stripped;
    const auto words = SplitWords(text);
    const std::string key = Lower(words[0]);

    if (std::isdigit(static_cast<unsigned char>(text[0]))) {
      if (block_ != Block::kPattern) {
        Error("a pattern row outside a pattern: put 'pattern N' above it");
        return;
      }
      ParseRow(text);
      return;
    }
    if (key == "modulator" || key == "carrier" || key == "raw" || words[0].find('=') != std::string::npos) {
      if (block_ != Block::kInstrument) {
        Error("'" + words[0] + "' belongs inside an instrument: put 'instrument N NAME' above it");
        return;
      }
      ParseInstrumentLine(key, words);
      return;
    }
    block_ = Block::kNone;
    if (key == "description") {
      ParseDescription(text.substr(words[0].size()));
    } else if (key == "speed") {
      ParseSpeed(words);
    } else if (key == "timer") {
      ParseTimer(words);
    } else if (key == "instrument") {
      ParseInstrumentHeader(words);
    } else if (key == "order") {
      ParseOrder(words);
    } else if (key == "pattern") {
      ParsePatternHeader(words);
    } else {
      Error("unknown keyword '" + words[0] +
            "'; a line starts with description, speed, timer, instrument, order or pattern "
            "(or is an instrument's or a pattern's body)");
    }
  }

  void ParseDescription(std::string_view rest) {
    size_t i = 0;
    while (i < rest.size() && std::isspace(static_cast<unsigned char>(rest[i]))) ++i;
    rest = rest.substr(i);
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') {
      Error("description needs its text in double quotes: description \"My tune\"");
      return;
    }
    rest = rest.substr(1, rest.size() - 2);
    std::string bytes;
    for (size_t k = 0; k < rest.size(); ++k) {
      const unsigned char c = static_cast<unsigned char>(rest[k]);
      if (c == '\\') {
        if (k + 1 >= rest.size()) {
          Error("description ends in a lone backslash");
          return;
        }
        const char n = rest[++k];
        if (n == '\\' || n == '"') {
          bytes.push_back(n);
        } else if (n == 'x' && k + 2 < rest.size() && HexDigit(rest[k + 1]) >= 0 && HexDigit(rest[k + 2]) >= 0) {
          const int v = HexDigit(rest[k + 1]) * 16 + HexDigit(rest[k + 2]);
          k += 2;
          if (v == 0) {
            Error("description: \\x00 would end the description early");
            return;
          }
          bytes.push_back(char(v));
        } else {
          Error(std::string("description: unknown escape \\") + n + " (use \\\\, \\\" or \\xNN)");
          return;
        }
      } else if (c == '"') {
        Error("description: write a quote inside the text as \\\"");
        return;
      } else if (c < 0x20 || c >= 0x7F) {
        Error("description: write bytes outside printable ASCII as \\xNN (code page 437)");
        return;
      } else {
        bytes.push_back(char(c));
      }
    }
    if (!module_.description) {
      module_.description = bytes;
    } else {
      *module_.description += "\r\n" + bytes;
    }
  }

  void ParseSpeed(const std::vector<std::string>& words) {
    if (words.size() != 2) {
      Error("speed takes one number, the ticks per line (0..31): speed 6");
      return;
    }
    const auto v = ParseNumber(words[1]);
    if (!v || *v > 31) {
      Error("speed must be 0..31 ticks per line, not '" + words[1] + "'");
      return;
    }
    if (speedLine_) Error("speed given twice (first on line " + std::to_string(speedLine_) + ")");
    speedLine_ = line_;
    module_.speed = *v;
  }

  void ParseTimer(const std::vector<std::string>& words) {
    const std::string v = words.size() == 2 ? Lower(words[1]) : "";
    if (v == "slow") {
      module_.slowTimer = true;
    } else if (v == "normal") {
      module_.slowTimer = false;
    } else {
      Error("timer takes 'slow' or 'normal'");
    }
  }

  void ParseInstrumentHeader(const std::vector<std::string>& words) {
    if (words.size() < 2 || words.size() > 3) {
      Error("instrument takes a number 1..31 and a name: instrument 1 bass");
      return;
    }
    const auto n = ParseNumber(words[1]);
    if (!n || *n < 1 || *n > rad::kMaxInstrument) {
      Error("instrument number must be 1..31, not '" + words[1] + "'");
      return;
    }
    std::string name;
    if (words.size() == 3) {
      name = words[2];
      if (!IsName(name)) {
        Error("instrument name '" + name + "' must start with a letter and hold only letters, digits, _ and -");
        return;
      }
    }
    for (const auto& d : instruments_) {
      if (d.number == *n) {
        Error("instrument " + std::to_string(*n) + " defined twice (first on line " + std::to_string(d.sourceLine) + ")");
        return;
      }
      if (!name.empty() && Lower(d.name) == Lower(name)) {
        Error("instrument name '" + name + "' used twice (first on line " + std::to_string(d.sourceLine) + ")");
        return;
      }
    }
    instruments_.push_back({*n, name, line_, {}});
    block_ = Block::kInstrument;
  }

  // Reads key=value (or a bare flag word) fields into a register byte image.
  struct Field {
    const char* key;
    int byte;    // index into the operator's four register bytes: 0x20, 0x40, 0x60, 0x80, 0xE0 → 0..4
    int shift;
    int max;     // 1 for a flag
  };

  void ParseInstrumentLine(const std::string& key, const std::vector<std::string>& words) {
    InstrumentDef& def = instruments_.back();
    if (key == "raw") {
      if (words.size() != 12) {
        Error("raw takes the 11 register bytes in module order, in hex: raw 01 11 4F 00 F1 F2 53 74 00 00 00");
        return;
      }
      for (size_t i = 0; i < 11; ++i) {
        const std::string& w = words[i + 1];
        if (w.size() != 2 || HexDigit(w[0]) < 0 || HexDigit(w[1]) < 0) {
          Error("raw byte '" + w + "' is not two hex digits");
          return;
        }
        def.bytes[i] = uint8_t(HexDigit(w[0]) * 16 + HexDigit(w[1]));
      }
      return;
    }
    if (key == "modulator" || key == "carrier") {
      ParseOperator(def, key == "carrier", words);
      return;
    }
    for (const auto& w : words) {
      const size_t eq = w.find('=');
      const std::string k = Lower(w.substr(0, eq));
      const std::string v = eq == std::string::npos ? "" : w.substr(eq + 1);
      if (k == "feedback") {
        const auto n = ParseNumber(v);
        if (!n || *n > 7) {
          Error("feedback must be 0..7, not '" + v + "'");
          continue;
        }
        def.bytes[8] = uint8_t((def.bytes[8] & 0xF1) | *n << 1);
      } else if (k == "connection") {
        const std::string lv = Lower(v);
        if (lv == "fm") {
          def.bytes[8] &= 0xFE;
        } else if (lv == "additive" || lv == "am") {
          def.bytes[8] |= 0x01;
        } else {
          Error("connection must be fm or additive, not '" + v + "'");
        }
      } else {
        Error("unknown instrument field '" + w + "'; a line of an instrument is modulator ..., carrier ..., "
              "raw ..., or feedback=N connection=fm|additive");
      }
    }
  }

  void ParseOperator(InstrumentDef& def, bool carrier, const std::vector<std::string>& words) {
    // Module byte indices of this operator's 0x20, 0x40, 0x60, 0x80 and 0xE0
    // registers (carrier bytes come first in each pair).
    const std::array<size_t, 5> at = carrier ? std::array<size_t, 5>{0, 2, 4, 6, 9}
                                             : std::array<size_t, 5>{1, 3, 5, 7, 10};
    static constexpr Field kFields[] = {
        {"tremolo", 0, 7, 1}, {"vibrato", 0, 6, 1}, {"hold", 0, 5, 1},    {"ksr", 0, 4, 1},
        {"mult", 0, 0, 15},   {"ksl", 1, 6, 3},     {"level", 1, 0, 63},  {"attack", 2, 4, 15},
        {"decay", 2, 0, 15},  {"sustain", 3, 4, 15}, {"release", 3, 0, 15}, {"wave", 4, 0, 3},
    };
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string& w = words[i];
      const size_t eq = w.find('=');
      const std::string k = Lower(w.substr(0, eq));
      const Field* f = nullptr;
      for (const Field& c : kFields) {
        if (k == c.key) f = &c;
      }
      if (!f) {
        Error("unknown operator field '" + w + "'; fields: mult= ksl= level= attack= decay= sustain= release= wave= "
              "and the flags tremolo vibrato hold ksr");
        continue;
      }
      int value = 1;
      if (eq != std::string::npos) {
        const auto n = ParseNumber(w.substr(eq + 1));
        if (!n || *n > f->max) {
          Error(std::string(f->key) + " must be 0.." + std::to_string(f->max) + ", not '" + w.substr(eq + 1) + "'");
          continue;
        }
        value = *n;
      } else if (f->max != 1) {
        Error(std::string(f->key) + " needs a value: " + f->key + "=N");
        continue;
      }
      uint8_t& b = def.bytes[at[size_t(f->byte)]];
      const int mask = f->max << f->shift;
      b = uint8_t((b & ~mask) | value << f->shift);
    }
  }

  void ParseOrder(const std::vector<std::string>& words) {
    if (words.size() < 2) {
      Error("order lists patterns to play, and >N to jump to order position N: order 0 1 2 >1");
      return;
    }
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string& w = words[i];
      const bool jump = w[0] == '>';
      const auto n = ParseNumber(jump ? std::string_view(w).substr(1) : std::string_view(w));
      if (jump) {
        if (!n || *n > 127) {
          Error("jump marker '" + w + "' needs an order position 0..127 after the >");
          continue;
        }
        module_.orders.push_back(rad::OrderJump(*n));
      } else {
        if (!n || *n >= rad::kPatternCount) {
          Error("order entry '" + w + "' must be a pattern number 0..31 or a jump >N");
          continue;
        }
        module_.orders.push_back(uint8_t(*n));
      }
      orderLines_.push_back(line_);
    }
  }

  void ParsePatternHeader(const std::vector<std::string>& words) {
    const auto n = words.size() == 2 ? ParseNumber(words[1]) : std::nullopt;
    if (!n || *n >= rad::kPatternCount) {
      Error("pattern takes one number 0..31: pattern 0");
      return;
    }
    if (patternLine_[size_t(*n)]) {
      Error("pattern " + std::to_string(*n) + " defined twice (first on line " +
            std::to_string(patternLine_[size_t(*n)]) + ")");
      return;
    }
    patternLine_[size_t(*n)] = line_;
    pattern_ = *n;
    block_ = Block::kPattern;
  }

  void ParseRow(const std::string& text) {
    size_t bar = text.find('|');
    const std::string head = text.substr(0, bar);
    const auto headWords = SplitWords(head);
    const auto number = headWords.size() == 1 ? ParseNumber(headWords[0]) : std::nullopt;
    if (!number || *number >= rad::kLinesPerPattern) {
      Error("a row starts with its line number 0..63 and a |: 00 | C-4 bass --- | ...");
      return;
    }
    rad::Pattern& pattern = module_.patterns[size_t(pattern_)];
    for (const auto& l : pattern.lines) {
      if (l.number == *number) {
        Error("line " + std::to_string(*number) + " of pattern " + std::to_string(pattern_) + " given twice");
        return;
      }
    }
    rad::Line line{*number, {}};
    std::vector<std::pair<size_t, std::string>> names;
    int channel = 0;
    while (bar != std::string::npos) {
      const size_t next = text.find('|', bar + 1);
      const std::string cell = text.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
      bar = next;
      const auto words = SplitWords(cell);
      if (next == std::string::npos && words.empty()) break;  // a closing '|'
      if (channel >= kChannels) {
        Error("row " + std::to_string(*number) + " has more than 9 channels");
        return;
      }
      std::string name;
      const auto entry = ParseCell(words, channel, name);
      if (!entry.has_value()) return;  // error reported
      if (*entry) {
        if (!name.empty()) names.emplace_back(line.entries.size(), name);
        line.entries.push_back(**entry);
      }
      ++channel;
    }
    if (line.entries.empty()) return;  // a row of empty cells is just an empty line
    const size_t lineIndex = pattern.lines.size();
    for (auto& [entryIndex, name] : names) pending_.push_back({pattern_, lineIndex, entryIndex, name, line_});
    pattern.lines.push_back(std::move(line));
  }

  // One cell: NOTE [INSTRUMENT [EFFECT]] with EFFECT as XPP or X PP. Outer
  // nullopt: an error was reported; inner nullopt: the cell is empty.
  std::optional<std::optional<rad::Entry>> ParseCell(const std::vector<std::string>& words, int channel,
                                                      std::string& instrumentName) {
    const std::string where = "channel " + std::to_string(channel) + ": ";
    if (words.size() > 4) {
      Error(where + "a cell is NOTE INSTRUMENT EFFECT, e.g. C#4 bass C3F");
      return std::nullopt;
    }
    rad::Entry e;
    e.channel = channel;
    if (!words.empty()) {
      const std::string& n = words[0];
      const std::string ln = Lower(n);
      if (IsPlaceholder(n)) {
      } else if (ln == "off" || n == "===") {
        e.note = rad::kKeyOff;
      } else {
        const auto semitone = n.size() == 3 ? Semitone(n[0], n[1]) : std::nullopt;
        if (!semitone || n[2] < '0' || n[2] > '8') {
          Error(where + "'" + n + "' is not a note; write C-4, C#4 ... B-4, OFF for key off, --- for none");
          return std::nullopt;
        }
        // The module's note values run C# (1) to the C above (12) within an
        // octave, so C of octave n is note 12 of octave n - 1.
        int octave = n[2] - '0';
        int value = *semitone;
        if (value == 0) {
          value = 12;
          --octave;
        }
        if (octave < 0 || octave > 7) {
          Error(where + "'" + n + "' is out of range; notes run from C#0 to C-8");
          return std::nullopt;
        }
        e.note = value;
        e.octave = octave;
      }
    }
    if (words.size() >= 2) {
      const std::string& w = words[1];
      if (!IsPlaceholder(w)) {
        const auto n = ParseNumber(w);
        if (n) {
          if (*n > rad::kMaxInstrument) {
            Error(where + "instrument " + w + " is out of range 1..31");
            return std::nullopt;
          }
          e.instrument = *n;
          if (*n != 0) usedNumbers_.emplace_back(*n, line_);
        } else if (IsName(w)) {
          instrumentName = w;
        } else {
          Error(where + "'" + w + "' is neither an instrument number nor a name");
          return std::nullopt;
        }
      }
    }
    if (words.size() >= 3) {
      std::string fx = words[2];
      if (words.size() == 4) fx += words[3];
      if (!(words.size() == 3 && IsPlaceholder(fx))) {
        const bool ok = fx.size() == 3 && HexDigit(fx[0]) >= 0 && HexDigit(fx[1]) >= 0 && HexDigit(fx[2]) >= 0 &&
                        (words.size() == 3 || words[2].size() == 1);
        if (!ok) {
          Error(where + "effect '" + fx + "' must be an effect digit and two hex digits of parameter, e.g. C3F");
          return std::nullopt;
        }
        e.effect = HexDigit(fx[0]);
        e.parameter = HexDigit(fx[1]) * 16 + HexDigit(fx[2]);
        if (e.effect == 0 && e.parameter != 0) {
          Error(where + "effect 0 takes no parameter; write --- for no effect");
          return std::nullopt;
        }
      }
    }
    if (e.note == 0 && e.instrument == 0 && instrumentName.empty() && e.effect == 0) {
      return std::optional<rad::Entry>{};
    }
    return std::optional<rad::Entry>{e};
  }

  void Finish() {
    line_ = 0;
    for (const auto& d : instruments_) module_.instruments.push_back({d.number, d.bytes});
    auto defined = [&](int number) {
      return std::any_of(instruments_.begin(), instruments_.end(), [&](const auto& d) { return d.number == number; });
    };
    for (const auto& [number, srcLine] : usedNumbers_) {
      if (!defined(number)) errors_.push_back({srcLine, "instrument " + std::to_string(number) + " is not defined"});
    }
    for (const PendingName& p : pending_) {
      const auto it = std::find_if(instruments_.begin(), instruments_.end(),
                                   [&](const auto& d) { return !d.name.empty() && Lower(d.name) == Lower(p.name); });
      if (it == instruments_.end()) {
        errors_.push_back({p.sourceLine, "no instrument is named '" + p.name + "'"});
        continue;
      }
      module_.patterns[size_t(p.pattern)].lines[p.line].entries[p.entry].instrument = it->number;
    }

    const auto& orders = module_.orders;
    if (orders.empty()) {
      errors_.push_back({0, "the tune has no order list: add 'order 0' (the patterns to play, in order)"});
    }
    for (size_t i = 0; i < orders.size(); ++i) {
      const int srcLine = orderLines_[i];
      if (orders[i] & 0x80) {
        const size_t target = orders[i] & 0x7F;
        if (target >= orders.size()) {
          errors_.push_back({srcLine, "jump >" + std::to_string(target) + " goes past the order list's " +
                                          std::to_string(orders.size()) + " entries"});
          continue;
        }
        // Follow the chain of jumps: it has to reach a pattern.
        size_t p = i;
        size_t steps = 0;
        while ((orders[p] & 0x80) && steps <= orders.size()) {
          p = orders[p] & 0x7F;
          ++steps;
          if (p >= orders.size()) break;
        }
        if (p < orders.size() && (orders[p] & 0x80)) {
          errors_.push_back({srcLine, "jump >" + std::to_string(target) + " only leads to other jumps, never to a pattern"});
        }
      } else if (!patternLine_[orders[i]]) {
        errors_.push_back({srcLine, "order plays pattern " + std::to_string(orders[i]) +
                                        ", which is not defined (an empty 'pattern " + std::to_string(orders[i]) +
                                        "' gives 64 silent lines)"});
      }
    }
    if (orders.size() > 255) {
      errors_.push_back({orderLines_[255], "the order list holds " + std::to_string(orders.size()) +
                                               " entries, at most 255"});
    }
    if (errors_.empty()) {
      try {
        (void)rad::WriteModule(module_);
      } catch (const std::invalid_argument& e) {
        errors_.push_back({0, e.what()});
      }
    }
  }

  std::vector<SourceError>& errors_;
  rad::Module module_;
  int line_ = 0;
  int speedLine_ = 0;
  Block block_ = Block::kNone;
  int pattern_ = 0;
  std::vector<InstrumentDef> instruments_;
  std::array<int, rad::kPatternCount> patternLine_{};
  std::vector<int> orderLines_;
  std::vector<std::pair<int, int>> usedNumbers_;
  std::vector<PendingName> pending_;
};

}  // namespace

std::optional<rad::Module> ParseTune(std::string_view source, std::vector<SourceError>& errors) {
  errors.clear();
  Parser parser(errors);
  auto module = parser.Run(source);
  // By line; problems of the tune as a whole (line 0) after the rest.
  const auto key = [](const SourceError& e) { return e.line == 0 ? std::numeric_limits<int>::max() : e.line; };
  std::stable_sort(errors.begin(), errors.end(),
                   [&](const SourceError& a, const SourceError& b) { return key(a) < key(b); });
  return module;
}

std::string FormatError(const std::string& name, const SourceError& error) {
  if (error.line == 0) return name + ": " + error.message;
  return name + ":" + std::to_string(error.line) + ": " + error.message;
}

int CompileTuneFile(const std::string& in, const std::string& out, std::string& diagnostics) {
  std::ifstream file(in, std::ios::binary);
  if (!file) {
    diagnostics = in + ": cannot open: " + std::strerror(errno) + "\n";
    return 1;
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) {
    diagnostics = in + ": cannot read: " + std::strerror(errno) + "\n";
    return 1;
  }
  std::vector<SourceError> errors;
  const auto module = ParseTune(text.str(), errors);
  if (!module) {
    for (const auto& e : errors) diagnostics += FormatError(in, e) + "\n";
    return 1;
  }
  const std::vector<uint8_t> bytes = rad::WriteModule(*module);
  const std::string temp = out + ".tmp";
  {
    std::ofstream o(temp, std::ios::binary | std::ios::trunc);
    if (!o) {
      diagnostics = temp + ": cannot create: " + std::strerror(errno) + "\n";
      return 1;
    }
    o.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    o.close();
    if (!o) {
      diagnostics = temp + ": cannot write: " + std::strerror(errno) + "\n";
      std::remove(temp.c_str());
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, out, ec);
  if (ec) {
    diagnostics = out + ": cannot write: " + ec.message() + "\n";
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}

}  // namespace zl::tune
