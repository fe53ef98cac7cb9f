// The viewer's file list: the subdirectories, then the ANSI, ASCII, NFO and
// RAD files and the binary art (.XB, .ADF, .IDF, .TND, .ICE, and a .BIN
// whose SAUCE record says binary text) in one sorted run (in the whole-file
// mode also every .BIN, FILE_ID.DIZ and other .DIZ and .TXT files, shown as
// text), then the drive letters; and the lazy probe for a SAUCE record that
// gives a file its title and author in the list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace zl::viewer {

enum class EntryKind : uint8_t { kDrive, kDirectory, kSauceFile, kPlainFile };

struct FileEntry {
  EntryKind kind = EntryKind::kPlainFile;
  std::string name;   // the real name, used to open or enter the entry
  std::string shown;  // the name in CP437, as the list shows it
  std::string format; // for an archive listed as a directory: its format's short name
  std::string note;   // for a directory: a few words beside its DIR
  bool probed = false;
  std::array<uint8_t, 128> tail{};  // the file's last 128 bytes once probed
  // A tracker module's or a capture's title (or its format when it has
  // none) and author, in CP437, once probed.
  std::string musicTitle;
  std::string musicAuthor;
  std::string readAs;  // the whole-file mode, a file without a record: how its text is read, when not ANSI in CP437
};

// State of the list and its menu that lives for the whole run.
struct ListState {
  Location startDir;               // where a failed change goes back to
  char lastDrive = 'C';            // drives A: to lastDrive are offered
  bool drives = true;              // false: no drive entries (the file system is one folder)
  std::string searchPattern = "*.*";
  bool changeFailed = false;       // a change whose outcome was not checked failed
  bool textFiles = false;          // the whole-file mode: .DIZ, .TXT, .PCB, .AVT and every .BIN listed too
  int topIndex = 0;                // first entry in the window
  int selected = 0;                // highlighted entry
};

// Code page 437 bytes as UTF-8 words, blanks and NULs at the ends dropped.
std::string Cp437Words(std::string_view cp437);

// Directories and files taken from one directory, before the drives.
inline constexpr int kMaxListedFiles = 225;
// Characters of a name the list shows.
inline constexpr size_t kShownNameLength = 12;
inline constexpr size_t kListLineLength = 76;

// DOS-style pattern match on a whole name, without regard to case: "*" any
// run, "?" one character. A pattern ending in ".*" also matches a name
// without a dot by its part before it, so "*.*" matches every name.
bool MatchPattern(std::string_view pattern, std::string_view name);

// List order: by the upper-case form, then by the bytes.
bool NameLess(std::string_view a, std::string_view b);

// A name as the list's 12 columns show it: a longer name keeps its start
// and its extension (up to 4 characters after the dot), with a "~" between
// ("a_very_long_name_1.ans" shows as "a_very_~.ans").
std::string ShortName(std::string_view name);

class FileList {
 public:
  // Rebuilds the list from the current directory (reads and clears
  // state.changeFailed; resets state.searchPattern to "*.*").
  void Build(FileSystem& fs, ListState& state);
  // The SAUCE probe of entry i, once per build, for a plain file only; in
  // the whole-file mode (the last Build's state.textFiles) a file without a
  // record has its text judged too, and its line shows the dialect and
  // encoding in the title column when they are not ANSI in code page 437.
  void Probe(size_t i, FileSystem& fs);
  // The 76 bytes of the window row for entry i.
  std::string Line(size_t i) const;
  // The same entry in words, UTF-8: "NAME, title: T, author: A", "NAME,
  // folder", "C:, drive".
  std::string Spoken(size_t i) const;

  const std::vector<FileEntry>& entries() const { return entries_; }
  int count() const { return int(entries_.size()); }

 private:
  // A tracker module's or a capture's title and author, read from the file.
  static void ProbeMusic(FileEntry& e, ReadFile& file);

  void InsertSorted(FileEntry entry, bool amongDirectories);
  void Probe(FileEntry& entry, FileSystem& fs);
  std::vector<FileEntry> entries_;
  bool judgeText_ = false;
};

}  // namespace zl::viewer
