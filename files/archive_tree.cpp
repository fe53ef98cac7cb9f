// The parts of the archive reader that do not touch libarchive: the tree of
// names, files in memory, and the names never taken for archives.
#include <algorithm>
#include <cstring>

#include "files/archive.h"
#include "music/capture.h"
#include "music/tracker.h"

namespace zl::viewer {

bool IsStreamMusicName(std::string_view name) { return music::IsCaptureName(name) || music::IsTrackerName(name); }

// The test goes by the name alone and opens nothing. Case does not matter for the extensions, as
// "logo.ans" gives "ANS".
bool IsArtOrMusicName(std::string_view name) {
  const std::string ext = UpperExtension(name);
  return ext == "ANS" || ext == "ASC" || ext == "NFO" || ext == "RAD" || ext == "BIN" || ext == "XB" || ext == "ADF" ||
         ext == "IDF" || ext == "TND" || ext == "ICE" || IsStreamMusicName(name);
}

// A position past the end is accepted here, and Read then gives 0 bytes.
bool MemoryReadFile::Seek(int64_t offset) {
  if (offset < 0) return false;
  position_ = size_t(offset);
  return true;
}

int64_t MemoryReadFile::Read(uint8_t* buffer, size_t count) {
  const size_t size = bytes_->size();
  // The end is tested first because the subtraction is unsigned and would wrap. With 10 bytes,
  // position 7 and count 5, n is 3.
  const size_t n = position_ >= size ? 0 : std::min(count, size - position_);
  if (n) std::memcpy(buffer, bytes_->data() + position_, n);
  position_ += n;
  return int64_t(n);
}

// The node stays owned by the folder's tree, so the pointer must not outlive the archive.
const Archive::Node* Archive::Child(const Node& folder, std::string_view name) {
  const auto it = folder.children.find(std::string(name));
  return it == folder.children.end() ? nullptr : it->second.get();
}

// Only direct children are given; the caller adds "..".
std::vector<DirEntry> Archive::List(const Node& folder) {
  std::vector<DirEntry> out;
  out.reserve(folder.children.size());
  for (const auto& [name, node] : folder.children) out.push_back(DirEntry{name, node->directory, !node->directory, {}});
  return out;
}

}  // namespace zl::viewer
