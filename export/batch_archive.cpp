/*
 * Walks one archive depth first and hands its art entries to a callback. StreamArchive makes one
 * Streamer for the whole run; its Walk lists the entries of an archive, sorts them by index and
 * deals with each in turn, calling itself for an archive found inside. The levels share one byte
 * count, so nested archives spend their parent's budget. An entry or nested archive that cannot be
 * read is reported and passed over, while a spent budget or a refusal from the callback unwinds
 * all the levels.
 */
#include "export/batch_archive.h"

#include <algorithm>

#include "art/binary_art.h"
#include "files/archive.h"
#include "viewer/file_list.h"

namespace zl::viewer {
namespace {

struct Entry {
  // Both pointers lead into the tree of the open archive, so an Entry must not outlive the Walk
  // that opened it.
  const ArchiveNode* folder;
  const ArchiveNode* node;
  std::vector<std::string> names;
};

// The file entries below `folder`, with their paths.
void FilesOf(const ArchiveNode& folder, std::vector<std::string>& path, std::vector<Entry>& out) {
  for (const auto& [name, child] : folder.children) {
    path.push_back(name);
    if (child->directory) FilesOf(*child, path, out);
    else out.push_back({&folder, child.get(), path});
    path.pop_back();
  }
}

// The slash goes in only once there is text before it: {"A", "B.ANS"} gives "A/B.ANS", and an
// empty list gives "".
std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : "/") + n;
  return out;
}

class Streamer {
 public:
  Streamer(const std::string& top, const ArchiveBounds& bounds, const std::function<bool(ArchiveItem)>& take,
           const std::function<void(const std::string&)>& problem)
      : top_(top), bounds_(bounds), take_(take), problem_(problem) {}

  // False when the reading stops: interrupted (interrupted_), or over the
  // budget.
  bool Walk(std::shared_ptr<ReadFile> source, const std::string& shown, const std::vector<std::string>& prefix,
            int depth) {
    const auto archive = Archive::Open(std::move(source), bounds_.limits);
    if (!archive) {
      problem_("viewer: " + shown + ": not an archive the viewer reads");
      return true;
    }
    if (!archive->refusal().empty()) {
      problem_("viewer: " + shown + ": " + archive->refusal());
      return true;
    }
    std::vector<Entry> entries;
    std::vector<std::string> path;
    FilesOf(archive->root(), path, entries);
    // Archive order, so that the reader only ever moves forward.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.node->index < b.node->index; });
    for (const Entry& e : entries) {
      const std::string& name = e.names.back();
      const std::string entryShown = shown + "/" + Joined(e.names);
      std::vector<std::string> names = prefix;
      names.insert(names.end(), e.names.begin(), e.names.end());
      if (IsBatchArtName(name)) {
        auto file = Read(*archive, e, entryShown);
        if (!file) continue;
        // Charged once the size is known, so the entry that crosses the budget is dropped rather
        // than handed on.
        if (!Charge(file->Size())) return false;
        if (!take_({entryShown, std::move(names), std::move(file)})) {
          interrupted_ = true;
          return false;
        }
        continue;
      }
      if (IsArtOrMusicName(name)) continue;
      // Telling whether an entry is an archive unpacks its first bytes.
      const int64_t probed = e.node->size < 0 ? int64_t(kArchiveProbeBytes)
                                              : std::min<int64_t>(e.node->size, int64_t(kArchiveProbeBytes));
      // A nested archive is charged twice, here for the probe and below for its whole size; an
      // unknown (negative) size counts as a full probe.
      if (!Charge(probed)) return false;
      if (!archive->EntryFormat(*e.folder, *e.node)) continue;
      // The outermost archive has depth 1, so with maxDepth 16 an archive at depth 16 is still
      // walked and one inside it is reported and skipped.
      if (depth >= bounds_.maxDepth) {
        problem_("viewer: " + entryShown + ": archives nested more than " + std::to_string(bounds_.maxDepth) +
                 " deep are not read");
        continue;
      }
      auto file = Read(*archive, e, entryShown);
      if (!file) continue;
      if (!Charge(file->Size())) return false;
      if (!Walk(std::move(file), entryShown, names, depth + 1)) return false;
    }
    // Reached only when the loop ran to its end, so a stop by the budget or the callback does not
    // add this message.
    if (archive->cutShort()) {
      problem_("viewer: the rest of " + shown + " could not be read: " +
               (archive->damage().empty() ? std::string("it is damaged") : archive->damage()));
    }
    return true;
  }

 private:
  std::shared_ptr<ReadFile> Read(Archive& archive, const Entry& e, const std::string& shown) {
    std::string notice;
    std::shared_ptr<ReadFile> file = archive.Read(*e.node, notice);
    if (!file) problem_("viewer: cannot read " + shown + ": " + (notice.empty() ? "a read error" : notice));
    return file;
  }

  // A total equal to maxBytes still passes; the first byte beyond it reports the problem and
  // returns false, which each Walk passes up.
  bool Charge(int64_t bytes) {
    used_ += std::max<int64_t>(bytes, 0);
    if (used_ <= bounds_.maxBytes) return true;
    problem_("viewer: " + top_ + ": more than " + std::to_string(bounds_.maxBytes) +
             " bytes unpacked from it; the rest is not read");
    return false;
  }

  // References to StreamArchive's arguments, which outlive the Streamer made there.
  const std::string& top_;
  const ArchiveBounds& bounds_;
  const std::function<bool(ArchiveItem)>& take_;
  const std::function<void(const std::string&)>& problem_;
  int64_t used_ = 0;

 public:
  // Tells the callback's stop from a spent budget, since Walk returns false for both.
  bool interrupted_ = false;
};

}  // namespace

bool IsBatchArtName(std::string_view name) {
  const std::string ext = UpperExtension(name);
  const auto binary = ArtExtensions();
  return ext == "ANS" || ext == "ASC" || ext == "NFO" || std::find(binary.begin(), binary.end(), ext) != binary.end();
}

bool StreamArchive(std::shared_ptr<ReadFile> source, const std::string& shown, const ArchiveBounds& bounds,
                   const std::function<bool(ArchiveItem)>& take, const std::function<void(const std::string&)>& problem) {
  Streamer streamer(shown, bounds, take, problem);
  streamer.Walk(std::move(source), shown, {}, 1);
  // Walk's own result is not used: a spent budget ends this archive but still returns true, so
  // that the caller can go on.
  return !streamer.interrupted_;
}

}  // namespace zl::viewer
