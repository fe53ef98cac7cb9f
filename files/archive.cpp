#include "files/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <cstring>

namespace zl::viewer {
namespace {

// libarchive converts names to the charset of the calling thread's locale.
// The programs never set a locale (the C locale knows no UTF-8), so every
// call into libarchive runs in a UTF-8 locale of this thread's own, which
// gives UTF-8 names whatever their source.
class Utf8Locale {
 public:
  Utf8Locale() {
    static const locale_t utf8 = ::newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(0));
    if (utf8 != locale_t(0)) previous_ = ::uselocale(utf8);
  }
  ~Utf8Locale() {
    if (previous_ != locale_t(0)) ::uselocale(previous_);
  }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  locale_t previous_ = locale_t(0);
};

using FormatSupport = int (*)(struct archive*);

struct FormatKind {
  FormatSupport support;
  int code;  // ARCHIVE_FORMAT_* base
  const char* label;
};

// The archive formats, with the short name the list shows for each.
constexpr FormatKind kFormats[] = {
    {archive_read_support_format_zip, ARCHIVE_FORMAT_ZIP, "ZIP"},
    {archive_read_support_format_7zip, ARCHIVE_FORMAT_7ZIP, "7Z"},
    {archive_read_support_format_rar, ARCHIVE_FORMAT_RAR, "RAR"},
    {archive_read_support_format_rar5, ARCHIVE_FORMAT_RAR_V5, "RAR"},
    {archive_read_support_format_lha, ARCHIVE_FORMAT_LHA, "LHA"},
    {archive_read_support_format_cab, ARCHIVE_FORMAT_CAB, "CAB"},
    {archive_read_support_format_iso9660, ARCHIVE_FORMAT_ISO9660, "ISO"},
    {archive_read_support_format_tar, ARCHIVE_FORMAT_TAR, "TAR"},
    {archive_read_support_format_cpio, ARCHIVE_FORMAT_CPIO, "CPIO"},
    {archive_read_support_format_ar, ARCHIVE_FORMAT_AR, "AR"},
    {archive_read_support_format_xar, ARCHIVE_FORMAT_XAR, "XAR"},
};

const char* LabelOf(int code) {
  for (const auto& f : kFormats) {
    if (f.code == (code & ARCHIVE_FORMAT_BASE_MASK)) return f.label;
  }
  return nullptr;
}

// The decompression filters, each only when libarchive has its library
// built in: without it libarchive would run an outside program instead.
void SupportFilters(struct archive* a) {
  archive_read_support_filter_compress(a);
  if (archive_zlib_version()) archive_read_support_filter_gzip(a);
  if (archive_bzlib_version()) archive_read_support_filter_bzip2(a);
  if (archive_liblzma_version()) {
    archive_read_support_filter_xz(a);
    archive_read_support_filter_lzma(a);
    archive_read_support_filter_lzip(a);
  }
  if (archive_libzstd_version()) archive_read_support_filter_zstd(a);
  if (archive_liblz4_version()) archive_read_support_filter_lz4(a);
}

// A reader for one format, or for all of them (nullptr).
struct archive* NewReader(const FormatKind* only) {
  struct archive* a = archive_read_new();
  if (!a) return nullptr;
  SupportFilters(a);
  if (only) {
    only->support(a);
  } else {
    for (const auto& f : kFormats) f.support(a);
  }
  // Names the DOS formats do not mark as UTF-8 are code page 437.
  for (const char* module : {"zip", "lha", "rar", "cab"}) {
    archive_read_set_format_option(a, module, "hdrcharset", "CP437");
  }
  return a;
}

// libarchive's reason for the last failure of `a`, for a message. It may
// quote a name from the archive: control bytes in it become "?", so that
// the page's ANSI reader or a terminal never takes them as commands.
std::string ErrorOf(struct archive* a) {
  const char* message = a ? archive_error_string(a) : nullptr;
  std::string out = message && *message ? message : "unreadable data";
  for (char& c : out) {
    if (uint8_t(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

// A count as people write it: 100000 as "100,000".
std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::vector<std::string> CleanName(std::string_view raw) {
  std::vector<std::string> names;
  size_t i = 0;
  while (i <= raw.size()) {
    size_t j = i;
    while (j < raw.size() && raw[j] != '/' && raw[j] != '\\') ++j;
    std::string_view part = raw.substr(i, j - i);
    // A drive letter in front ("C:" or "C:NAME") is dropped.
    if (names.empty() && i == 0 && part.size() >= 2 && part[1] == ':' &&
        ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'))) {
      part.remove_prefix(2);
    }
    if (!part.empty() && part != "." && part != "..") names.emplace_back(part);
    i = j + 1;
  }
  return names;
}

}  // namespace

// The source's bytes handed to libarchive through its callbacks, read in
// blocks of 64 KiB, so that only a block of the archive is in memory at a
// time. A seek or skip only moves the position; a read inside the block
// last read is served from it, so that headers lying close together (a
// ZIP of many small entries) do not read the same block again. Each block
// read from the file gives way first: libarchive reads a ZIP's whole central
// directory, or a 7z's header, within one call.
struct Archive::Callbacks {
  ReadFile* file = nullptr;
  const GiveWay* giveWay = nullptr;
  int64_t size = 0;
  int64_t position = 0;      // where libarchive reads next
  int64_t filePosition = 0;  // where the file's own cursor is
  int64_t blockStart = 0;
  int64_t blockLength = 0;
  std::vector<uint8_t> block;

  explicit Callbacks(size_t blockSize = 64 * 1024) : block(blockSize) {}

  static la_ssize_t Read(struct archive* a, void* self, const void** out) {
    auto& c = *static_cast<Callbacks*>(self);
    if (c.position < c.blockStart || c.position >= c.blockStart + c.blockLength) {
      if (c.giveWay && *c.giveWay) (*c.giveWay)();
      if (c.filePosition != c.position && !c.file->Seek(c.position)) {
        archive_set_error(a, EIO, "seek error");
        return -1;
      }
      const int64_t n = c.file->Read(c.block.data(), c.block.size());
      if (n < 0) {
        archive_set_error(a, EIO, "read error");
        return -1;
      }
      c.blockStart = c.position;
      c.blockLength = n;
      c.filePosition = c.position + n;
      if (n == 0) return 0;
    }
    const int64_t offset = c.position - c.blockStart;
    *out = c.block.data() + offset;
    const int64_t n = c.blockLength - offset;
    c.position += n;
    return la_ssize_t(n);
  }
  static la_int64_t Seek(struct archive*, void* self, la_int64_t offset, int whence) {
    auto& c = *static_cast<Callbacks*>(self);
    int64_t target = offset;
    if (whence == SEEK_CUR) target = c.position + offset;
    if (whence == SEEK_END) target = c.size + offset;
    if (target < 0) return ARCHIVE_FATAL;
    c.position = target;
    return target;
  }
  static la_int64_t Skip(struct archive*, void* self, la_int64_t request) {
    auto& c = *static_cast<Callbacks*>(self);
    if (request <= 0 || c.position >= c.size) return 0;
    const int64_t skipped = std::min<int64_t>(request, c.size - c.position);
    c.position += skipped;
    return skipped;
  }
  // Starts reading `file` from its beginning with reader `a`.
  int OpenOn(struct archive* a, ReadFile& f) {
    file = &f;
    size = std::max<int64_t>(f.Size(), 0);
    position = 0;
    blockStart = blockLength = 0;
    if (!f.Seek(0)) return ARCHIVE_FATAL;
    filePosition = 0;
    archive_read_set_callback_data(a, this);
    archive_read_set_read_callback(a, Read);
    archive_read_set_seek_callback(a, Seek);
    archive_read_set_skip_callback(a, Skip);
    return archive_read_open1(a);
  }
};

namespace {

// The first bytes of a file, as a file of their own: what an archive is
// told by.
class PrefixFile : public ReadFile {
 public:
  PrefixFile(ReadFile& file, int64_t limit) : file_(file), limit_(std::min(limit, std::max<int64_t>(file.Size(), 0))) {}
  int64_t Size() override { return limit_; }
  bool Seek(int64_t offset) override {
    if (offset < 0 || !file_.Seek(std::min(offset, limit_))) return false;
    position_ = offset;
    return true;
  }
  int64_t Read(uint8_t* buffer, size_t count) override {
    const int64_t n = position_ >= limit_ ? 0 : file_.Read(buffer, size_t(std::min<int64_t>(int64_t(count), limit_ - position_)));
    if (n > 0) position_ += n;
    return n;
  }

 private:
  ReadFile& file_;
  int64_t limit_;
  int64_t position_ = 0;
};

// Most formats are told by their first block; small blocks keep the look
// at every file of a folder cheap.
constexpr size_t kRecogniseBlock = 4096;

}  // namespace

std::optional<std::string> Archive::Recognise(ReadFile& whole) {
  Utf8Locale locale;
  PrefixFile file(whole, int64_t(kArchiveProbeBytes));
  Callbacks callbacks(kRecogniseBlock);
  struct archive* a = NewReader(nullptr);
  if (!a) return std::nullopt;
  std::optional<std::string> label;
  if (callbacks.OpenOn(a, file) == ARCHIVE_OK) {
    // The format is known once a header has been read.
    struct archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_OK || r == ARCHIVE_WARN || r == ARCHIVE_EOF) {
      if (const char* l = LabelOf(archive_format(a))) label = l;
    }
    if (!label) {
      // A damaged first header, or one past the first bytes (a 7z
      // archive keeps its index at its end): the format whose own reader
      // takes the bytes.
      for (const auto& f : kFormats) {
        struct archive* one = NewReader(&f);
        Callbacks c(kRecogniseBlock);
        const bool takes = one && c.OpenOn(one, file) == ARCHIVE_OK;
        if (one) archive_read_free(one);
        if (takes) {
          label = f.label;
          break;
        }
      }
    }
  }
  archive_read_free(a);
  return label;
}

Archive::Archive(std::shared_ptr<ReadFile> source, ArchiveLimits limits, GiveWay giveWay)
    : source_(std::move(source)), limits_(limits), giveWay_(std::move(giveWay)),
      callbacks_(std::make_unique<Callbacks>()) {
  root_.directory = true;
  callbacks_->giveWay = &giveWay_;
}

Archive::~Archive() { CloseHandle(); }

std::unique_ptr<Archive> Archive::Open(std::shared_ptr<ReadFile> source, ArchiveLimits limits, GiveWay giveWay) {
  if (!source) return nullptr;
  std::unique_ptr<Archive> archive(new Archive(std::move(source), limits, std::move(giveWay)));
  const auto label = Recognise(*archive->source_);
  if (!label) return nullptr;
  archive->format_ = *label;
  archive->packedSize_ = std::max<int64_t>(archive->source_->Size(), 1);
  archive->BuildTree();
  return archive;
}

bool Archive::OpenHandle(std::string* error) {
  CloseHandle();
  handle_ = NewReader(nullptr);
  if (!handle_) {
    if (error) *error = "out of memory";
    return false;
  }
  if (callbacks_->OpenOn(handle_, *source_) != ARCHIVE_OK) {
    if (error) *error = ErrorOf(handle_);
    CloseHandle();
    return false;
  }
  return true;
}

void Archive::CloseHandle() {
  if (handle_) archive_read_free(handle_);
  handle_ = nullptr;
  handleEntry_ = -1;
}

void Archive::BuildTree() {
  Utf8Locale locale;
  std::string error;
  if (!OpenHandle(&error)) {
    damage_ = "damaged at entry 1: " + error;
    return;
  }
  const int64_t allowed = packedSize_ * limits_.maxExpansion;
  int64_t declared = 0;
  size_t nameBytes = 0;
  std::string steppedOver;  // the first damage libarchive stepped over
  for (int64_t index = 0;; ++index) {
    GiveWayNow();
    struct archive_entry* entry = nullptr;
    std::string skipped;
    const int r = NextHeader(&entry, &skipped);
    if (!skipped.empty() && steppedOver.empty()) {
      steppedOver = "damaged at entry " + std::to_string(index + 1) + ": " + skipped;
    }
    if (r == ARCHIVE_EOF) {
      if (!steppedOver.empty()) {
        damage_ = steppedOver;
        steppedOver_ = true;
      }
      break;
    }
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      damage_ = "damaged at entry " + std::to_string(index + 1) + ": " + ErrorOf(handle_);
      break;
    }
    handleEntry_ = index;
    if (size_t(index) >= limits_.maxEntries) {
      damage_ = "only the first " + Grouped(limits_.maxEntries) + " entries";
      overLimits_ = true;
      break;
    }
    const int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
    if (size > 0) declared += size;
    // What the archive says it unpacks to, and for a compressed stream
    // (tar.gz) what has been unpacked to reach this header: both are
    // checked before the entry's data is ever skipped or read.
    if (declared > allowed || archive_filter_bytes(handle_, 0) > allowed) {
      refusal_ = "refused: unpacks to more than " + std::to_string(limits_.maxExpansion) + " times its size";
      root_.children.clear();
      CloseHandle();
      return;
    }
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name) name = archive_entry_pathname(entry);
    if (!name) continue;
    const mode_t type = archive_entry_filetype(entry);
    if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry)) continue;
    const std::vector<std::string> names = CleanName(name);
    if (names.empty()) continue;
    nameBytes += std::strlen(name);
    if (nameBytes > limits_.maxNameBytes) {
      damage_ = "only the entries whose names fit in " + Grouped(limits_.maxNameBytes) + " bytes";
      overLimits_ = true;
      break;
    }
    Insert(names, type == AE_IFDIR, index, size, archive_entry_is_encrypted(entry) != 0);
  }
  CloseHandle();
}

void Archive::Insert(const std::vector<std::string>& names, bool directory, int64_t index, int64_t size,
                     bool encrypted) {
  Node* folder = &root_;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    auto& slot = folder->children[names[i]];
    // A file of the same name given earlier gives way to the folder.
    if (!slot || !slot->directory) {
      slot = std::make_unique<Node>();
      slot->directory = true;
    }
    folder = slot.get();
  }
  auto& slot = folder->children[names.back()];
  if (slot && slot->directory) {
    // A folder named again keeps what is in it; a file of a folder's name
    // gives way to the folder, as the folder does not to the file.
    if (directory) slot->index = index;
    return;
  }
  slot = std::make_unique<Node>();
  slot->directory = directory;
  slot->index = index;
  slot->size = directory ? -1 : size;
  slot->encrypted = encrypted;
}

void Archive::AfterEntryData() {
  // libarchive's XAR reader loses its place in the data heap when an entry's
  // data has been read and the next header is asked for: the next entry's
  // data then starts at the wrong offset and takes in bytes of others. A
  // XAR handle starts over for the next entry; skipping headers is sound.
  if (format_ == "XAR") CloseHandle();
}

int Archive::NextHeader(struct archive_entry** entry, std::string* skipped) {
  // libarchive answers ARCHIVE_RETRY (or ARCHIVE_FAILED) for damage it can
  // step over: a tar finds its next good header after a bad block. Those
  // answers are passed by, so that the entries after the damage are still
  // reached; as they count no entry, the tree and a later seek number the
  // entries alike. Damage that goes on and on ends the archive there.
  constexpr int kMostSteps = 1 << 16;
  for (int steps = 0;; ++steps) {
    const int r = archive_read_next_header(handle_, entry);
    if (r != ARCHIVE_RETRY && r != ARCHIVE_FAILED) return r;
    if (skipped && skipped->empty()) *skipped = ErrorOf(handle_);
    if (steps == kMostSteps) return ARCHIVE_FATAL;
  }
}

bool Archive::SeekEntry(int64_t index, std::string* error) {
  if (!handle_ || handleEntry_ >= index) {
    if (!OpenHandle(error)) return false;
  }
  while (handleEntry_ < index) {
    GiveWayNow();
    struct archive_entry* entry = nullptr;
    const int r = NextHeader(&entry);
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      if (error) *error = r == ARCHIVE_EOF ? "the archive ends before it" : ErrorOf(handle_);
      CloseHandle();
      return false;
    }
    ++handleEntry_;
  }
  return true;
}

std::unique_ptr<ReadFile> Archive::Read(const Node& file, std::string& notice) {
  if (file.directory || file.index < 0) return nullptr;
  if (file.encrypted) {
    notice = "encrypted: the viewer reads no encrypted entries";
    return nullptr;
  }
  const std::string tooLarge =
      "refused: unpacks to more than " + std::to_string(limits_.maxEntryBytes >> 20) + " MiB";
  if (file.size > limits_.maxEntryBytes) {
    notice = tooLarge;
    return nullptr;
  }
  Utf8Locale locale;
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  std::string error;
  if (!SeekEntry(file.index, &error)) {
    notice = "cannot be read: " + error;
    return nullptr;
  }
  if (file.size > 0) bytes->reserve(size_t(file.size));
  uint8_t block[16384];
  for (;;) {
    GiveWayNow();
    const la_ssize_t n = archive_read_data(handle_, block, sizeof block);
    if (n == 0) break;
    if (n < 0) {
      // Bad data, a failed check or a method libarchive lacks: the bytes so
      // far are not the entry, so none of them are handed out.
      notice = "damaged: " + ErrorOf(handle_);
      CloseHandle();
      return nullptr;
    }
    if (int64_t(bytes->size()) + n > limits_.maxEntryBytes) {
      // The entry declared less than it unpacks to.
      CloseHandle();
      notice = tooLarge;
      return nullptr;
    }
    bytes->insert(bytes->end(), block, block + n);
  }
  AfterEntryData();
  bytes->shrink_to_fit();
  return std::make_unique<MemoryReadFile>(std::move(bytes));
}

std::optional<std::string> Archive::EntryFormat(const Node& folder, const Node& file) {
  if (file.directory) return std::nullopt;
  if (!file.formatProbed) {
    // One pass over the archive for all the files of the folder that could
    // be archives, in the order they are stored.
    std::vector<Node*> files;
    for (auto& [name, node] : const_cast<Node&>(folder).children) {
      GiveWayNow();
      if (node->directory || node->formatProbed) continue;
      node->formatProbed = true;
      if (node->encrypted || node->index < 0 || IsArtOrMusicName(name)) continue;
      files.push_back(node.get());
    }
    std::sort(files.begin(), files.end(), [](const Node* a, const Node* b) { return a->index < b->index; });
    Utf8Locale locale;
    for (Node* node : files) {
      GiveWayNow();
      if (!SeekEntry(node->index)) break;
      auto prefix = std::make_shared<std::vector<uint8_t>>(kArchiveProbeBytes);
      size_t got = 0;
      while (got < prefix->size()) {
        const la_ssize_t n = archive_read_data(handle_, prefix->data() + got, prefix->size() - got);
        if (n < 0) CloseHandle();  // the next entry starts over
        if (n <= 0) break;
        got += size_t(n);
      }
      AfterEntryData();
      prefix->resize(got);
      if (got == 0) continue;
      MemoryReadFile first(prefix);
      node->format = Recognise(first);
    }
  }
  return file.format;
}

}  // namespace zl::viewer
