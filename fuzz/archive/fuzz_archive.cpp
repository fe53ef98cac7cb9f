// Arbitrary bytes as an archive: the tree is built, every folder listed,
// every file entry read and looked at as an archive itself, and the ones
// that are opened the same way, two levels deep. Checked on every run:
// the tree holds only clean names, no entry is larger than the limit, and
// every folder's listing matches its tree.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "files/archive.h"

namespace {

using zl::viewer::Archive;
using zl::viewer::ArchiveNode;

// Small limits, so that a run stays short whatever the bytes claim.
constexpr zl::viewer::ArchiveLimits kLimits{1 << 20, 1000, 2000, 1 << 16};

void Check(bool ok) {
  if (!ok) std::abort();
}

void Walk(Archive& archive, const ArchiveNode& folder, int depth);

void Visit(Archive& archive, const ArchiveNode& folder, const std::string& name, const ArchiveNode& node,
           int depth) {
  Check(!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
        name.find('\\') == std::string::npos);
  if (node.directory) {
    Walk(archive, node, depth);
    return;
  }
  std::string notice;
  std::shared_ptr<zl::viewer::ReadFile> bytes = archive.Read(node, notice);
  Check(bytes != nullptr || !notice.empty());
  if (!bytes) return;
  Check(bytes->Size() <= kLimits.maxEntryBytes);
  if (depth < 2 && archive.EntryFormat(folder, node)) {
    if (auto inner = Archive::Open(bytes, kLimits)) Walk(*inner, inner->root(), depth + 1);
  }
}

void Walk(Archive& archive, const ArchiveNode& folder, int depth) {
  const auto listing = Archive::List(folder);
  Check(listing.size() == folder.children.size());
  for (const auto& [name, node] : folder.children) Visit(archive, folder, name, *node, depth);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + size);
  auto archive = Archive::Open(std::make_shared<zl::viewer::MemoryReadFile>(bytes), kLimits);
  if (archive) {
    Check(archive->root().children.empty() || archive->refusal().empty());
    Walk(*archive, archive->root(), 0);
  }
  return 0;
}
