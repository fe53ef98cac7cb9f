// Key scripts: the UTF-8 text of --keys, parsed before the program starts.
//
//   printable ASCII      one key: its character with a US keyboard's scan code
//   other characters     their code page 437 byte with scan code 0
//   newline, CR, tab     ignored
//   {Name}               a special key (Enter, Esc, ... F10, Ctrl-Break),
//                        names case-insensitive
//   {byte N}             character code N (0-255, decimal or 0x hex), scan 0
//   {key 0xHHHH}         a raw BIOS key word
//   {hold NAME MS}       NAME (a key name or one printable character) held
//                        down for MS milliseconds of program time
//   {wait MS}            MS milliseconds of program time pass
//   {snap PATH}          the text memory (32768 bytes) to PATH
//   {shot PATH}          what the display shows, as a PNG, to PATH
//   {{                   a literal '{'
//
// Anything else in braces, a character without a code page 437 byte and
// malformed UTF-8 are errors, reported with their line and column (1-based,
// columns counted in characters).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace zl {

struct ScriptPosition {
  int line = 1;
  int column = 1;
  friend bool operator==(const ScriptPosition&, const ScriptPosition&) = default;
};

struct ScriptItem {
  enum class Kind {
    kKey,    // key: queued; the key is pressed and released at once
    kHold,   // key, ms: queued, held down for ms
    kBreak,  // the user break (Ctrl-Break)
    kWait,   // ms
    kSnap,   // path
    kShot,   // path
  };
  Kind kind = Kind::kKey;
  KeyWord key{};
  uint32_t ms = 0;
  std::string path;
  ScriptPosition at;

  // The keyboard's make code for the key (its scan code); 0 for keys that
  // come with none ({byte N}, characters outside ASCII).
  uint8_t makeCode() const { return key.scan; }
  bool deliversKey() const { return kind == Kind::kKey || kind == Kind::kHold || kind == Kind::kBreak; }
};

struct KeyScript {
  std::vector<ScriptItem> items;
};

class KeyScriptError : public std::runtime_error {
 public:
  KeyScriptError(ScriptPosition at, const std::string& message)
      : std::runtime_error(std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + message), at_(at) {}
  ScriptPosition at() const { return at_; }

 private:
  ScriptPosition at_;
};

// Throws KeyScriptError at the first error.
KeyScript ParseKeyScript(std::string_view text);

// Reads and parses a script file, or standard input for "-". Throws
// std::runtime_error naming the file (with the system's reason when it
// cannot be read, with the position when it does not parse).
KeyScript LoadKeyScript(const std::string& file);

// The key word of a named key ("Enter", "f1", "PgDn"; not "Ctrl-Break").
std::optional<KeyWord> NamedKey(std::string_view name);
// The key word a US keyboard gives for a printable ASCII character.
std::optional<KeyWord> AsciiKey(char c);

}  // namespace zl
