// Archives in a batch export: each read once, from its first entry to its
// last, by one reader that hands the art entries on as it meets them.
//
// An archive inside an archive is read from its parent's bytes when the
// reader reaches it, and walked in turn before the parent goes on. Two
// bounds keep a hostile archive from running forever: archives are opened
// at most kMaxArchiveDepth levels deep, and the bytes unpacked from one
// archive named or met in a folder (its nested archives included) stop at a
// budget; past the budget the rest of that archive is left.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/archive.h"
#include "files/file_system.h"

namespace zl::viewer {

inline constexpr int kMaxArchiveDepth = 16;
inline constexpr int64_t kArchiveByteBudget = int64_t(2) << 30;  // 2 GiB

struct ArchiveBounds {
  int maxDepth = kMaxArchiveDepth;
  int64_t maxBytes = kArchiveByteBudget;
  ArchiveLimits limits;  // of each archive, as when browsing
};

// The names a batch exports: .ANS, .ASC, .NFO and the binary formats'
// .BIN, .XB, .ADF, .IDF, .TND and .ICE, in any case.
bool IsBatchArtName(std::string_view name);

// One art entry read from an archive.
struct ArchiveItem {
  std::string shown;               // ARCHIVE/PATH/IN/IT, for messages
  std::vector<std::string> names;  // the path below the archive, nested archives' names included
  std::shared_ptr<ReadFile> file;  // its bytes
};

// Reads the archive in `source` (named `shown`) and hands each art entry to
// `take`, in archive order; `take` returns false to stop the reading (the
// batch was interrupted). Every part that could not be read is one line to
// `problem`: a refusal and its reason, an entry that cannot be read, the
// rest of a damaged archive, a nesting or budget bound. False when stopped.
bool StreamArchive(std::shared_ptr<ReadFile> source, const std::string& shown, const ArchiveBounds& bounds,
                   const std::function<bool(ArchiveItem)>& take, const std::function<void(const std::string&)>& problem);

}  // namespace zl::viewer
