// The libarchive functions the archive reader calls, defined here so that
// no program links libarchive: the library (and its compression, XML and
// Unicode libraries) is loaded on the first call, when a file is first
// tried as an archive. An export of a plain file never loads it.
//
// Without the library, archive_read_new gives no reader and every file is a
// plain file, as in a build without archive support.
#include <archive.h>
#include <archive_entry.h>

#include <cstdarg>
#include <cstdio>

#include "ondemand/on_demand.h"

#ifndef ZL_ARCHIVE_LIBRARY
// The default is the versioned name, not the bare libarchive.so, which on Linux usually comes only
// with the development package. The 13 names the binary interface, so it has to fit the headers
// included above: the forwards below take their types from those headers. The guard lets a build
// pass another name, for instance on a platform that names its libraries differently.
#define ZL_ARCHIVE_LIBRARY "libarchive.so.13"
#endif

// This has to stand before the first forward, because it supplies LibArchive, which
// archive_set_error and the forwards below use to reach the library. Each forward gives the return
// type, the name, the parameters and the same parameters as call arguments. The last two are in
// parentheses so that their commas do not split them into further macro arguments.
ZL_ON_DEMAND_LIBRARY(LibArchive, ZL_ARCHIVE_LIBRARY)

#define ZL_ARCHIVE_FORWARD(ret, name, params, args) ZL_FORWARD(LibArchive, ret, name, params, args)

// The one function with a format: the message is formatted here and passed
// on whole.
extern "C" void archive_set_error(struct archive* a, int error, const char* format, ...) {
  // The lookup runs once, on the first call, and its result, even a null one, is kept for later
  // calls. The type is taken from the header's own declaration, so the call through the pointer
  // stays a variadic one. The function is looked up by its name as text because a plain call to
  // archive_set_error here would call this definition again.
  static const auto real = reinterpret_cast<decltype(&archive_set_error)>(LibArchive().Symbol("archive_set_error"));
  // Without the symbol there is nothing to hand the message to, so it is dropped and the caller
  // goes on.
  if (!real) return;
  // At most 255 characters and the closing zero fit; vsnprintf cuts a longer message, so one of
  // 300 characters keeps its first 255.
  char message[256];
  va_list list;
  va_start(list, format);
  // The variable arguments cannot be passed on as they came: the real function takes "...", not a
  // va_list. They are therefore used up here.
  std::vsnprintf(message, sizeof message, format, list);
  va_end(list);
  // The finished text goes in as an argument, never as the format. A message such as "50% done"
  // would otherwise have its percent sign read as a conversion with no argument behind it.
  real(a, error, "%s", message);
}

// Readers.
ZL_ARCHIVE_FORWARD(struct archive *, archive_read_new, (void), ())
ZL_ARCHIVE_FORWARD(int, archive_read_free, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_set_callback_data, (struct archive * a0, void * a1), (a0, a1))
ZL_ARCHIVE_FORWARD(int, archive_read_set_read_callback, (struct archive * a0, archive_read_callback * a1), (a0, a1))
ZL_ARCHIVE_FORWARD(int, archive_read_set_seek_callback, (struct archive * a0, archive_seek_callback * a1), (a0, a1))
ZL_ARCHIVE_FORWARD(int, archive_read_set_skip_callback, (struct archive * a0, archive_skip_callback * a1), (a0, a1))
ZL_ARCHIVE_FORWARD(int, archive_read_open1, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_set_format_option, (struct archive * a0, const char * a1, const char * a2, const char * a3), (a0, a1, a2, a3))
ZL_ARCHIVE_FORWARD(int, archive_read_next_header, (struct archive * a0, struct archive_entry ** a1), (a0, a1))
ZL_ARCHIVE_FORWARD(la_ssize_t, archive_read_data, (struct archive * a0, void * a1, size_t a2), (a0, a1, a2))
ZL_ARCHIVE_FORWARD(int, archive_format, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(const char *, archive_error_string, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(la_int64_t, archive_filter_bytes, (struct archive * a0, int a1), (a0, a1))

// Entries.
ZL_ARCHIVE_FORWARD(__LA_MODE_T, archive_entry_filetype, (struct archive_entry * a0), (a0))
ZL_ARCHIVE_FORWARD(const char *, archive_entry_hardlink, (struct archive_entry * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_entry_is_encrypted, (struct archive_entry * a0), (a0))
ZL_ARCHIVE_FORWARD(const char *, archive_entry_pathname, (struct archive_entry * a0), (a0))
ZL_ARCHIVE_FORWARD(const char *, archive_entry_pathname_utf8, (struct archive_entry * a0), (a0))
ZL_ARCHIVE_FORWARD(la_int64_t, archive_entry_size, (struct archive_entry * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_entry_size_is_set, (struct archive_entry * a0), (a0))

// The libraries built in.
ZL_ARCHIVE_FORWARD(const char *, archive_zlib_version, (void), ())
ZL_ARCHIVE_FORWARD(const char *, archive_bzlib_version, (void), ())
ZL_ARCHIVE_FORWARD(const char *, archive_liblzma_version, (void), ())
ZL_ARCHIVE_FORWARD(const char *, archive_libzstd_version, (void), ())
ZL_ARCHIVE_FORWARD(const char *, archive_liblz4_version, (void), ())

// Filters.
ZL_ARCHIVE_FORWARD(int, archive_read_support_filter_bzip2, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_support_filter_compress, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_support_filter_gzip, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_support_filter_lz4, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_support_filter_lzip, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_support_filter_lzma, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_support_filter_xz, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_support_filter_zstd, (struct archive * a0), (a0))

// Formats.
ZL_ARCHIVE_FORWARD(int, archive_read_support_format_7zip, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_support_format_ar, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_support_format_cab, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_support_format_cpio, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_support_format_iso9660, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_support_format_lha, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_support_format_rar, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_support_format_rar5, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_support_format_tar, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_support_format_xar, (struct archive * a0), (a0))
ZL_ARCHIVE_FORWARD(int, archive_read_support_format_zip, (struct archive * a0), (a0))
