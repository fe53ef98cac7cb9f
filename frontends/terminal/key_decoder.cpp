#include "frontends/terminal/key_decoder.h"

#include <array>
#include <optional>

#include "machine/cp437.h"

namespace zl {

namespace {

constexpr char kEsc = 0x1B;
// A sequence longer than this is not a key; its bytes are dropped.
constexpr size_t kMaxSequence = 64;

TermInput KeyInput(BiosKey key, TermInput::Action action = TermInput::Action::kPress) {
  TermInput in;
  in.kind = TermInput::Kind::kKey;
  in.key = key;
  in.action = action;
  return in;
}

// The xterm modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta...).
Modifiers ModifiersFromParam(int param) {
  const int bits = param > 0 ? param - 1 : 0;
  return Modifiers{(bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0};
}

TermInput::Action ActionFromParam(int event) {
  switch (event) {
    case 2: return TermInput::Action::kRepeat;
    case 3: return TermInput::Action::kRelease;
    default: return TermInput::Action::kPress;
  }
}

// Parameters of a CSI sequence: fields separated by ';', each with
// sub-parameters separated by ':'. A missing number is -1.
struct CsiParams {
  char prefix = 0;  // '<', '=', '>' or '?', or 0
  std::vector<std::vector<int>> fields;

  int Get(size_t field, size_t sub, int fallback) const {
    if (field >= fields.size() || sub >= fields[field].size() || fields[field][sub] < 0) return fallback;
    return fields[field][sub];
  }
};

CsiParams ParseParams(std::string_view s) {
  CsiParams p;
  if (!s.empty() && (s[0] == '<' || s[0] == '=' || s[0] == '>' || s[0] == '?')) {
    p.prefix = s[0];
    s.remove_prefix(1);
  }
  p.fields.emplace_back();
  p.fields.back().push_back(-1);
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      int& v = p.fields.back().back();
      v = v < 0 ? c - '0' : (v > 10'000'000 ? v : v * 10 + (c - '0'));
    } else if (c == ';') {
      p.fields.emplace_back();
      p.fields.back().push_back(-1);
    } else if (c == ':') {
      p.fields.back().push_back(-1);
    }
  }
  return p;
}

// The key of a CSI number ~ sequence (vt220 style, as xterm, rxvt and the
// linux console send them).
std::optional<SpecialKey> TildeKey(int n) {
  switch (n) {
    case 1: case 7: return SpecialKey::kHome;
    case 2: return SpecialKey::kIns;
    case 3: return SpecialKey::kDel;
    case 4: case 8: return SpecialKey::kEnd;
    case 5: return SpecialKey::kPgUp;
    case 6: return SpecialKey::kPgDn;
    case 11: return SpecialKey::kF1;
    case 12: return SpecialKey::kF2;
    case 13: return SpecialKey::kF3;
    case 14: return SpecialKey::kF4;
    case 15: return SpecialKey::kF5;
    case 17: return SpecialKey::kF6;
    case 18: return SpecialKey::kF7;
    case 19: return SpecialKey::kF8;
    case 20: return SpecialKey::kF9;
    case 21: return SpecialKey::kF10;
    case 23: return SpecialKey::kF11;
    case 24: return SpecialKey::kF12;
    default: return std::nullopt;
  }
}

// The key of a CSI or SS3 sequence ending in a letter.
std::optional<SpecialKey> LetterKey(char final) {
  switch (final) {
    case 'A': return SpecialKey::kUp;
    case 'B': return SpecialKey::kDown;
    case 'C': return SpecialKey::kRight;
    case 'D': return SpecialKey::kLeft;
    case 'H': return SpecialKey::kHome;
    case 'F': return SpecialKey::kEnd;
    case 'P': return SpecialKey::kF1;
    case 'Q': return SpecialKey::kF2;
    case 'R': return SpecialKey::kF3;
    case 'S': return SpecialKey::kF4;
    default: return std::nullopt;
  }
}

// Kitty protocol key codes of the keys outside Unicode text (the private-use
// range from 57344 on) that a PC has.
std::optional<SpecialKey> KittyFunctionalKey(int code) {
  switch (code) {
    case 27: return SpecialKey::kEsc;
    case 13: case 57414: return SpecialKey::kEnter;
    case 9: return SpecialKey::kTab;
    case 8: case 127: return SpecialKey::kBackspace;
    case 57417: return SpecialKey::kLeft;
    case 57418: return SpecialKey::kRight;
    case 57419: return SpecialKey::kUp;
    case 57420: return SpecialKey::kDown;
    case 57421: return SpecialKey::kPgUp;
    case 57422: return SpecialKey::kPgDn;
    case 57423: return SpecialKey::kHome;
    case 57424: return SpecialKey::kEnd;
    case 57425: return SpecialKey::kIns;
    case 57426: return SpecialKey::kDel;
    default: return std::nullopt;
  }
}

// Kitty keypad keys that type a character.
std::optional<uint8_t> KittyKeypadChar(int code) {
  if (code >= 57399 && code <= 57408) return uint8_t('0' + (code - 57399));
  switch (code) {
    case 57409: return uint8_t('.');
    case 57410: return uint8_t('/');
    case 57411: return uint8_t('*');
    case 57412: return uint8_t('-');
    case 57413: return uint8_t('+');
    case 57415: return uint8_t('=');
    default: return std::nullopt;
  }
}

constexpr int kKittyPause = 57362;

// Length of the UTF-8 sequence a lead byte starts (0: not a lead byte).
size_t Utf8Length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::vector<TermInput>& out) {
  buf_.append(bytes);
  size_t used;
  while (!buf_.empty() && (used = DecodeOne(out)) > 0) buf_.erase(0, used);
}

void KeyDecoder::Flush(std::vector<TermInput>& out) {
  skipping_ = false;
  if (buf_.empty()) return;
  if (buf_.size() == 1 && buf_[0] == kEsc) {
    out.push_back(KeyInput(SpecialKeyPress(SpecialKey::kEsc, {})));
  } else if (buf_.size() == 2 && buf_[0] == kEsc && (buf_[1] == '[' || buf_[1] == 'O')) {
    // Alt+[ and Alt+O look like the start of a sequence until nothing follows.
    out.push_back(KeyInput(CharacterPress(uint8_t(buf_[1]), Modifiers{false, false, true})));
  }
  buf_.clear();
}

size_t KeyDecoder::DecodeOne(std::vector<TermInput>& out) {
  if (skipping_) {
    // More parameter and intermediate bytes of an overlong sequence.
    size_t i = 0;
    while (i < buf_.size() && uint8_t(buf_[i]) >= 0x20 && uint8_t(buf_[i]) <= 0x3F) ++i;
    if (i < buf_.size()) skipping_ = false;
    if (i > 0) return i;
  }
  if (buf_[0] != kEsc) return DecodeChar(0, {}, out);
  if (buf_.size() < 2) return 0;
  switch (buf_[1]) {
    case '[': return DecodeCsi(out);
    case 'O': return DecodeSs3(out);
    case kEsc:
      out.push_back(KeyInput(SpecialKeyPress(SpecialKey::kEsc, {})));
      return 1;
    default: {
      const size_t n = DecodeChar(1, Modifiers{false, false, true}, out);
      return n == 0 ? 0 : n + 1;
    }
  }
}

size_t KeyDecoder::DecodeChar(size_t pos, Modifiers mods, std::vector<TermInput>& out) {
  const uint8_t b = uint8_t(buf_[pos]);
  auto legacy = [&](SpecialKey k) {
    TermInput in = KeyInput(SpecialKeyPress(k, mods));
    in.legacyByte = true;
    out.push_back(in);
    return size_t(1);
  };
  switch (b) {
    case 0x0D: return legacy(SpecialKey::kEnter);
    case 0x09: return legacy(SpecialKey::kTab);
    case 0x08: case 0x7F: return legacy(SpecialKey::kBackspace);
    default: break;
  }
  if (b == 0x1C && !mods.alt) {
    TermInput in;
    in.kind = TermInput::Kind::kBreak;
    out.push_back(in);
    return 1;
  }
  if (b < 0x20) {
    if (mods.alt && b >= 1 && b <= 26) {
      out.push_back(KeyInput(CharacterPress(uint8_t('a' + b - 1), mods)));
    } else if (auto k = ControlBytePress(b)) {
      out.push_back(KeyInput(*k));
    }
    return 1;
  }
  if (b < 0x80) {
    out.push_back(KeyInput(CharacterPress(b, mods)));
    return 1;
  }
  const size_t len = Utf8Length(b);
  if (len == 0) return 1;  // not a lead byte: dropped
  if (buf_.size() - pos < len) {
    // Incomplete: wait, unless a byte so far is already not a continuation.
    for (size_t i = pos + 1; i < buf_.size(); ++i)
      if ((uint8_t(buf_[i]) & 0xC0) != 0x80) return i - pos;
    return 0;
  }
  char32_t cp = b & (0xFF >> (len + 1));
  for (size_t i = 1; i < len; ++i) {
    const uint8_t c = uint8_t(buf_[pos + i]);
    if ((c & 0xC0) != 0x80) return i;  // broken sequence: drop what came
    cp = (cp << 6) | (c & 0x3F);
  }
  if (auto byte = UnicodeToCp437(cp)) out.push_back(KeyInput(CharacterPress(*byte, mods)));
  return len;
}

size_t KeyDecoder::DecodeSs3(std::vector<TermInput>& out) {
  size_t i = 2;
  int modParam = 1;
  while (i < buf_.size() && buf_[i] >= '0' && buf_[i] <= '9') modParam = buf_[i++] - '0';
  if (i >= buf_.size()) return 0;
  const char f = buf_[i];
  const Modifiers mods = ModifiersFromParam(modParam);
  if (auto k = LetterKey(f)) {
    out.push_back(KeyInput(SpecialKeyPress(*k, mods)));
  } else if (f == 'M') {
    out.push_back(KeyInput(SpecialKeyPress(SpecialKey::kEnter, mods)));
  } else if (f >= 'p' && f <= 'y') {
    out.push_back(KeyInput(CharacterPress(uint8_t('0' + (f - 'p')), mods)));  // application keypad digits
  } else {
    static constexpr std::string_view kFrom = "jklmnoX", kTo = "*+,-./=";
    if (auto at = kFrom.find(f); at != std::string_view::npos)
      out.push_back(KeyInput(CharacterPress(uint8_t(kTo[at]), mods)));
  }
  return i + 1;
}

size_t KeyDecoder::DecodeCsi(std::vector<TermInput>& out) {
  // The linux console's F1-F5: ESC [ [ A .. E.
  if (buf_.size() >= 3 && buf_[2] == '[') {
    if (buf_.size() < 4) return 0;
    const char f = buf_[3];
    if (f >= 'A' && f <= 'E') out.push_back(KeyInput(SpecialKeyPress(SpecialKey(int(SpecialKey::kF1) + (f - 'A')), {})));
    return 4;
  }
  size_t i = 2;
  while (i < buf_.size() && uint8_t(buf_[i]) >= 0x30 && uint8_t(buf_[i]) <= 0x3F) ++i;
  const size_t paramsEnd = i;
  while (i < buf_.size() && uint8_t(buf_[i]) >= 0x20 && uint8_t(buf_[i]) <= 0x2F) ++i;
  if (i > kMaxSequence) {
    // Too long to be a key: it is dropped with every parameter and
    // intermediate byte that follows, however many reads they come in, and
    // the byte after them is read afresh.
    skipping_ = true;
    return 2;
  }
  if (i >= buf_.size()) return 0;
  const uint8_t f = uint8_t(buf_[i]);
  if (f < 0x40 || f > 0x7E) return i;  // malformed: drop it up to the odd byte
  const bool intermediates = i != paramsEnd;
  const CsiParams p = ParseParams(std::string_view(buf_).substr(2, paramsEnd - 2));
  const size_t used = i + 1;

  if (p.prefix == '?') {
    TermInput in;
    if (f == 'u') {
      in.kind = TermInput::Kind::kKittyFlags;
      in.value = p.Get(0, 0, 0);
      out.push_back(in);
    } else if (f == 'c') {
      in.kind = TermInput::Kind::kDeviceReply;
      out.push_back(in);
    }
    return used;
  }
  if (p.prefix == '<' && (f == 'M' || f == 'm') && !intermediates) {
    TermInput in;
    in.kind = TermInput::Kind::kMouse;
    in.mouse = TermInput::Mouse{p.Get(0, 0, 0), p.Get(1, 0, 1), p.Get(2, 0, 1), f == 'M'};
    out.push_back(in);
    return used;
  }
  if (p.prefix != 0 || intermediates) return used;  // replies and sequences we never asked about

  const Modifiers mods = ModifiersFromParam(p.Get(1, 0, 1));
  const TermInput::Action action = ActionFromParam(p.Get(1, 1, 1));
  std::optional<SpecialKey> key;
  if (f == '~') {
    key = TildeKey(p.Get(0, 0, 0));
  } else if (f == 'Z') {
    key = SpecialKey::kTab;
    out.push_back(KeyInput(SpecialKeyPress(*key, Modifiers{true, mods.ctrl, mods.alt}), action));
    return used;
  } else if (f == 'u') {
    const int code = p.Get(0, 0, -1);
    if (code == kKittyPause) {
      if (mods.ctrl && action == TermInput::Action::kPress) {
        TermInput in;
        in.kind = TermInput::Kind::kBreak;
        out.push_back(in);
      }
      return used;
    }
    key = KittyFunctionalKey(code);
    if (!key) {
      std::optional<uint8_t> ch = KittyKeypadChar(code);
      if (!ch && code >= 0 && code < 57344) {
        char32_t cp = char32_t(code);
        if (mods.shift && cp >= 'a' && cp <= 'z') cp = cp - 'a' + 'A';
        ch = UnicodeToCp437(cp);
      }
      if (ch) out.push_back(KeyInput(CharacterPress(*ch, mods), action));
      return used;
    }
  } else {
    key = LetterKey(char(f));
  }
  if (key) out.push_back(KeyInput(SpecialKeyPress(*key, mods), action));
  return used;
}

}  // namespace zl
