// Archives read as folders: libarchive under a tree of names kept in memory.
// Nothing is ever written to disk; an entry's bytes are read into memory
// when it is opened, and only then.
//
// The formats are the real archive formats libarchive reads (ZIP, 7z,
// RAR 4 and 5, LHA/LZH, CAB, ISO 9660, tar, cpio, ar, xar) under any of its
// built-in decompression filters. Left out on purpose: the "raw" and
// "empty" formats and the text formats (mtree, WARC) and the uuencode
// filter, which would take any file, or an art file, for an archive; and
// the filters that run an outside program.
//
// Names: a name the archive marks as UTF-8 is kept as it is; a name without
// that mark in the formats from DOS (ZIP, LHA, RAR, CAB) is read as code
// page 437 bytes; names are then UTF-8, as the host's names are. Each name
// is cleaned to a path inside the archive's own tree: "/" and "\" both
// separate, empty, "." and ".." parts and a leading drive letter are
// dropped, and a name with nothing left is left out. Links are left out. A
// name given twice keeps its last entry, listed once; a file and a folder of
// one name keep the folder.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

struct archive;
struct archive_entry;

namespace zl::viewer {

struct ArchiveLimits {
  // An entry is read whole into memory, up to this many bytes.
  int64_t maxEntryBytes = int64_t(64) << 20;
  // The sizes the entries declare, together, against the archive's own.
  int64_t maxExpansion = 1000;
  // The tree: entries and name bytes (what a broken archive can claim).
  size_t maxEntries = 100000;
  size_t maxNameBytes = size_t(16) << 20;
};

// The first bytes of a file or an entry that are looked at to tell whether
// it is an archive.
inline constexpr size_t kArchiveProbeBytes = 64 * 1024;

// A file read whole into memory.
class MemoryReadFile : public ReadFile {
 public:
  explicit MemoryReadFile(std::shared_ptr<const std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}
  int64_t Size() override { return int64_t(bytes_->size()); }
  bool Seek(int64_t offset) override;
  int64_t Read(uint8_t* buffer, size_t count) override;

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  size_t position_ = 0;
};

// One name in an archive's tree: a folder or a file entry.
struct ArchiveNode {
  bool directory = false;
  bool encrypted = false;
  int64_t index = -1;  // the entry's place in the archive; -1 for a folder only named by paths
  int64_t size = -1;   // unpacked size as the entry declares it; -1 when unknown
  std::map<std::string, std::unique_ptr<ArchiveNode>> children;
  // For a file: whether its first bytes have been looked at, and the
  // archive format they showed.
  bool formatProbed = false;
  std::optional<std::string> format;
};

class Archive {
 public:
  using Node = ArchiveNode;

  // The short name of the archive format of `file` ("ZIP", "7Z", "TAR"...),
  // told by its first kArchiveProbeBytes bytes; nullopt when it is no
  // archive the viewer reads.
  static std::optional<std::string> Recognise(ReadFile& file);

  // Reads the tree of `source`; nullptr when it is no archive. A truncated
  // or corrupt archive gives the entries read up to the damage, and so does
  // one with more entries or name bytes than the limits take (see damage());
  // one that claims to unpack to more than the limits allow gives a refusal
  // instead of a tree. `giveWay` is called between the steps of the walk,
  // and of reading entries later, from the thread that calls them.
  static std::unique_ptr<Archive> Open(std::shared_ptr<ReadFile> source, ArchiveLimits limits = {},
                                       GiveWay giveWay = {});
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  const std::string& format() const { return format_; }
  // Why the archive is not browsed (a notice for the page); empty when it is.
  const std::string& refusal() const { return refusal_; }
  // Why the tree ended early, for messages: "damaged at entry N: <reason>"
  // or "only the first N entries" (and the like for the name bytes); empty
  // when the archive was read whole.
  const std::string& damage() const { return damage_; }
  // The tree ended early: the archive is damaged or over the entry limits.
  bool cutShort() const { return !damage_.empty(); }
  // True when the tree ended at one of the limits rather than at damage.
  bool overLimits() const { return overLimits_; }
  // True when the damage was stepped over: the tree goes on to the end of
  // the archive, without what lay in the damage.
  bool steppedOver() const { return steppedOver_; }
  const Node& root() const { return root_; }

  // The child of a folder, or nullptr.
  static const Node* Child(const Node& folder, std::string_view name);
  // The entries of a folder, without "..".
  static std::vector<DirEntry> List(const Node& folder);

  // The bytes of a file entry in memory; nullptr with a one-line notice when
  // it is refused (encrypted, or over the size limit) or cannot be read whole
  // (bad data, a method libarchive does not decompress, a cut-off archive):
  // the bytes read before an error are never handed out as the entry.
  std::unique_ptr<ReadFile> Read(const Node& file, std::string& notice);
  // The archive format of a file entry's first bytes (see kArchiveProbeBytes).
  // The files of one folder are looked at together, in one pass.
  std::optional<std::string> EntryFormat(const Node& folder, const Node& file);

 private:
  Archive(std::shared_ptr<ReadFile> source, ArchiveLimits limits, GiveWay giveWay);
  // Opens the handle on the source; false with libarchive's reason in
  // `error` when the source does not open.
  bool OpenHandle(std::string* error = nullptr);
  void CloseHandle();
  // Moves the handle to the header of entry `index`; false when the archive
  // ends or fails before it, with libarchive's reason in `error`.
  bool SeekEntry(int64_t index, std::string* error = nullptr);
  // The next header, past damage libarchive can step over (the first
  // reason for which goes to `skipped`).
  int NextHeader(struct archive_entry** entry, std::string* skipped = nullptr);
  // After an entry's data has been read, before the next header.
  void AfterEntryData();
  void BuildTree();
  void GiveWayNow() {
    if (giveWay_) giveWay_();
  }
  void Insert(const std::vector<std::string>& names, bool directory, int64_t index, int64_t size, bool encrypted);

  std::shared_ptr<ReadFile> source_;
  ArchiveLimits limits_;
  GiveWay giveWay_;
  int64_t packedSize_ = 0;
  std::string format_;
  std::string refusal_;
  std::string damage_;
  bool overLimits_ = false;
  bool steppedOver_ = false;
  Node root_;
  // The open libarchive handle and the entry whose header it last gave, so
  // that entries read in archive order do not start over each time.
  struct ::archive* handle_ = nullptr;
  int64_t handleEntry_ = -1;
  struct Callbacks;
  std::unique_ptr<Callbacks> callbacks_;
};

// A tracker module's or a capture's name (by the tracker library's extensions
// and the capture formats': .MOD, .XM, .S3M, .IT ..., .DRO, .IMF, .WLF, .VGM, .VGZ).
bool IsStreamMusicName(std::string_view name);

// True for the names the file passes take as art or music (.ANS, .ASC, .NFO,
// .RAD, the tracker modules and captures above, and the binary art's .BIN,
// .XB, .ADF, .IDF, .TND, .ICE): such a file is never taken for an archive.
bool IsArtOrMusicName(std::string_view name);

}  // namespace zl::viewer
