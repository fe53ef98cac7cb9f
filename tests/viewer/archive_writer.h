// Archives written in memory with libarchive's writer, for the tests, the
// benchmark and the demo pack's build.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zl::viewer::testing {

struct ArchiveEntry {
  std::string name;
  std::string bytes;
  bool directory = false;
};

struct ArchiveFormatOptions {
  ArchiveFormatOptions(std::string format = "zip", std::string filter = {}, std::string options = {},
                       std::string passphrase = {}, bool utf8Names = false)
      : format(std::move(format)), filter(std::move(filter)), options(std::move(options)),
        passphrase(std::move(passphrase)), utf8Names(utf8Names) {}
  std::string format;      // a libarchive writer name: zip, 7zip, pax, ustar, cpio...
  std::string filter;      // gzip, bzip2, xz... or none
  std::string options;     // writer options, such as "zip:compression=store"
  std::string passphrase;  // with "zip:encryption=zipcrypt"
  // Names are written as the writer's locale takes them: in the C locale a
  // ZIP name is stored as its bytes, unmarked; in a UTF-8 locale a name
  // that is not ASCII is marked UTF-8.
  bool utf8Names;
};

inline std::string WriteArchive(const std::vector<ArchiveEntry>& entries, const ArchiveFormatOptions& o = {}) {
  locale_t previous = locale_t(0);
  const locale_t utf8 = o.utf8Names ? ::newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(0)) : locale_t(0);
  if (utf8 != locale_t(0)) previous = ::uselocale(utf8);
  std::string out;
  struct archive* a = archive_write_new();
  auto check = [&](int r, const char* what) {
    if (r < ARCHIVE_WARN) throw std::runtime_error(std::string(what) + ": " + archive_error_string(a));
  };
  check(archive_write_set_format_by_name(a, o.format.c_str()), "format");
  if (!o.filter.empty()) check(archive_write_add_filter_by_name(a, o.filter.c_str()), "filter");
  if (!o.options.empty()) check(archive_write_set_options(a, o.options.c_str()), "options");
  if (!o.passphrase.empty()) check(archive_write_set_passphrase(a, o.passphrase.c_str()), "passphrase");
  archive_write_set_bytes_in_last_block(a, 1);
  check(archive_write_open(
            a, &out, nullptr,
            [](struct archive*, void* self, const void* data, size_t n) -> la_ssize_t {
              static_cast<std::string*>(self)->append(static_cast<const char*>(data), n);
              return la_ssize_t(n);
            },
            nullptr),
        "open");
  for (const auto& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, e.directory ? 0755 : 0644);
    archive_entry_set_mtime(entry, 820454400, 0);  // 1996-01-01: fixed, so the bytes are too
    archive_entry_set_size(entry, e.directory ? 0 : la_int64_t(e.bytes.size()));
    check(archive_write_header(a, entry), "header");
    if (!e.directory && !e.bytes.empty()) archive_write_data(a, e.bytes.data(), e.bytes.size());
    archive_entry_free(entry);
  }
  check(archive_write_close(a), "close");
  archive_write_free(a);
  if (previous != locale_t(0)) ::uselocale(previous);
  if (utf8 != locale_t(0)) ::freelocale(utf8);
  return out;
}

}  // namespace zl::viewer::testing
