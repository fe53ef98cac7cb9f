#include "viewer/file_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "art/cp437.h"
#include "viewer/file_display.h"

namespace zl::viewer {
namespace {

uint8_t Upper(char c) { return uint8_t(std::toupper(uint8_t(c))); }

bool GlobMatch(std::string_view p, std::string_view n) {
  // Iterative match with one backtrack point for the last "*".
  size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && Upper(p[pi]) == Upper(n[ni])))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool Hidden(std::string_view name) { return !name.empty() && name[0] == '.'; }

// Reads the last 128 bytes of a file longer than that into `tail`; true
// when they are a SAUCE record.
bool ReadTail(ReadFile& file, std::array<uint8_t, 128>& tail) {
  const int64_t size = file.Size();
  if (size <= 128 || !file.Seek(size - 128)) return false;
  size_t got = 0;
  while (got < tail.size()) {
    const int64_t n = file.Read(tail.data() + got, tail.size() - got);
    if (n <= 0) return false;
    got += size_t(n);
  }
  return std::memcmp(tail.data(), "SAUCE", 5) == 0;
}

}  // namespace

bool MatchPattern(std::string_view pattern, std::string_view name) {
  if (GlobMatch(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return GlobMatch(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

bool NameLess(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (Upper(a[i]) != Upper(b[i])) return Upper(a[i]) < Upper(b[i]);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::string ShortName(std::string_view name) {
  if (name.size() <= kShownNameLength) return std::string(name);
  const size_t dot = name.rfind('.');
  std::string_view ext;
  if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= 5) ext = name.substr(dot);
  return std::string(name.substr(0, kShownNameLength - 1 - ext.size())) + "~" + std::string(ext);
}

void FileList::InsertSorted(FileEntry entry, bool amongDirectories) {
  // Directories go into the sorted run at the front; files into the sorted
  // run after the directories.
  size_t m = 0;
  if (!amongDirectories) {
    while (m < entries_.size() && entries_[m].kind == EntryKind::kDirectory) ++m;
  }
  while (m < entries_.size() && NameLess(entries_[m].name, entry.name) &&
         (!amongDirectories || entries_[m].kind == EntryKind::kDirectory)) {
    ++m;
  }
  entries_.insert(entries_.begin() + ptrdiff_t(m), std::move(entry));
}

void FileList::Build(FileSystem& fs, ListState& state) {
  entries_.clear();
  judgeText_ = state.textFiles;
  std::string directoryPattern = "*.*";
  if (state.changeFailed) {
    state.changeFailed = false;
    fs.ChangeTo(state.startDir);
    directoryPattern = state.searchPattern;
  }
  auto make = [](const DirEntry& e, EntryKind kind) {
    FileEntry f;
    f.kind = kind;
    f.name = e.name;
    f.shown = ShortName(Utf8NameToCp437(e.name));
    f.note = e.note;
    return f;
  };
  // A listing that fails ends the passes as if nothing was found.
  if (const auto listing = fs.List("")) {
    for (const auto& e : *listing) {
      if (count() >= kMaxListedFiles) break;
      if ((!e.directory && !e.regular) || (Hidden(e.name) && e.name != "..")) continue;
      if (!MatchPattern(directoryPattern, e.name)) continue;
      // An archive is a directory of the list, with its format for DIR.
      std::optional<std::string> format;
      if (!e.directory && !(format = fs.ArchiveFormat(e.name))) continue;
      FileEntry entry = make(e, EntryKind::kDirectory);
      entry.format = format.value_or("");
      InsertSorted(std::move(entry), true);
    }
    std::vector<const char*> patterns = {"*.ANS", "*.ASC", "*.NFO", "*.RAD"};
    if (state.textFiles) patterns.insert(patterns.end(), {"*.DIZ", "*.TXT", "*.PCB", "*.AVT"});
    for (const char* pattern : patterns) {
      state.searchPattern = pattern;
      for (const auto& e : *listing) {
        if (count() >= kMaxListedFiles) break;
        if (!e.regular || Hidden(e.name) || !MatchPattern(pattern, e.name)) continue;
        InsertSorted(make(e, EntryKind::kPlainFile), false);
      }
    }
  }
  state.searchPattern = "*.*";
  for (char d = 'A'; d <= state.lastDrive; ++d) {
    FileEntry drive;
    drive.kind = EntryKind::kDrive;
    drive.name = std::string{d, ':'};
    drive.shown = drive.name;
    entries_.push_back(std::move(drive));
  }
}

void FileList::Probe(size_t i, FileSystem& fs) {
  FileEntry& e = entries_[i];
  if (e.kind != EntryKind::kPlainFile || e.probed) return;
  e.probed = true;
  // Opened for reading only, so a pack on read-only media shows its titles.
  auto file = fs.Open(e.name);
  if (!file) return;
  if (ReadTail(*file, e.tail)) {
    e.kind = EntryKind::kSauceFile;
    return;
  }
  if (!judgeText_) return;
  const TextKind kind = KindOfFile(*file, e.name, nullptr);
  if (kind == TextKind{}) return;
  e.readAs = kind.dialect == TextDialect::kAnsi ? std::string(NameOf(kind.encoding)) : std::string(NameOf(kind.dialect));
  if (kind.dialect != TextDialect::kAnsi && kind.encoding != TextEncoding::kCp437) e.readAs += " UTF-8";
}

std::string FileList::Line(size_t i) const {
  std::string line(kListLineLength, ' ');
  const FileEntry& e = entries_[i];
  // Positions are 1-based within the line: the name from 2, the kind or the
  // title from 17, the author from 56.
  line.replace(1, e.shown.size(), e.shown);
  switch (e.kind) {
    case EntryKind::kDirectory:
      if (e.format.empty()) {
        line.replace(16, 3, "DIR");
      } else {
        line.replace(16, std::min<size_t>(e.format.size(), 5), e.format, 0, 5);
      }
      // A note from position 23 on, over the title and author columns,
      // which a directory leaves empty.
      line.replace(22, std::min(e.note.size(), kListLineLength - 22), e.note, 0, kListLineLength - 22);
      break;
    case EntryKind::kDrive:
      line.replace(16, 5, "Drive");
      break;
    case EntryKind::kSauceFile:
      line.replace(16, 35, reinterpret_cast<const char*>(e.tail.data() + 7), 35);
      line.replace(55, 20, reinterpret_cast<const char*>(e.tail.data() + 42), 20);
      break;
    case EntryKind::kPlainFile:
      line.replace(16, std::min<size_t>(e.readAs.size(), 35), e.readAs, 0, 35);
      break;
  }
  return line;
}

}  // namespace zl::viewer
