// What a batch remembers of every input and output, in a few bytes each.
//
// A run over a million files must still tell when two inputs give the same
// output, when an output would replace one of the run's inputs, and when two
// output names are one file (a folder that folds case). Holding every name
// for that costs hundreds of bytes an input; here the names and ids go to an
// unnamed scratch file in the output folder, and memory keeps an 8-byte
// entry each in a table of digests. A digest only says where to look: every
// match is confirmed against the record it points at, so two keys that share
// a digest are still told apart, and nothing the names would catch is missed.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_folder.h"

namespace zl::viewer {

// Bytes appended to an unnamed file and read back at their offsets. The file
// is made in the folder `dirFd` (O_TMPFILE: no name, gone with the
// descriptor), else in the system's temporary folder; where neither can be
// made, or a write fails (a full disk), the bytes stay in memory instead, so
// nothing appended is ever lost. Not shared between threads.
class ScratchFile {
 public:
  explicit ScratchFile(int dirFd);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  uint64_t size() const { return onDisk_ + pending_.size(); }
  // Appends `bytes` and returns the offset they start at.
  uint64_t Append(std::string_view bytes);
  // The `n` bytes at `offset` into `out`; false when they cannot be read.
  bool Read(uint64_t offset, size_t n, std::string& out);
  // Forgets everything appended (offsets start again at 0).
  void Clear();

 private:
  void Flush();

  int fd_ = -1;
  bool toDisk_ = true;   // false once a write failed: appends stay in memory
  uint64_t onDisk_ = 0;  // bytes [0, onDisk_) are in the file
  std::string pending_;  // bytes [onDisk_, size()) not yet written
  // A window of the file read ahead, for reads in order.
  uint64_t windowAt_ = 0;
  std::string window_;
};

// Entries of 8 bytes that point at records by a 64-bit digest of their key:
// 24 bits of the digest beside the record's offset. The offsets are 8-byte
// aligned and 40 bits wide (8 TiB of records). Tables are stacked, each
// twice the size of the last and filled to seven eighths (linear probing
// stays within a few cache lines), so no entry is ever moved (which would
// need its whole digest again) and memory stays between 9 and 19 bytes an
// entry.
class DigestTable {
 public:
  void Insert(uint64_t digest, uint64_t offset);
  // Calls `match(offset)` for every entry whose digest may be `digest`, most
  // recent table first, until one returns true; true when one did.
  template <class Match>
  bool Find(uint64_t digest, Match&& match) const {
    for (auto table = tables_.rbegin(); table != tables_.rend(); ++table) {
      const size_t mask = table->size() - 1;
      for (size_t at = Home(digest, mask);; at = (at + 1) & mask) {
        const uint64_t entry = (*table)[at];
        if (entry == 0) break;
        if (entry >> kOffsetBits == Tag(digest) && match(((entry & kOffsetMask) - 1) * 8)) return true;
      }
    }
    return false;
  }

 private:
  static constexpr int kOffsetBits = 40;
  static constexpr uint64_t kOffsetMask = (uint64_t(1) << kOffsetBits) - 1;
  static size_t Home(uint64_t digest, size_t mask) { return size_t(digest) & mask; }
  static uint64_t Tag(uint64_t digest) { return digest >> kOffsetBits; }

  std::vector<std::vector<uint64_t>> tables_;
  size_t used_ = 0;  // entries in the last table
};

// The batch's memory of its inputs and outputs; safe to share between
// threads. `mix` replaces the digest's last step (tests make every digest
// collide with it).
class BatchLedger {
 public:
  explicit BatchLedger(int dirFd, uint64_t (*mix)(uint64_t) = nullptr);

  // An input's file, by device and inode.
  void AddInput(output::FileId id);
  bool IsInput(output::FileId id);

  // Claims the output path `output` (below the output folder) for `input`:
  // nullopt and the claim's handle in `claim` when nothing claimed it
  // before, else the input that did.
  std::optional<std::string> Claim(std::string_view output, std::string_view input, uint64_t& claim);
  // The file an output was written to, for the input of `claim`.
  void Wrote(output::FileId id, uint64_t claim);
  // The input whose output was written to the file `id`, if one was.
  std::optional<std::string> WriterOf(output::FileId id);

 private:
  uint64_t Digest(std::string_view key) const;
  uint64_t Digest(output::FileId id) const;
  uint64_t Append(std::string_view record);
  // The input named in the claim record at `offset`; "" when it cannot be
  // read back.
  std::string InputOf(uint64_t offset);
  bool IdAt(uint64_t offset, output::FileId id, uint64_t* claim);

  std::mutex lock_;
  uint64_t (*mix_)(uint64_t);
  ScratchFile records_;
  DigestTable outputs_, inputs_, written_;
};

}  // namespace zl::viewer
