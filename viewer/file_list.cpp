#include "viewer/file_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "art/cp437.h"
#include "viewer/music_files.h"
#include "machine/cp437.h"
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
  // A folder may hold 100,000 entries (an archive's): each pass over it
  // gives way as it goes.
  if (const auto listing = fs.List("")) {
    for (const auto& e : *listing) {
      fs.GiveWayNow();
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
    std::vector<const char*> patterns = {"*.ANS", "*.ASC", "*.NFO", "*.RAD", "*.XB", "*.ADF", "*.IDF", "*.TND",
                                         "*.ICE", "*.BIN"};
    if (state.textFiles) patterns.insert(patterns.end(), {"*.DIZ", "*.TXT", "*.PCB", "*.AVT"});
    for (const char* pattern : patterns) {
      state.searchPattern = pattern;
      // A .BIN is as often a raw dump as art: outside the whole-file mode
      // only one whose SAUCE record says binary text is listed.
      const bool binRecordNeeded = !state.textFiles && std::string_view(pattern) == "*.BIN";
      for (const auto& e : *listing) {
        fs.GiveWayNow();
        if (count() >= kMaxListedFiles) break;
        if (!e.regular || Hidden(e.name) || !MatchPattern(pattern, e.name)) continue;
        FileEntry entry = make(e, EntryKind::kPlainFile);
        if (binRecordNeeded) {
          Probe(entry, fs);
          if (entry.kind != EntryKind::kSauceFile || entry.tail[94] != 5) continue;
        }
        InsertSorted(std::move(entry), false);
      }
    }
    // Then the other music: tracker modules and captures, but for a name the
    // art above takes (an .ICE is ANSI art, whatever else reads the name).
    for (const auto& e : *listing) {
      fs.GiveWayNow();
      if (count() >= kMaxListedFiles) break;
      if (!e.regular || Hidden(e.name) || !IsStreamMusicName(e.name)) continue;
      if (std::any_of(patterns.begin(), patterns.end(), [&](const char* p) { return MatchPattern(p, e.name); }))
        continue;
      InsertSorted(make(e, EntryKind::kPlainFile), false);
    }
  }
  state.searchPattern = "*.*";
  for (char d = 'A'; state.drives && d <= state.lastDrive; ++d) {
    FileEntry drive;
    drive.kind = EntryKind::kDrive;
    drive.name = std::string{d, ':'};
    drive.shown = drive.name;
    entries_.push_back(std::move(drive));
  }
}

void FileList::Probe(size_t i, FileSystem& fs) { Probe(entries_[i], fs); }

void FileList::Probe(FileEntry& e, FileSystem& fs) {
  if (e.kind != EntryKind::kPlainFile || e.probed) return;
  e.probed = true;
  // Opened for reading only, so a pack on read-only media shows its titles.
  auto file = fs.Open(e.name);
  if (!file) return;
  if (IsStreamMusicName(e.name)) ProbeMusic(e, *file);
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

void FileList::ProbeMusic(FileEntry& e, ReadFile& file) {
  const int64_t size = file.Size();
  if (size <= 0 || uint64_t(size) > kMaxStreamMusicBytes || !file.Seek(0)) return;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  size_t got = 0;
  while (got < bytes.size()) {
    const int64_t n = file.Read(bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  bytes.resize(got);
  std::string error;
  const auto music = OpenStreamMusic(e.name, bytes, error);
  if (!music) return;
  e.musicTitle = Utf8NameToCp437(music->title.empty() ? music->format : music->title);
  e.musicAuthor = Utf8NameToCp437(music->author);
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
      if (!e.musicTitle.empty() || !e.musicAuthor.empty()) {
        line.replace(16, std::min<size_t>(e.musicTitle.size(), 35), e.musicTitle, 0, 35);
        line.replace(55, std::min<size_t>(e.musicAuthor.size(), 20), e.musicAuthor, 0, 20);
      } else {
        line.replace(16, std::min<size_t>(e.readAs.size(), 35), e.readAs, 0, 35);
      }
      break;
  }
  return line;
}

std::string Cp437Words(std::string_view cp437) {
  const size_t first = cp437.find_first_not_of(std::string_view(" \0", 2));
  if (first == std::string_view::npos) return "";
  const size_t last = cp437.find_last_not_of(std::string_view(" \0", 2));
  std::string out;
  for (const char c : cp437.substr(first, last - first + 1)) AppendUtf8(out, Cp437ToUnicode(uint8_t(c)));
  return out;
}

std::string FileList::Spoken(size_t i) const {
  const FileEntry& e = entries_[i];
  std::string out = Cp437Words(e.shown);
  const std::string line = Line(i);
  switch (e.kind) {
    case EntryKind::kDirectory: {
      out += e.format.empty() ? ", folder" : ", " + e.format + " archive";
      const std::string note = Cp437Words(std::string_view(line).substr(22, 29));
      if (!note.empty()) out += ", " + note;
      break;
    }
    case EntryKind::kDrive:
      out += ", drive";
      break;
    case EntryKind::kSauceFile: {
      const std::string title = Cp437Words(std::string_view(line).substr(16, 35));
      const std::string author = Cp437Words(std::string_view(line).substr(55, 20));
      if (!title.empty()) out += ", title: " + title;
      if (!author.empty()) out += ", author: " + author;
      break;
    }
    case EntryKind::kPlainFile:
      break;
  }
  return out;
}

}  // namespace zl::viewer
