// The archive reader of a build without libarchive (the web page's): no file
// is taken for an archive, so archives are listed and shown as plain files.
#include "files/archive.h"

namespace zl::viewer {

struct Archive::Callbacks {};

std::optional<std::string> Archive::Recognise(ReadFile&) { return std::nullopt; }

std::unique_ptr<Archive> Archive::Open(std::shared_ptr<ReadFile>, ArchiveLimits, GiveWay) { return nullptr; }

Archive::~Archive() = default;

// No archive is ever opened here, so no entry is ever asked for; these
// answer as for an archive that cannot be read.
std::unique_ptr<ReadFile> Archive::Read(const Node&, std::string& notice) {
  notice = "archives cannot be opened here";
  return nullptr;
}

std::optional<std::string> Archive::EntryFormat(const Node&, const Node&) { return std::nullopt; }

}  // namespace zl::viewer
