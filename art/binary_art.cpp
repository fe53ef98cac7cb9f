/*
 * Works out which format a file is in, cuts the SAUCE trailer off its bytes and hands the rest to
 * the matching reader. Both ReadBinaryArt forms take the same path: the record and the first 16
 * bytes go with the name to DetectArtFormat, text ends there with nullopt, and anything else goes
 * on to ReadOf. ReadOf runs the reader on ArtPart's bytes and then lays the record's settings over
 * what the reader set. WritePairs is the shared cell writer for formats stored as plain
 * character/attribute pairs.
 */
#include "art/binary_art.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace zl::viewer {
namespace {

// The views point at string literals, so the span ArtExtensions gives out stays good for the whole
// run.
constexpr std::array<std::string_view, 6> kExtensions = {"BIN", "XB", "ADF", "IDF", "TND", "ICE"};

// A dot before the last slash belongs to a directory: "art.d/piece" gives "", "art.d/piece.xb"
// gives "XB".
std::string UpperExtensionOf(std::string_view name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(name.substr(dot + 1));
  // The cast matters: toupper is undefined for the negative values a plain char past 127 can have.
  for (char& c : ext) c = char(std::toupper(uint8_t(c)));
  return ext;
}

// The size test comes first so that memcmp stays inside a head shorter than the magic, which then
// simply does not match.
bool StartsWith(std::span<const uint8_t> head, std::string_view magic) {
  return head.size() >= magic.size() && std::memcmp(head.data(), magic.data(), magic.size()) == 0;
}

}  // namespace

std::span<const std::string_view> ArtExtensions() { return kExtensions; }

std::string_view FormatName(ArtFormat format) {
  switch (format) {
    case ArtFormat::kText: return "ANSI";
    case ArtFormat::kBin: return "BIN";
    case ArtFormat::kXBin: return "XBin";
    case ArtFormat::kAdf: return "ADF";
    case ArtFormat::kIdf: return "IDF";
    case ArtFormat::kTundra: return "Tundra";
  }
  return {};
}

ArtKind DetectArtFormat(std::string_view name, std::span<const uint8_t> head, const Sauce* sauce) {
  const std::string ext = UpperExtensionOf(name);
  if (sauce) {
    if (sauce->dataType == 6) return {ArtFormat::kXBin};
    if (sauce->dataType == 1 && sauce->fileType == 8) return {ArtFormat::kTundra};
    if (sauce->dataType == 5) {
      if (ext == "ADF") return {ArtFormat::kAdf};
      // The literal is in two parts because a hex escape takes every hex digit after it: "\x041"
      // would be one character.
      if (ext == "IDF" || StartsWith(head, "\x04" "1.4")) return {ArtFormat::kIdf};
      return {ArtFormat::kBin};
    }
  }
  // Also reached with a record of some other type, so a piece marked as plain character data can
  // still be known by its magic bytes.
  if (StartsWith(head, "XBIN\x1a")) return {ArtFormat::kXBin};
  if (StartsWith(head, "\x18TUNDRA24")) return {ArtFormat::kTundra};
  if (StartsWith(head, "\x04" "1.4")) return {ArtFormat::kIdf};
  if (ext == "BIN") return {ArtFormat::kBin};
  if (ext == "XB") return {ArtFormat::kXBin};
  if (ext == "ADF") return {ArtFormat::kAdf};
  if (ext == "IDF") return {ArtFormat::kIdf};
  if (ext == "TND") return {ArtFormat::kTundra};
  return {ArtFormat::kText, ext == "ICE"};
}

// With 1000 bytes, a 128-byte record and two 64-byte comment lines, end is 872 and then 872 - (5 +
// 128) = 739. The 5 is the comment block's "COMNT" mark.
std::span<const uint8_t> ArtPart(std::span<const uint8_t> file, const Sauce* sauce) {
  if (!sauce) return file;
  size_t end = file.size() >= kSauceRecordSize ? file.size() - kSauceRecordSize : 0;
  // The min keeps the unsigned end from wrapping when the record counts more comment lines than
  // the file has room for.
  if (sauce->commentBlockFound) end -= std::min(end, 5 + kSauceCommentLineSize * sauce->commentCount);
  // A size of 0, or one reaching into the trailer, is passed over in favour of the end worked out
  // above.
  if (sauce->fileSize > 0 && sauce->fileSize <= end) return file.first(sauce->fileSize);
  // Without a usable size, the end-of-file byte that goes before a record
  // is not art.
  if (end > 0 && file[end - 1] == 0x1a) --end;
  return file.first(end);
}

namespace binary_art_detail {

void WritePairs(ArtDocument& doc, std::span<const uint8_t> bytes, int64_t first) {
  const int width = doc.width();
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // At width 80 with first 0, bytes 162 and 163 are cell 81: column 1 of row 1.
    const int64_t cell = first + int64_t(i / 2);
    // Cells come in rising order, so once Set refuses one below the last allowed row, it would
    // refuse the rest too.
    if (!doc.Set(int(cell % width), cell / width, CellOf(bytes[i], bytes[i + 1]))) return;
  }
}

}  // namespace binary_art_detail

namespace {

ArtDocument ReadOf(ArtFormat format, std::span<const uint8_t> bytes, const std::optional<Sauce>& sauce) {
  const Sauce* record = sauce ? &*sauce : nullptr;
  const auto art = ArtPart(bytes, record);
  ArtDocument doc;
  switch (format) {
    case ArtFormat::kText: break;
    case ArtFormat::kBin: doc = ReadBin(art, record); break;
    case ArtFormat::kXBin: doc = ReadXBin(art); break;
    case ArtFormat::kAdf: doc = ReadAdf(art); break;
    case ArtFormat::kIdf: doc = ReadIdf(art); break;
    case ArtFormat::kTundra: doc = ReadTundra(art); break;
  }
  if (sauce) {
    // The format's own iCE colours stand whatever the record says, and its
    // letter spacing unless the record gives one.
    const bool ice = doc.iceColours;
    // SetSauce overwrites both fields, so the reader's values have to be taken before it runs.
    const LetterSpacing spacing = doc.letterSpacing;
    doc.SetSauce(*sauce);
    doc.iceColours = doc.iceColours || ice;
    // A spacing the record gives as invalid also counts as none here, since SetSauce turns it into
    // kNone.
    if (doc.letterSpacing == LetterSpacing::kNone) doc.letterSpacing = spacing;
  }
  return doc;
}

// Takes its reason from errno, so it has to be called before another library call can change that.
DocumentError Unreadable() { return DocumentError(std::string("cannot be read: ") + std::strerror(errno)); }

// Reads up to `count` bytes from the file's position; fewer only at its end.
size_t ReadUpTo(ReadFile& file, uint8_t* out, size_t count) {
  size_t got = 0;
  // One Read may return less than was asked, so only a 0 is taken as the end of the file.
  while (got < count) {
    const int64_t n = file.Read(out + got, count - got);
    if (n < 0) throw Unreadable();
    if (n == 0) break;
    got += size_t(n);
  }
  return got;
}

}  // namespace

std::optional<ArtDocument> ReadBinaryArt(std::span<const uint8_t> bytes, std::string_view name, ArtKind* kindOut) {
  const std::optional<Sauce> sauce = ParseSauce(bytes);
  const ArtKind kind = DetectArtFormat(name, bytes.first(std::min<size_t>(bytes.size(), 16)), sauce ? &*sauce : nullptr);
  if (kindOut) *kindOut = kind;
  if (kind.format == ArtFormat::kText) return std::nullopt;
  return ReadOf(kind.format, bytes, sauce);
}

std::optional<ArtDocument> ReadBinaryArt(ReadFile& file, std::string_view name, ArtKind* kindOut) {
  // The format from the record and the first bytes; a text file is left
  // for the interpreter without being read whole.
  const std::optional<Sauce> sauce = ReadSauce(file);
  std::array<uint8_t, 16> head{};
  if (!file.Seek(0)) throw Unreadable();
  const size_t got = ReadUpTo(file, head.data(), head.size());
  const ArtKind kind = DetectArtFormat(name, std::span<const uint8_t>(head).first(got), sauce ? &*sauce : nullptr);
  if (kindOut) *kindOut = kind;
  // Back to the start for either outcome: the caller's interpreter reads a text file from byte 0,
  // and so does the whole read below.
  if (!file.Seek(0)) throw Unreadable();
  if (kind.format == ArtFormat::kText) return std::nullopt;

  const int64_t size = file.Size();
  if (size < 0) throw Unreadable();
  // Checked before the buffer is made, so an oversized file costs no memory.
  if (size > kMaxArtFileBytes) {
    throw DocumentError("the file's " + std::to_string(size) + " bytes are more than the " +
                        std::to_string(kMaxArtFileBytes >> 20) + " MiB a piece may have");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // The file may yield fewer bytes than Size said; the shrink keeps the buffer's unread zeros from
  // being taken for cells.
  bytes.resize(ReadUpTo(file, bytes.data(), bytes.size()));
  return ReadOf(kind.format, bytes, sauce);
}

}  // namespace zl::viewer
