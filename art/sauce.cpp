#include "art/sauce.h"

#include <cstring>

namespace zl::viewer {
namespace {

constexpr char kSauceId[] = "SAUCE";
constexpr char kCommentId[] = "COMNT";
constexpr size_t kIdSize = 5;

// A fixed-width text field without its padding.
std::string Field(std::span<const uint8_t> bytes) {
  size_t end = bytes.size();
  while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == 0)) --end;
  return std::string(reinterpret_cast<const char*>(bytes.data()), end);
}

uint16_t Le16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Reads exactly `count` bytes from `offset`; false on a short file or an error.
bool ReadAt(ReadFile& file, int64_t offset, uint8_t* out, size_t count) {
  if (offset < 0 || !file.Seek(offset)) return false;
  size_t got = 0;
  while (got < count) {
    const int64_t n = file.Read(out + got, count - got);
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

// The comment lines of a whole block (its ID checked by the caller).
void TakeComments(Sauce& sauce, std::span<const uint8_t> block) {
  sauce.commentBlockFound = true;
  const auto lines = block.subspan(kIdSize);
  for (size_t i = 0; i < sauce.commentCount; ++i) {
    sauce.comments.push_back(Field(lines.subspan(i * kSauceCommentLineSize, kSauceCommentLineSize)));
  }
}

}  // namespace

std::optional<Sauce> ParseSauceRecord(std::span<const uint8_t> r) {
  if (r.size() != kSauceRecordSize || std::memcmp(r.data(), kSauceId, kIdSize) != 0) return std::nullopt;
  Sauce s;
  std::memcpy(s.raw.data(), r.data(), kSauceRecordSize);
  s.version = Field(r.subspan(5, 2));
  s.title = Field(r.subspan(7, 35));
  s.author = Field(r.subspan(42, 20));
  s.group = Field(r.subspan(62, 20));
  s.date = Field(r.subspan(82, 8));
  s.fileSize = Le32(r, 90);
  s.dataType = r[94];
  s.fileType = r[95];
  for (size_t i = 0; i < 4; ++i) s.tinfo[i] = Le16(r, 96 + 2 * i);
  s.commentCount = r[104];
  s.flags = r[105];
  // TInfoS is a C string: what follows its first NUL is not part of it.
  const auto tinfos = r.subspan(106, 22);
  size_t length = 0;
  while (length < tinfos.size() && tinfos[length] != 0) ++length;
  s.fontName = Field(tinfos.first(length));
  return s;
}

std::optional<Sauce> ReadSauce(ReadFile& file) {
  const int64_t size = file.Size();
  if (size < int64_t(kSauceRecordSize)) return std::nullopt;
  std::array<uint8_t, kSauceRecordSize> record;
  if (!ReadAt(file, size - int64_t(kSauceRecordSize), record.data(), record.size())) return std::nullopt;
  auto sauce = ParseSauceRecord(record);
  if (!sauce || sauce->commentCount == 0) return sauce;

  // The block must fit in front of the record and start with its ID;
  // otherwise the record stands without comments.
  const int64_t blockSize = int64_t(kIdSize + kSauceCommentLineSize * sauce->commentCount);
  const int64_t blockStart = size - int64_t(kSauceRecordSize) - blockSize;
  if (blockStart < 0) return sauce;
  std::vector<uint8_t> block(static_cast<size_t>(blockSize));
  if (!ReadAt(file, blockStart, block.data(), block.size()) ||
      std::memcmp(block.data(), kCommentId, kIdSize) != 0) {
    return sauce;
  }
  TakeComments(*sauce, block);
  return sauce;
}

std::optional<Sauce> ParseSauce(std::span<const uint8_t> file) {
  if (file.size() < kSauceRecordSize) return std::nullopt;
  auto sauce = ParseSauceRecord(file.last(kSauceRecordSize));
  if (!sauce || sauce->commentCount == 0) return sauce;
  const size_t blockSize = kIdSize + kSauceCommentLineSize * sauce->commentCount;
  if (file.size() < kSauceRecordSize + blockSize) return sauce;
  const auto block = file.last(kSauceRecordSize + blockSize).first(blockSize);
  if (std::memcmp(block.data(), kCommentId, kIdSize) == 0) TakeComments(*sauce, block);
  return sauce;
}

}  // namespace zl::viewer
