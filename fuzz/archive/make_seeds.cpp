// Writes the seed archives of fuzz_archive into the folder given (the
// committed fuzz/archive/seeds were made by it): one small archive of most
// formats libarchive writes (ISO images are too large for a seed), with folders, odd names, an encrypted entry
// and an archive inside an archive.
//   make_archive_seeds DIR
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/viewer/archive_writer.h"

using zl::viewer::testing::ArchiveEntry;
using zl::viewer::testing::ArchiveFormatOptions;
using zl::viewer::testing::WriteArchive;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_archive_seeds DIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  const std::vector<ArchiveEntry> pack = {{"ART/", "", true},
                                          {"ART/LOGO.ANS", "\x1b[1;31mlogo\x1a"},
                                          {"../UP.NFO", "up"},
                                          {"C:\\DOS\\\x82T.ASC", "cp437"},
                                          {"TUNE.RAD", "RAD by REALiTY!!"},
                                          {"TUNE.RAD", "twice"}};
  const std::string inner = WriteArchive(pack);
  struct {
    const char* name;
    ArchiveFormatOptions options;
    std::vector<ArchiveEntry> entries;
  } seeds[] = {
      {"pack.zip", {"zip"}, pack},
      {"stored.zip", {"zip", "", "zip:compression=store"}, pack},
      {"locked.zip", {"zip", "", "zip:encryption=zipcrypt", "pw"}, pack},
      {"pack.7z", {"7zip"}, pack},
      {"pack.tar.gz", {"pax", "gzip"}, pack},
      {"pack.tar.bz2", {"ustar", "bzip2"}, pack},
      {"pack.tar.xz", {"gnutar", "xz"}, pack},
      {"pack.cpio", {"cpio"}, pack},
      {"pack.a", {"ar"}, {{"LOGO.ANS", "logo"}, {"TUNE.RAD", "tune"}}},
      {"nested.tar.gz", {"pax", "gzip"}, {{"IN/INNER.ZIP", inner}}},
  };
  for (const auto& s : seeds) {
    std::ofstream(dir + "/" + s.name, std::ios::binary) << WriteArchive(s.entries, s.options);
  }
  return 0;
}
