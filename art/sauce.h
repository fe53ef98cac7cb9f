// The SAUCE record: 128 bytes at the very end of an art file that name the
// piece and say how it wants to be shown, optionally preceded by a comment
// block. Layout (little-endian numbers, offsets in the record):
//
//   offset size  field
//     0     5    ID "SAUCE"
//     5     2    version, "00"
//     7    35    title          } text fields are code page 437 bytes,
//    42    20    author         } padded with spaces (or NULs)
//    62    20    group          }
//    82     8    date, CCYYMMDD
//    90     4    file size: the bytes of the art before the EOF character
//    94     1    data type (1 character, 2 bitmap, 3 vector, 4 audio,
//                5 binary text, 6 XBin, 7 archive, 8 executable)
//    95     1    file type (for character data: 0 ASCII, 1 ANSI, 2 ANSiMation, ...)
//    96     2    TInfo1  } meaning depends on the types; for character
//    98     2    TInfo2  } data: width in columns, height in rows
//   100     2    TInfo3
//   102     2    TInfo4
//   104     1    number of comment lines
//   105     1    TFlags: bit 0 iCE colours (no blink: bit 7 of an attribute
//                is a bright background); bits 1-2 letter spacing (0 none
//                given, 1 eight pixels, 2 nine pixels); bits 3-4 aspect
//                ratio (0 none given, 1 stretched to the CRT's shape,
//                2 square pixels)
//   106    22    TInfoS: a font name for character data ("IBM VGA", ...),
//                NUL-padded
//
// The comment block, when the record counts N > 0 lines, lies right before
// the record: "COMNT" and N lines of 64 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace zl::viewer {

inline constexpr size_t kSauceRecordSize = 128;
inline constexpr size_t kSauceCommentLineSize = 64;

enum class LetterSpacing : uint8_t { kNone = 0, kEight = 1, kNine = 2, kInvalid = 3 };
enum class AspectRatio : uint8_t { kNone = 0, kStretch = 1, kSquare = 2, kInvalid = 3 };

struct Sauce {
  // The record's own bytes, for code that shows fields as stored.
  std::array<uint8_t, kSauceRecordSize> raw{};

  // Text fields as CP437 bytes with trailing spaces and NULs removed.
  std::string version;  // two characters, "00" in every known file
  std::string title;
  std::string author;
  std::string group;
  std::string date;     // CCYYMMDD as written (not checked)
  uint32_t fileSize = 0;
  uint8_t dataType = 0;
  uint8_t fileType = 0;
  std::array<uint16_t, 4> tinfo{};  // TInfo1 to TInfo4
  uint8_t commentCount = 0;         // lines the record announces
  uint8_t flags = 0;                // TFlags as stored
  std::string fontName;             // TInfoS up to its first NUL, trailing spaces removed

  // The comment lines when the block is present and whole, each with its
  // trailing spaces and NULs removed; empty when the record announces none
  // or the block is missing (see commentBlockFound).
  std::vector<std::string> comments;
  bool commentBlockFound = false;

  bool iceColours() const { return (flags & 0x01) != 0; }
  LetterSpacing letterSpacing() const { return LetterSpacing((flags >> 1) & 3); }
  AspectRatio aspectRatio() const { return AspectRatio((flags >> 3) & 3); }
};

// Reads the SAUCE record (and its comment block) at the end of `file`.
// nullopt when the file is shorter than a record, cannot be read, or its
// last 128 bytes do not start with "SAUCE". The file position is left
// wherever the reads ended.
std::optional<Sauce> ReadSauce(ReadFile& file);

// The same from a whole file's bytes in memory.
std::optional<Sauce> ParseSauce(std::span<const uint8_t> file);

// The same from the record's 128 bytes alone (no comment block).
std::optional<Sauce> ParseSauceRecord(std::span<const uint8_t> record);

}  // namespace zl::viewer
