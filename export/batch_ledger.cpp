#include "export/batch_ledger.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

namespace zl::viewer {
namespace {

constexpr size_t kFlushBytes = size_t(1) << 16;
constexpr size_t kWindowBytes = size_t(1) << 16;

// An unnamed file for reading and writing in the folder `dirFd`, else in the
// system's temporary folder; -1 when neither has one.
int OpenUnnamed(int dirFd) {
  if (dirFd >= 0) {
    const int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
  }
  std::error_code ec;
  const auto temporary = std::filesystem::temp_directory_path(ec);
  return ec ? -1 : ::open(temporary.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// The last step of the digests: spreads every input bit over all 64
// (the finaliser of MurmurHash3).
uint64_t Spread(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

void Put(std::string& record, uint64_t value) { record.append(reinterpret_cast<const char*>(&value), sizeof value); }

uint64_t Get(const std::string& bytes, size_t at) {
  uint64_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// The records, each 8-byte aligned:
//   claim:  output's length, input's length (8 bytes each), the output, the input
//   input:  device, inode
//   wrote:  device, inode, the claim's offset
std::string IdRecord(output::FileId id) {
  std::string record;
  Put(record, uint64_t(id.device));
  Put(record, uint64_t(id.inode));
  return record;
}

// Stands for an input whose record could not be read back: the check then
// refuses rather than lets a collision through.
const char kUnreadable[] = "an earlier input (its record could not be read back)";

}  // namespace

// --- ScratchFile ---------------------------------------------------------------

ScratchFile::ScratchFile(int dirFd) : fd_(OpenUnnamed(dirFd)), toDisk_(fd_ >= 0) {}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) ::close(fd_);
}

uint64_t ScratchFile::Append(std::string_view bytes) {
  const uint64_t at = size();
  pending_.append(bytes);
  if (toDisk_ && pending_.size() >= kFlushBytes) Flush();
  return at;
}

void ScratchFile::Flush() {
  size_t written = 0;
  while (written < pending_.size()) {
    const ssize_t n = ::pwrite(fd_, pending_.data() + written, pending_.size() - written, off_t(onDisk_ + written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A full disk or a failing one: what is left stays in memory.
      toDisk_ = false;
      break;
    }
    written += size_t(n);
  }
  onDisk_ += written;
  pending_.erase(0, written);
}

bool ScratchFile::Read(uint64_t offset, size_t n, std::string& out) {
  out.clear();
  if (offset + n > size()) return false;
  while (n > 0 && offset < onDisk_) {
    if (offset < windowAt_ || offset >= windowAt_ + window_.size()) {
      const size_t want = size_t(std::min<uint64_t>(std::max(n, kWindowBytes), onDisk_ - offset));
      window_.resize(want);
      size_t got = 0;
      while (got < want) {
        const ssize_t r = ::pread(fd_, window_.data() + got, want - got, off_t(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += size_t(r);
      }
      window_.resize(got);
      windowAt_ = offset;
      if (got == 0) return false;
    }
    const size_t from = size_t(offset - windowAt_);
    const size_t take = std::min(n, window_.size() - from);
    out.append(window_, from, take);
    offset += take;
    n -= take;
  }
  if (n > 0) out.append(pending_, size_t(offset - onDisk_), n);
  return true;
}

void ScratchFile::Clear() {
  if (fd_ >= 0 && onDisk_ > 0 && ::ftruncate(fd_, 0) != 0) {
    // The old bytes stay in the file and are written over; nothing reads
    // past what is appended again.
  }
  onDisk_ = 0;
  pending_.clear();
  window_.clear();
  windowAt_ = 0;
  toDisk_ = fd_ >= 0;
}

// --- DigestTable ---------------------------------------------------------------

void DigestTable::Insert(uint64_t digest, uint64_t offset) {
  if (tables_.empty() || (used_ + 1) * 8 > tables_.back().size() * 7) {
    tables_.emplace_back(tables_.empty() ? size_t(1024) : tables_.back().size() * 2, 0);
    used_ = 0;
  }
  auto& table = tables_.back();
  const size_t mask = table.size() - 1;
  size_t at = Home(digest, mask);
  while (table[at] != 0) at = (at + 1) & mask;
  // Offsets are stored one more than their eighth, so that no entry is 0.
  table[at] = (Tag(digest) << kOffsetBits) | ((offset / 8 + 1) & kOffsetMask);
  ++used_;
}

// --- BatchLedger ---------------------------------------------------------------

BatchLedger::BatchLedger(int dirFd, uint64_t (*mix)(uint64_t)) : mix_(mix ? mix : Spread), records_(dirFd) {}

uint64_t BatchLedger::Digest(std::string_view key) const { return mix_(std::hash<std::string_view>{}(key)); }

uint64_t BatchLedger::Digest(output::FileId id) const {
  return mix_(Spread(uint64_t(id.device)) ^ uint64_t(id.inode));
}

uint64_t BatchLedger::Append(std::string_view record) {
  const uint64_t at = records_.Append(record);
  if (const size_t pad = (8 - record.size() % 8) % 8) records_.Append(std::string(pad, '\0'));
  return at;
}

bool BatchLedger::IdAt(uint64_t offset, output::FileId id, uint64_t* claim) {
  std::string bytes;
  if (!records_.Read(offset, claim ? 24 : 16, bytes)) {
    // Unreadable: counted as the same file, so that the check refuses.
    if (claim) *claim = UINT64_MAX;
    return true;
  }
  if (Get(bytes, 0) != uint64_t(id.device) || Get(bytes, 8) != uint64_t(id.inode)) return false;
  if (claim) *claim = Get(bytes, 16);
  return true;
}

void BatchLedger::AddInput(output::FileId id) {
  std::lock_guard<std::mutex> guard(lock_);
  if (inputs_.Find(Digest(id), [&](uint64_t at) { return IdAt(at, id, nullptr); })) return;
  inputs_.Insert(Digest(id), Append(IdRecord(id)));
}

bool BatchLedger::IsInput(output::FileId id) {
  std::lock_guard<std::mutex> guard(lock_);
  return inputs_.Find(Digest(id), [&](uint64_t at) { return IdAt(at, id, nullptr); });
}

std::string BatchLedger::InputOf(uint64_t offset) {
  std::string header, input;
  if (offset == UINT64_MAX || !records_.Read(offset, 16, header) ||
      !records_.Read(offset + 16 + Get(header, 0), size_t(Get(header, 8)), input))
    return kUnreadable;
  return input;
}

std::optional<std::string> BatchLedger::Claim(std::string_view output, std::string_view input, uint64_t& claim) {
  std::lock_guard<std::mutex> guard(lock_);
  const uint64_t digest = Digest(output);
  std::optional<std::string> owner;
  outputs_.Find(digest, [&](uint64_t at) {
    std::string header, named;
    if (!records_.Read(at, 16, header) || !records_.Read(at + 16, size_t(Get(header, 0)), named)) {
      owner = kUnreadable;
      return true;
    }
    if (named != output) return false;
    owner = InputOf(at);
    return true;
  });
  if (owner) return owner;
  std::string record;
  Put(record, output.size());
  Put(record, input.size());
  record.append(output);
  record.append(input);
  claim = Append(record);
  outputs_.Insert(digest, claim);
  return std::nullopt;
}

void BatchLedger::Wrote(output::FileId id, uint64_t claim) {
  std::lock_guard<std::mutex> guard(lock_);
  std::string record = IdRecord(id);
  Put(record, claim);
  written_.Insert(Digest(id), Append(record));
}

std::optional<std::string> BatchLedger::WriterOf(output::FileId id) {
  std::lock_guard<std::mutex> guard(lock_);
  uint64_t claim = 0;
  if (!written_.Find(Digest(id), [&](uint64_t at) { return IdAt(at, id, &claim); })) return std::nullopt;
  return InputOf(claim);
}

}  // namespace zl::viewer
