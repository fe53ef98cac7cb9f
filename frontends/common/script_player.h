// Plays a key script on demand: each call hands over the items up to and
// including the next key, so that waits, snaps and shots happen at the
// moment the program asks for a key, before that key arrives.
//
// The player knows nothing of clocks or threads; what the items do is up to
// the front end's ScriptSink. When the script is used up, FeedNext returns
// false: headless ends the run ("key script ended"), the interactive front
// ends go on with the keyboard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "frontends/common/keyscript.h"
#include "machine/machine.h"
#include "render/frame.h"

namespace zl {

class ScriptSink {
 public:
  virtual ~ScriptSink() = default;
  // A key typed: the key word queued, the make code then the break code at
  // port 0x60 (makeCode 0: the port is left alone).
  virtual void PressKey(KeyWord key, uint8_t makeCode) = 0;
  // A key held down: queued and the make code at port 0x60 now, the break
  // code after `ms` milliseconds of program time.
  virtual void HoldKey(KeyWord key, uint8_t makeCode, uint32_t ms) = 0;
  // The user break (Machine::UserBreak).
  virtual void Break() = 0;
  // `ms` milliseconds of program time pass.
  virtual void Wait(uint32_t ms) = 0;
  // {snap PATH} and {shot PATH}, with the path already made absolute.
  virtual void Snap(const std::filesystem::path& path) = 0;
  virtual void Shot(const std::filesystem::path& path) = 0;
};

class ScriptPlayer {
 public:
  // `startDir`: where relative snap and shot paths point.
  ScriptPlayer(std::shared_ptr<const KeyScript> script, std::filesystem::path startDir);

  // Plays items up to and including the next key, press, hold or break.
  // Returns false when no key was left to deliver (items after the last key,
  // a trailing wait or snap, are played first).
  bool FeedNext(ScriptSink& sink);
  // The same in smaller steps: plays items up to and including the next
  // key, press, hold or break (kKey) or the next wait (kWait), or to the
  // end of the script (kEnd). A host whose program works while a script
  // waits (drawing at a modem's speed) lets its time pass before the rest.
  enum class Fed { kKey, kWait, kEnd };
  Fed FeedStep(ScriptSink& sink);
  bool Done() const;
  // Where the next item stands in the script (for messages), if any is left.
  std::optional<ScriptPosition> NextPosition() const;

 private:
  std::shared_ptr<const KeyScript> script_;
  std::filesystem::path startDir_;
  size_t next_ = 0;
};

// Writes the whole text memory, 32768 bytes. Throws std::runtime_error with
// the system's reason when the file cannot be written.
void WriteSnapFile(const std::filesystem::path& path, const TextPage& page);
// Writes an RGBA frame as a PNG. Throws std::runtime_error likewise.
void WritePngFile(const std::filesystem::path& path, const Frame& frame);
// Renders what the display state shows at `timeUs` and writes it as a PNG.
void WriteShotFile(const std::filesystem::path& path, const TextPage& page, const VgaState& vga, uint64_t timeUs,
                   int cellWidth);

}  // namespace zl
