/*
 * Turns a text's bytes into calls on the ANSI interpreter, whichever dialect and encoding they are
 * in. DialectReader::Feed decodes UTF-8 when the kind asks for it, Unit passes each byte to its
 * dialect's parser, and what is not a code ends in Plain, which handles line ends and feeds the
 * interpreter. Codes that span bytes collect in pending_, so Finish must follow the last byte to
 * settle what is left there. DialectOf and Utf8Judge are separate from the reader and supply the
 * dialect and encoding it can be built with.
 */
#include "art/dialects.h"

#include <algorithm>

#include "files/file_system.h"
#include "machine/cp437.h"

namespace zl::viewer {
namespace {

constexpr uint8_t kCr = 13, kLf = 10, kFormFeed = 12;
constexpr uint8_t kAvatarCommand = 22;  // ^V
constexpr uint8_t kAvatarRepeat = 25;   // ^Y
constexpr uint8_t kAvatarDefault = 3;   // cyan on black
constexpr char32_t kByteOrderMark = 0xFEFF;

// SAUCE file types of character data.
constexpr uint8_t kSaucePcBoard = 4, kSauceAvatar = 5;

std::optional<int> HexDigit(uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  return std::nullopt;
}

}  // namespace

// The extension wins over the record: a .PCB file whose record says Avatar is read as PCBoard.
TextDialect DialectOf(std::string_view name, const Sauce* record) {
  const std::string ext = UpperExtension(name);
  if (ext == "PCB") return TextDialect::kPcBoard;
  if (ext == "AVT") return TextDialect::kAvatar;
  if (record && record->dataType == 1) {
    if (record->fileType == kSaucePcBoard) return TextDialect::kPcBoard;
    if (record->fileType == kSauceAvatar) return TextDialect::kAvatar;
  }
  return TextDialect::kAnsi;
}

std::string_view NameOf(TextDialect dialect) {
  switch (dialect) {
    case TextDialect::kPcBoard: return "PCBoard";
    case TextDialect::kAvatar: return "Avatar";
    case TextDialect::kAnsi: break;
  }
  return "ANSI";
}

std::string_view NameOf(TextEncoding encoding) { return encoding == TextEncoding::kUtf8 ? "UTF-8" : "CP437"; }

uint8_t GlyphOfCharacter(char32_t c) { return UnicodeToCp437(c).value_or(kNoGlyph); }

// The held bytes are cleared only after the last emit, so a callback must not feed the same
// stream. Take and Finish need this definition, so they can be used with a callback only in this
// source file.
template <class Emit>
void Utf8Stream::Flush(Emit& emit) {
  std::string_view rest(reinterpret_cast<const char*>(bytes_.data()), have_);
  while (!rest.empty()) {
    size_t length = 1;
    emit(DecodeUtf8(rest, length));
    rest.remove_prefix(length);
  }
  have_ = 0;
}

void Utf8Judge::Take(uint8_t b) {
  if (invalid_) return;
  constexpr std::array<uint8_t, 3> kMark = {0xEF, 0xBB, 0xBF};
  // The mark counts only as bytes 0 to 2: bom_ must have kept pace with taken_, so after an "A" at
  // the start no later EF BB BF can match.
  if (taken_ < 3 && bom_ == int(taken_) && b == kMark[size_t(taken_)]) ++bom_;
  ++taken_;
  stream_.Take(b, [this](std::optional<char32_t> c) {
    if (!c) invalid_ = true;
    if (c && *c >= 0x80) wide_ = true;
  });
}

TextEncoding Utf8Judge::Result(const Sauce* record) {
  // The mark decides alone, ahead of malformed bytes later on and of a font named in the record.
  if (byteOrderMark()) return TextEncoding::kUtf8;
  // A sequence the text ends inside makes it invalid, so this is to be asked only after the last
  // byte.
  stream_.Finish([this](std::optional<char32_t> c) { invalid_ = invalid_ || !c; });
  // A SAUCE font names the code page the piece was drawn in.
  const bool namedFont = record && !record->fontName.empty();
  return !invalid_ && wide_ && !namedFont ? TextEncoding::kUtf8 : TextEncoding::kCp437;
}

void DialectReader::Feed(uint8_t b) {
  if (kind_.encoding == TextEncoding::kCp437) {
    Unit(b);
    return;
  }
  utf8_.Take(b, [this](std::optional<char32_t> c) {
    // Noted for malformed bytes too, so a byte-order mark is skipped only as the very first thing
    // in the text.
    const bool first = !started_;
    started_ = true;
    if (!c) {
      Glyph(kNoGlyph);
    } else if (*c < 0x80) {
      Unit(uint8_t(*c));
    } else if (!(first && *c == kByteOrderMark)) {
      // Put as a glyph and not fed as a byte: the left arrow U+2190 is code 27, which the
      // interpreter would take for an ESC.
      Glyph(GlyphOfCharacter(*c));
    }
  });
}

void DialectReader::Finish() {
  // Goes before the pending code is flushed, yet the order holds, because for PCBoard Glyph itself
  // shows pending_ first.
  utf8_.Finish([this](std::optional<char32_t>) { Glyph(kNoGlyph); });
  if (kind_.dialect == TextDialect::kPcBoard) FlushPending();
  pending_.clear();
}

void DialectReader::Unit(uint8_t b) {
  switch (kind_.dialect) {
    case TextDialect::kPcBoard:
      PcBoard(b);
      return;
    case TextDialect::kAvatar:
      Avatar(b);
      return;
    case TextDialect::kAnsi:
      Plain(b);
      return;
  }
}

void DialectReader::Glyph(uint8_t glyph) {
  // A character past ASCII ends an @ code being read, like any other byte
  // that does not fit it.
  if (kind_.dialect == TextDialect::kPcBoard) FlushPending();
  // A line feed after a glyph is a line end of its own, even if a CR came before the glyph.
  afterCr_ = false;
  ansi_.PutGlyph(glyph);
}

void DialectReader::PcBoard(uint8_t b) {
  if (pending_.empty()) {
    if (b == '@') {
      pending_.push_back(char(b));
    } else {
      Plain(b);
    }
    return;
  }
  pending_.push_back(char(b));
  // "@X1F" has its fourth byte here: 1 << 4 | 15 is 0x1F, bright white on blue. Only a capital X
  // counts; "@x1F" comes out as text.
  if (pending_.size() == 4 && (pending_[1] == 'X')) {
    const auto high = HexDigit(uint8_t(pending_[2])), low = HexDigit(uint8_t(pending_[3]));
    if (high && low) {
      pending_.clear();
      ansi_.SetAttribute(uint8_t(*high << 4 | *low));
      return;
    }
  }
  if (pending_ == "@CLS@") {
    pending_.clear();
    Sequence("\x1b[2J");
    return;
  }
  // Still a prefix of a code: wait for more.
  const std::string_view cls = "@CLS@";
  const bool colourSoFar = pending_[1] == 'X' && pending_.size() < 4 &&
                           std::all_of(pending_.begin() + 2, pending_.end(), [](char c) { return HexDigit(uint8_t(c)); });
  if (colourSoFar || cls.starts_with(pending_)) return;
  // Not a code: its first byte is text, and the rest is read again (it may
  // start a code itself).
  std::string rest = pending_.substr(1);
  pending_.clear();
  Plain('@');
  for (char c : rest) PcBoard(uint8_t(c));
}

void DialectReader::FlushPending() {
  const std::string text = std::move(pending_);
  pending_.clear();
  // Through Plain and not PcBoard, or the leading @ would only become pending again.
  for (char c : text) Plain(uint8_t(c));
}

void DialectReader::Avatar(uint8_t b) {
  if (pending_.empty()) {
    if (b == kAvatarCommand || b == kAvatarRepeat) {
      pending_.push_back(char(b));
      avatarNeeds_ = b == kAvatarRepeat ? 3 : 2;
    } else if (b == kFormFeed) {
      ansi_.SetAttribute(kAvatarDefault);
      Sequence("\x1b[2J");
    } else {
      Plain(b);
    }
    return;
  }
  // Any byte is an argument while a command is open, even a form feed or another ^V.
  pending_.push_back(char(b));
  // ^V's second byte says how many more it takes.
  if (pending_[0] == char(kAvatarCommand) && pending_.size() == 2) {
    // The count includes the two bytes already held: ^V ^A a is 3, ^V ^H r c is 4, and the others
    // are complete at 2 and run at once.
    avatarNeeds_ = b == 1 ? 3 : b == 8 ? 4 : 2;
  }
  if (pending_.size() == avatarNeeds_) AvatarCommand();
}

void DialectReader::AvatarCommand() {
  const std::string command = std::move(pending_);
  pending_.clear();
  const auto arg = [&](size_t i) { return uint8_t(command[i]); };
  if (arg(0) == kAvatarRepeat) {
    // Repeated as glyphs, so a control code such as 27 is drawn n times and starts no sequence.
    for (int i = 0; i < arg(2); ++i) Glyph(arg(1));
    return;
  }
  switch (arg(1)) {
    case 1:
      ansi_.SetAttribute(uint8_t(arg(2) & 0x7F));
      break;
    case 2:
      // Only bit 7 is added to the attribute in force: 0x1E becomes 0x9E.
      ansi_.SetAttribute(uint8_t(console_.GetAttribute() | 0x80));
      break;
    case 3: Sequence("\x1b[A"); break;
    case 4: Sequence("\x1b[B"); break;
    case 5: Sequence("\x1b[D"); break;
    case 6: Sequence("\x1b[C"); break;
    case 7: Sequence("\x1b[K"); break;
    case 8:
      // The raw bytes become decimal digits: 5 and 10 give ESC[5;10H.
      Sequence("\x1b[" + std::to_string(arg(2)) + ";" + std::to_string(arg(3)) + "H");
      break;
    default:
      break;
  }
}

void DialectReader::Sequence(std::string_view text) {
  // Ends whatever sequence the text left open, so that the bytes written next are not read as part
  // of it.
  ansi_.EndSequence();
  ansi_.Write(text);
  afterCr_ = false;
}

void DialectReader::Plain(uint8_t b) {
  const bool afterCr = afterCr_;
  // Updated before any return, so CR LF LF moves two rows: the first LF is dropped as the CR's
  // pair and clears the flag for the second.
  afterCr_ = b == kCr;
  if (b == kLf && afterCr) return;
  if (b == kCr || b == kLf) {
    ansi_.setRow(ansi_.row() + 1);
    ansi_.setColumn(1);
    return;
  }
  if (b == kFormFeed) return;
  ansi_.Feed(b);
}

}  // namespace zl::viewer
